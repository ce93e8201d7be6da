#pragma once
// A small HTTPS server standing in for the QR service's REST API: 127.0.0.1 on a free port, TLS
// 1.2 with a server certificate, and a client certificate demanded and verified against a CA.
// Answers are scripted by path; a path without a script gets 404. Connections are served one at a
// time on the server's own thread, which the destructor stops and joins.
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class HttpsFake {
public:
    struct Reply {
        enum Mode { Answer, Silence, Reset } mode = Answer;
        int status = 200;
        std::string reason = "OK";
        std::string body;
    };
    struct Request {
        std::string method;
        std::string path;
        std::string headers; // the header lines as received
        std::string body;
        bool clientCertificate = false; // the peer presented a verified certificate
    };

    HttpsFake(const std::filesystem::path& cert, const std::filesystem::path& key,
              const std::filesystem::path& clientCa);
    ~HttpsFake();
    HttpsFake(const HttpsFake&) = delete;
    HttpsFake& operator=(const HttpsFake&) = delete;

    int port() const { return port_; }
    // "https://localhost:<port>/api/v1/"
    std::string apiBase() const;
    // The answer to requests for `path` (for example "/api/v1/status").
    void reply(const std::string& path, Reply reply);
    void answer(const std::string& path, const std::string& body) {
        reply(path, {Reply::Answer, 200, "OK", body});
    }
    std::vector<Request> requests() const;
    // Handshakes that failed (no or wrong client certificate, a client that refused us).
    int failedHandshakes() const { return failedHandshakes_; }

private:
    void run();
    void serve(int fd);

    void* ctx_ = nullptr; // SSL_CTX
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> failedHandshakes_{0};
    mutable std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::vector<Request> requests_;
    std::thread thread_;
};
