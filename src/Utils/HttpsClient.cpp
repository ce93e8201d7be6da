/*
 * Performs one blocking HTTPS exchange through libcurl, reached by a table of its functions, and
 * turns the outcome into a body or an error text. The handle is configured first, easy_perform
 * then feeds the body and header callbacks, and last the transport code and the HTTP status decide
 * the result. Only a 2xx status sets ok; each failure leaves ok false, the body empty and a reason
 * in error.
 */
#include "Utils/HttpsClient.h"

#include "common/CurlLibrary.h"

#include <memory>

namespace {

constexpr int defaultTimeoutMs = 7000;

// The cleanup function is called through the library table, so the deleter has to carry its
// pointer.
struct EasyDeleter {
    const CurlLibrary* curl;
    void operator()(CURL* handle) const { curl->easy_cleanup(handle); }
};
struct ListDeleter {
    const CurlLibrary* curl;
    void operator()(curl_slist* list) const { curl->slist_free_all(list); }
};

// curl may deliver the body in many pieces, so each one is appended. Returning anything but the
// full size of the piece would make curl abort the transfer.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// Keeps the last status line ("HTTP/1.1 404 Not Found"): its reason phrase names a failure.
std::size_t keepStatusLine(char* data, std::size_t size, std::size_t count, void* target) {
    std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        // The line arrives with its line end, and an empty reason phrase leaves a space: "HTTP/1.1
        // 503 \r\n" is kept as "HTTP/1.1 503".
        while (!line.empty() &&
               (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) {
            line.pop_back();
        }
        *static_cast<std::string*>(target) = line;
    }
    return size * count;
}

// Returns long because curl reads its numeric options as long, not int.
long positive(int ms) {
    return ms > 0 ? ms : defaultTimeoutMs;
}

} // namespace

HttpsResponse httpsRequest(const HttpsRequest& request, const TlsIdentity& identity) {
    HttpsResponse response;
    const CurlLibrary* curl = curlLibrary();
    if (curl == nullptr) {
        response.error = "HTTPS client not available (libcurl cannot be loaded)";
        return response;
    }
    const std::unique_ptr<CURL, EasyDeleter> handle(curl->easy_init(), EasyDeleter{curl});
    if (!handle) {
        response.error = "HTTPS client not available";
        return response;
    }
    CURL* c = handle.get();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::string statusLine;

    curl->easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl->easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl->easy_setopt(c, CURLOPT_PROXY, ""); // no proxy from the environment
    curl->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl->easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl->easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);

    curl->easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, positive(request.connectTimeout));
    // The read time-out is a silence limit, not a cap on the whole transfer. curl counts it in
    // whole seconds: a part of a second is rounded up.
    curl->easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // 1500 ms gives (1500 + 999) / 1000 = 2 seconds, while 7000 ms stays 7.
    curl->easy_setopt(c, CURLOPT_LOW_SPEED_TIME, (positive(request.readTimeout) + 999) / 1000);

    // The first constant alone sets just the lower bound; the second caps the version too.
    curl->easy_setopt(c, CURLOPT_SSLVERSION,
                      static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
                          static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
    curl->easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl->easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl->easy_setopt(c, CURLOPT_CAINFO, identity.caBundle.c_str());
    curl->easy_setopt(c, CURLOPT_CAPATH, nullptr);
    curl_blob cert{const_cast<char*>(identity.certPem.data()), identity.certPem.size(),
                   CURL_BLOB_COPY};
    curl_blob key{const_cast<char*>(identity.keyPem.data()), identity.keyPem.size(),
                  CURL_BLOB_COPY};
    // With either part empty the request goes out without a client certificate.
    if (!identity.certPem.empty() && !identity.keyPem.empty()) {
        curl->easy_setopt(c, CURLOPT_SSLCERT_BLOB, &cert);
        curl->easy_setopt(c, CURLOPT_SSLCERTTYPE, "PEM");
        curl->easy_setopt(c, CURLOPT_SSLKEY_BLOB, &key);
        curl->easy_setopt(c, CURLOPT_SSLKEYTYPE, "PEM");
    }

    // A header name without a value removes curl's own Expect header, so a larger POST does not
    // wait for "100 Continue".
    curl_slist* rawHeaders = curl->slist_append(nullptr, "Expect:");
    if (request.jsonContentType) {
        rawHeaders = curl->slist_append(rawHeaders, "Content-Type: application/json");
    }
    const std::unique_ptr<curl_slist, ListDeleter> headers(rawHeaders, ListDeleter{curl});
    curl->easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (request.post) {
        curl->easy_setopt(c, CURLOPT_POST, 1L);
        // curl does not copy POSTFIELDS, so request.body must stay unchanged until easy_perform
        // returns. The explicit size lets a body contain zero bytes.
        curl->easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
        curl->easy_setopt(c, CURLOPT_POSTFIELDS, request.body.c_str());
    }
    curl->easy_setopt(c, CURLOPT_WRITEFUNCTION, appendBody);
    curl->easy_setopt(c, CURLOPT_WRITEDATA, &response.body);
    curl->easy_setopt(c, CURLOPT_HEADERFUNCTION, keepStatusLine);
    curl->easy_setopt(c, CURLOPT_HEADERDATA, &statusLine);

    const CURLcode code = curl->easy_perform(c);
    if (code != CURLE_OK) {
        // A transfer that broke off may have delivered part of the body; callers never see it.
        response.body.clear();
        response.error = errorBuffer[0] != '\0' ? errorBuffer : curl->easy_strerror(code);
        return response;
    }
    long status = 0;
    curl->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // curl reports success for any complete answer, so HTTP errors are sorted out here, and so are
    // redirects, which are not followed.
    if (status < 200 || status > 299) {
        response.body.clear();
        response.error = statusLine.empty() ? "HTTP/1.1 " + std::to_string(status) : statusLine;
        return response;
    }
    response.ok = true;
    return response;
}
