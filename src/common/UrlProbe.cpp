#include "common/UrlProbe.h"

#include "common/CurlLibrary.h"

#include <memory>

namespace {

constexpr long timeoutSeconds = 60;
constexpr long maxRedirects = 5;

struct EasyDeleter {
    const CurlLibrary* curl;
    void operator()(CURL* handle) const { curl->easy_cleanup(handle); }
};

} // namespace

bool urlExists(const QString& address) {
    const CurlLibrary* curl = curlLibrary();
    if (curl == nullptr) {
        return false;
    }
    const std::unique_ptr<CURL, EasyDeleter> handle(curl->easy_init(), EasyDeleter{curl});
    if (!handle) {
        return false;
    }
    const QByteArray url = address.toUtf8();
    CURL* c = handle.get();
    curl->easy_setopt(c, CURLOPT_URL, url.constData());
    curl->easy_setopt(c, CURLOPT_NOBODY, 1L); // HEAD
    curl->easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl->easy_setopt(c, CURLOPT_MAXREDIRS, maxRedirects);
    // Only web addresses: a file: or other address, or a redirect to one, is not probed.
    curl->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl->easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl->easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeoutSeconds);
    // A peer that stops sending for the time-out ends the probe.
    curl->easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl->easy_setopt(c, CURLOPT_LOW_SPEED_TIME, timeoutSeconds);
    curl->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);

    if (curl->easy_perform(c) != CURLE_OK) {
        return false;
    }
    // The length of the last response after redirects; -1 when it declared none.
    curl_off_t length = -1;
    if (curl->easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) {
        return false;
    }
    return length >= 0;
}
