/*
 * Serves scripted HTTPS answers on one background thread. The constructor sets up the TLS context
 * and the listening socket and only then starts the thread, which polls, accepts and handles one
 * connection at a time until the destructor raises the stop flag. A connection carries a single
 * request: handshake, head and body, a record of the request, a lookup of the reply by path, then
 * the answer, a silence or a reset. The test's thread and the server's thread share the replies
 * and the recorded requests under one mutex, while the stop flag and the handshake counter are
 * atomic.
 */
#include "fakes/HttpsFake.h"

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

HttpsFake::HttpsFake(const std::filesystem::path& cert, const std::filesystem::path& key,
                     const std::filesystem::path& clientCa) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    if (SSL_CTX_use_certificate_file(ctx, cert.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, key.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_load_verify_locations(ctx, clientCa.c_str(), nullptr) != 1) {
        SSL_CTX_free(ctx);
        throw std::runtime_error("HttpsFake: certificates do not load");
    }
    // With SSL_VERIFY_PEER alone a server asks for a certificate but lets a client without one
    // through; the second flag makes that handshake fail.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    ctx_ = ctx;

    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 8) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listenFd_);
        SSL_CTX_free(ctx);
        throw std::runtime_error("HttpsFake: cannot listen");
    }
    // The bind to port 0 let the kernel choose, and getsockname() wrote the choice back into
    // address. The thread starts last because run() uses the socket and the context at once.
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
}

HttpsFake::~HttpsFake() {
    stop_ = true;
    // The join comes before the close and the free, as the thread may still be using both. An idle
    // thread sees the flag within about 50 ms.
    thread_.join();
    ::close(listenFd_);
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::string HttpsFake::apiBase() const {
    return "https://localhost:" + std::to_string(port_) + "/api/v1/";
}

void HttpsFake::reply(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
}

std::vector<HttpsFake::Request> HttpsFake::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void HttpsFake::run() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        // A timeout and a failed poll both lead back to the check of stop_.
        if (::poll(&p, 1, 50) <= 0) {
            continue;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            serve(fd);
            ::close(fd);
        }
    }
}

void HttpsFake::serve(int fd) {
    // A client that stops talking must not hold the server for ever.
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    // SSL_set_fd leaves the descriptor with the caller: SSL_free below does not close it, run()
    // does.
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
        ++failedHandshakes_;
        SSL_free(ssl);
        return;
    }
    Request request;
    request.clientCertificate = SSL_get_verify_result(ssl) == X509_V_OK;
    X509* peer = SSL_get1_peer_certificate(ssl);
    // The verify result is X509_V_OK even when the peer sent no certificate, so its presence is
    // checked as well. SSL_get1 hands over a reference, which X509_free gives back; it accepts
    // null.
    request.clientCertificate = request.clientCertificate && peer != nullptr;
    X509_free(peer);

    std::string received;
    char buffer[4096];
    std::size_t headerEnd = std::string::npos;
    std::size_t contentLength = 0;
    while (true) {
        if (headerEnd == std::string::npos) {
            headerEnd = received.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                const std::string head = received.substr(0, headerEnd);
                const auto at = head.find("Content-Length:");
                if (at != std::string::npos) {
                    // 15 is the length of "Content-Length:", and stoul skips the blank after it.
                    // Without that header the body counts as empty.
                    contentLength = std::stoul(head.substr(at + 15));
                }
            }
        }
        // The 4 is the blank line's "\r\n\r\n". With headerEnd at 120 and a body of 10 bytes,
        // reading goes on until 134 bytes are in.
        if (headerEnd != std::string::npos && received.size() >= headerEnd + 4 + contentLength) {
            break;
        }
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        // A close, an error or the 10 s limit before the request is complete drops it: it is not
        // recorded and gets no answer.
        if (n <= 0) {
            SSL_free(ssl);
            return;
        }
        received.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string head = received.substr(0, headerEnd);
    const auto firstBlank = head.find(' ');
    const auto secondBlank = head.find(' ', firstBlank + 1);
    request.method = head.substr(0, firstBlank);
    // For "POST /api/v1/status HTTP/1.1" the blanks are at 4 and 19, so the path is the 14
    // characters from 5. A query string would stay part of it and of the lookup.
    request.path = head.substr(firstBlank + 1, secondBlank - firstBlank - 1);
    request.headers = head.substr(head.find("\r\n") + 2);
    request.body = received.substr(headerEnd + 4, contentLength);

    Reply reply{Reply::Answer, 404, "Not Found", "{\"error\":\"not found\"}"};
    {
        std::lock_guard lock(mutex_);
        // Recorded before anything is sent, so a client that has its answer finds the request in
        // requests(). The reply is copied out, so that the mutex is free during a long silence.
        requests_.push_back(request);
        const auto found = replies_.find(request.path);
        if (found != replies_.end()) {
            reply = found->second;
        }
    }
    if (reply.mode == Reply::Silence) {
        // The silence ends after 15 s at the latest, and sooner when the server is torn down.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!stop_ && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0) {
                char probe;
                if (::recv(fd, &probe, 1, MSG_PEEK) <= 0) {
                    break; // the client gave up
                }
            }
        }
    } else if (reply.mode == Reply::Reset) {
        // Linger with a time of zero makes the close() in run() send a reset instead of an orderly
        // end.
        linger hard{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    } else {
        const std::string answer = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason +
                                   "\r\nContent-Type: application/json\r\nContent-Length: " +
                                   std::to_string(reply.body.size()) +
                                   "\r\nConnection: close\r\n\r\n" + reply.body;
        SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
}
