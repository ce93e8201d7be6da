#pragma once
// One HTTPS request of the QR-service REST client, on libcurl: TLS 1.2 only, the client
// certificate and key from memory, the server verified against a CA bundle file and its host
// name, HTTP/1.1, no redirects, no proxy from the environment. Every call builds and releases its
// own handle; nothing is kept between calls.
#include <string>

struct TlsIdentity {
    std::string certPem;  // client certificate
    std::string keyPem;   // its private key (never written to a file)
    std::string caBundle; // path of the trusted roots
};

struct HttpsRequest {
    bool post = false; // POST with `body`, else GET
    std::string url;
    std::string body;
    bool jsonContentType = false; // "Content-Type: application/json"
    // Milliseconds. The connection (TCP and TLS) must stand within connectTimeout; once it does,
    // the transfer ends when less than one byte arrived in readTimeout. Values of 0 or less are
    // taken as 7000.
    int connectTimeout = 0;
    int readTimeout = 0;
};

struct HttpsResponse {
    bool ok = false;
    std::string body;  // the answer as received (UTF-8 from the service)
    std::string error; // why it failed: "HTTP/1.1 <code> <reason>" or the transport's reason
};

HttpsResponse httpsRequest(const HttpsRequest& request, const TlsIdentity& identity);
