#include "common/UrlProbe.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

constexpr long timeoutSeconds = 60;
constexpr long maxRedirects = 5;

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

} // namespace

bool urlExists(const QString& address) {
    initCurlOnce();
    const std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) {
        return false;
    }
    const QByteArray url = address.toUtf8();
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L); // HEAD
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, maxRedirects);
    // Only web addresses: a file: or other address, or a redirect to one, is not probed.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeoutSeconds);
    // A peer that stops sending for the time-out ends the probe.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, timeoutSeconds);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);

    if (curl_easy_perform(c) != CURLE_OK) {
        return false;
    }
    // The length of the last response after redirects; -1 when it declared none.
    curl_off_t length = -1;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) {
        return false;
    }
    return length >= 0;
}
