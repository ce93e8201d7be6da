/*
 * Runs urlExists against a real HTTP server on the loopback interface, so redirects, missing
 * lengths and refused connections are exercised over actual sockets. Each test gives the server a
 * map from path to canned response, builds its URLs with url(), and can then read the request
 * lines the server recorded. The server answers on its own thread, which shares only the recorded
 * lines with the test under a mutex and is stopped through a pipe by the destructor.
 */
#include "common/UrlProbe.h"

#include "fakes/LoopbackServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A one-thread HTTP server on a free loopback port: answers each connection with the canned
// response of its path (404 without a length for unknown paths) and closes it.
class LoopbackHttpServer {
public:
    // The port stays 0 in the zeroed address, so bind picks a free one and getsockname reads it
    // back. The chain stops at the first failing call; then no thread starts and the destructor
    // closes only what was opened.
    explicit LoopbackHttpServer(std::map<std::string, std::string> responses)
        : responses_(std::move(responses)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            ::pipe(wake_) != 0) {
            ADD_FAILURE() << "cannot start the loopback server";
            return;
        }
        port_ = ntohs(address.sin_port);
        // Started last, in the constructor body, when the mutex and the list declared after
        // thread_ already exist.
        thread_ = std::thread([this] { run(); });
    }

    // The byte in the pipe ends the endless poll in run(). The join must come before the closing,
    // or the thread could still be using the descriptors.
    ~LoopbackHttpServer() {
        if (thread_.joinable()) {
            const char stop = 's';
            (void)!::write(wake_[1], &stop, 1);
            thread_.join();
        }
        for (int fd : {listener_, wake_[0], wake_[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    QString url(const std::string& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QString::fromStdString(path));
    }

    // Returns a copy made under the lock, so a caller can walk through it while the server thread
    // appends.
    std::vector<std::string> requestLines() const {
        std::lock_guard lock(mutex_);
        return requestLines_;
    }

private:
    void run() {
        for (;;) {
            // Waits without a timeout for a connection or the stop byte. The stop byte is tested
            // first, so it wins over a connection that is waiting at the same moment.
            pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) {
                return;
            }
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client >= 0) {
                serve(client);
                ::close(client);
            }
        }
    }

    // Gives up without recording or answering when the client closes early or stays silent for 5
    // seconds, so a stuck client cannot block the destructor's join forever.
    void serve(int client) {
        std::string request;
        char buffer[1024];
        // TCP may deliver the headers in pieces, so reading goes on until the blank line that ends
        // them.
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd fd{client, POLLIN, 0};
            if (::poll(&fd, 1, 5000) <= 0) {
                return;
            }
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return;
            }
            request.append(buffer, static_cast<std::size_t>(n));
        }
        const std::string line = request.substr(0, request.find("\r\n"));
        {
            // Recorded before the response is sent: once the client has its answer, the line is
            // already in the list and can be counted.
            std::lock_guard lock(mutex_);
            requestLines_.push_back(line);
        }
        // For "HEAD /empty HTTP/1.1" the path starts at 5 and the next blank is at 11, which gives
        // the six characters "/empty".
        const std::size_t pathStart = line.find(' ') + 1;
        const std::string path = line.substr(pathStart, line.find(' ', pathStart) - pathStart);
        const auto it = responses_.find(path);
        // The send below uses MSG_NOSIGNAL, since a client that has already hung up would
        // otherwise end the test process with SIGPIPE.
        const std::string response = it != responses_.end()
                                         ? it->second
                                         : "HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n";
        (void)!::send(client, response.data(), response.size(), MSG_NOSIGNAL);
    }

    std::map<std::string, std::string> responses_;
    int listener_ = -1;
    // The server thread polls the read end [0]; the destructor writes to [1].
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::thread thread_;
    // Guards requestLines_ only; responses_ is not changed once the thread runs.
    mutable std::mutex mutex_;
    std::vector<std::string> requestLines_;
};

// Each header passed in must end with its own "\r\n", because the Connection line follows
// directly.
std::string response(const std::string& status, const std::string& headers = "") {
    return "HTTP/1.1 " + status + "\r\n" + headers + "Connection: close\r\n\r\n";
}

TEST(UrlProbe, AnswersByContentLengthNotByStatus) {
    LoopbackHttpServer server({
        {"/empty", response("200 OK", "Content-Length: 0\r\n")},
        {"/manual.pdf", response("200 OK", "Content-Length: 123456\r\n")},
        {"/gone", response("404 Not Found", "Content-Length: 9\r\n")},
        {"/chunked", response("200 OK", "Transfer-Encoding: chunked\r\n")},
        {"/plain", response("200 OK")},
    });
    const std::pair<const char*, bool> cases[] = {
        {"/empty", true},    {"/manual.pdf", true}, {"/gone", true},
        {"/chunked", false}, {"/plain", false},
    };
    for (const auto& [path, exists] : cases) {
        EXPECT_EQ(urlExists(server.url(path)), exists) << path;
    }
    // The probe asks for headers only, so a large file is not downloaded just to learn that it
    // exists.
    for (const std::string& line : server.requestLines()) {
        EXPECT_EQ(line.substr(0, 5), "HEAD ") << line;
    }
}

TEST(UrlProbe, FollowsRedirectsAndJudgesTheLastResponse) {
    // "/old" needs two hops to reach the file, and "/hop" has no length of its own, which must not
    // end the search. "/to-chunked" is the reverse: the redirect has a length but the final
    // response has none, so the answer is false.
    LoopbackHttpServer server({
        {"/old", response("301 Moved Permanently", "Location: /hop\r\nContent-Length: 0\r\n")},
        {"/hop", response("302 Found", "Location: /manual.pdf\r\n")},
        {"/manual.pdf", response("200 OK", "Content-Length: 10\r\n")},
        {"/to-chunked", response("302 Found", "Location: /chunked\r\nContent-Length: 0\r\n")},
        {"/chunked", response("200 OK", "Transfer-Encoding: chunked\r\n")},
        {"/loop", response("302 Found", "Location: /loop\r\nContent-Length: 0\r\n")},
        {"/to-file", response("302 Found", "Location: file:///etc/hostname\r\n"
                                           "Content-Length: 0\r\n")},
    });
    EXPECT_TRUE(urlExists(server.url("/old")));
    EXPECT_FALSE(urlExists(server.url("/to-chunked")));
    EXPECT_FALSE(urlExists(server.url("/to-file"))) << "redirects stay on http and https";

    // Counts from here because the earlier probes have already left their lines in the list.
    const std::size_t before = server.requestLines().size();
    EXPECT_FALSE(urlExists(server.url("/loop")));
    EXPECT_EQ(server.requestLines().size() - before, 6u) << "the first request and 5 redirects";
}

TEST(UrlProbe, FailuresGiveFalse) {
    // Covers a port without a listener, a host with an unclosed bracket, an empty URL and a scheme
    // other than http or https. None of them may throw.
    const ClosedPort closed;
    EXPECT_FALSE(urlExists(QStringLiteral("http://127.0.0.1:%1/").arg(closed.port())));
    EXPECT_FALSE(urlExists(QStringLiteral("http://[::1")));
    EXPECT_FALSE(urlExists(QString()));
    EXPECT_FALSE(urlExists(QStringLiteral("file:///etc/hostname")));
}

} // namespace
