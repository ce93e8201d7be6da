/*
 * Plays a TCP peer whose behaviour is a handler function. The server thread waits for a client,
 * wraps the accepted socket in a connection object and passes it to the handler, then turns to the
 * next until the expected number is reached. The stop pipe is polled beside the listening socket
 * and in each wait of a receive, so one byte written by the destructor wakes whichever of them is
 * running. Bytes from all connections go into one record under a mutex, and an exception from a
 * handler is kept as text until join() reports it on the caller's thread.
 */
#include "fakes/LoopbackServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

// Thrown into a handler's wait when the server is torn down; ends the handler quietly.
struct Stopped {};

// Reads errno, so a caller that cleans up first must save it and put it back, as close() may
// overwrite it.
[[noreturn]] void throwOsError(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// A TCP socket bound to a free loopback port; returns the socket and the port.
std::pair<int, std::uint16_t> bindLoopback(LoopbackServer::Family family) {
    const bool ipv6 = family == LoopbackServer::Family::IPv6;
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throwOsError("socket");
    }
    // Large enough and suitably aligned for either address family. The port stays 0, which asks
    // the kernel for a free one; getsockname() then fills it in.
    sockaddr_storage address{};
    socklen_t length;
    if (ipv6) {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
        in6.sin6_family = AF_INET6;
        in6.sin6_addr = in6addr_loopback;
        length = sizeof in6;
    } else {
        auto& in4 = reinterpret_cast<sockaddr_in&>(address);
        in4.sin_family = AF_INET;
        in4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof in4;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        throwOsError("bind");
    }
    const std::uint16_t port = ipv6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                    : reinterpret_cast<sockaddr_in&>(address).sin_port;
    // The port is in network byte order inside the address.
    return {fd, ntohs(port)};
}

} // namespace

LoopbackConnection::LoopbackConnection(int fd, int stopFd, std::string& record,
                                       std::mutex& recordMutex)
    : fd_(fd), stopFd_(stopFd), record_(record), recordMutex_(recordMutex) {}

LoopbackConnection::~LoopbackConnection() {
    // close() and reset() leave -1 here, so a socket the handler has already closed is not closed
    // twice; its number could by then belong to another descriptor.
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void LoopbackConnection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a vanished client into an error instead of a SIGPIPE that
        // would end the test process.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno != EINTR) {
            throwOsError("send");
        }
        // The kernel may take only a part: of 10 bytes with 4 taken, the next round sends 6. An
        // interrupted call gives -1, counted as 0, and is tried again.
        bytes.remove_prefix(static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    }
}

std::string LoopbackConnection::receive(std::size_t count, std::chrono::milliseconds wait) {
    const auto deadline = SteadyClock::now() + wait;
    std::string bytes;
    char chunk[4096];
    while (bytes.size() < count && waitReadable(deadline)) {
        // Asks for no more than is still missing, so bytes beyond count stay in the socket for the
        // next receive.
        const ssize_t n = ::recv(fd_, chunk, std::min(sizeof chunk, count - bytes.size()), 0);
        if (n == 0 || (n < 0 && errno != EINTR)) {
            clientClosed_ = true; // closed or reset by the client
            break;
        }
        bytes.append(chunk, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    }
    const std::lock_guard lock(recordMutex_);
    record_ += bytes;
    return bytes;
}

std::string LoopbackConnection::receiveUntilClosed(std::chrono::milliseconds wait) {
    return receive(std::string::npos, wait);
}

void LoopbackConnection::close() {
    // Take in what the client sent: closing with unread bytes would reset the connection.
    ::shutdown(fd_, SHUT_WR);
    int pending = 0;
    if (::ioctl(fd_, FIONREAD, &pending) == 0 && pending > 0) {
        // The wait of zero suffices because waitReadable() polls once even when the deadline has
        // passed, and these bytes have already arrived.
        receive(static_cast<std::size_t>(pending), std::chrono::milliseconds(0));
    }
    ::close(fd_);
    fd_ = -1;
}

void LoopbackConnection::reset() {
    // A linger time of zero makes close() drop the connection with a reset.
    const linger abortive{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    ::close(fd_);
    fd_ = -1;
}

bool LoopbackConnection::waitReadable(SteadyClock::time_point deadline) const {
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        // Rounded up, so that a remainder of 0.4 ms polls for 1 ms instead of spinning with a
        // timeout of 0.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
        const int ready = ::poll(fds, 2, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready < 0 && errno != EINTR) {
            throwOsError("poll");
        }
        // Looked at before the data, so teardown wins even when the client keeps sending. An
        // interrupted poll leaves both revents at 0 and goes round again with the time left.
        if (fds[1].revents != 0) {
            throw Stopped{};
        }
        if (fds[0].revents != 0) {
            return true;
        }
        if (ready == 0 && SteadyClock::now() >= deadline) {
            return false;
        }
    }
}

LoopbackServer::LoopbackServer(Handler handler, int connections, Family family)
    : host_(family == Family::IPv6 ? "::1" : "127.0.0.1") {
    std::tie(listenFd_, port_) = bindLoopback(family);
    if (::listen(listenFd_, 8) != 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(listenFd_);
        errno = error;
        throwOsError("listen");
    }
    // Started last, since run() needs the port, the listening socket and the pipe. The thread owns
    // the handler.
    thread_ = std::thread(
        [this, handler = std::move(handler), connections] { run(handler, connections); });
}

LoopbackServer::~LoopbackServer() {
    const char stop = 0;
    // Nobody reads this byte, so the pipe stays readable and every later poll on it returns at
    // once too.
    [[maybe_unused]] const ssize_t written = ::write(stopPipe_[1], &stop, 1);
    join();
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    ::close(listenFd_);
}

void LoopbackServer::join() {
    // Makes repeated calls harmless: received() joins, and so does the destructor.
    if (thread_.joinable()) {
        thread_.join();
    }
    // Written by the thread and read only after it has ended, hence no lock. Clearing it keeps one
    // failure from being reported twice.
    if (!failure_.empty()) {
        ADD_FAILURE() << "loopback server on port " << port_ << ": " << failure_;
        failure_.clear();
    }
}

std::string LoopbackServer::received() {
    join();
    const std::lock_guard lock(mutex_);
    return received_;
}

LoopbackServer::Handler LoopbackServer::sends(std::string reply, bool closeAfter) {
    return [reply = std::move(reply), closeAfter](LoopbackConnection& connection) {
        connection.send(reply);
        if (closeAfter) {
            connection.close();
        } else {
            // Keeps the socket open for at most the default wait of 5 s; a client that stays
            // longer is cut off when the handler returns.
            connection.receiveUntilClosed();
        }
    };
}

void LoopbackServer::run(const Handler& handler, int connections) {
    try {
        for (int i = 0; i < connections; ++i) {
            pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    // Cancels the loop's increment, so an interrupted poll does not use up one of
                    // the expected connections.
                    --i;
                    continue;
                }
                throwOsError("poll");
            }
            if (fds[1].revents != 0) {
                return;
            }
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                throwOsError("accept");
            }
            // Lives for one round of the loop, so the socket is closed before the next client is
            // accepted.
            LoopbackConnection connection(fd, stopPipe_[0], received_, mutex_);
            handler(connection);
        }
    } catch (const Stopped&) {
    } catch (const std::exception& error) {
        // An exception leaving the thread would terminate the whole test program. It also ends the
        // loop, so no further connections are served.
        failure_ = error.what();
    }
}

ClosedPort::ClosedPort() {
    std::tie(fd_, port_) = bindLoopback(LoopbackServer::Family::IPv4);
}

ClosedPort::~ClosedPort() {
    ::close(fd_);
}

// Without IPv6 either the socket or the bind to ::1 fails, and bindLoopback() throws the same type
// for both.
bool ipv6LoopbackAvailable() {
    try {
        const int fd = bindLoopback(LoopbackServer::Family::IPv6).first;
        ::close(fd);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}
