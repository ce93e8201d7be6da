#include "shell/ManualLink.h"

#include "common/UrlProbe.h"

QString manualUrl(const InstallationSettings& installation) {
    const auto& configured = installation.manualUrl;
    return QString::fromUtf8(configured ? configured->c_str() : defaultManualUrl);
}

std::optional<QUrl> manualToOpen(const QString& address) {
    // One parse for the probe and the opening: what is probed is what is opened.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https")) {
        return std::nullopt;
    }
    if (!urlExists(url.toString(QUrl::FullyEncoded))) {
        return std::nullopt;
    }
    return url;
}
