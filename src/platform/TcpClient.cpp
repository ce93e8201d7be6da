/*
 * Connects, writes and reads over one non-blocking socket, using poll() to wait for it, so that a
 * Deadline made from the caller's timeout can cut a wait short. Reads serve themselves from in_,
 * starting at inPos_, and call fill() when they need more; write() hands its bytes straight to the
 * socket. An open socket that breaks down in a read or write ends in fail(), which closes it
 * before throwing. closedByPeer_ outlives the socket, so later calls can tell a peer's close from
 * a connection that was never made.
 */
#include "platform/TcpClient.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <stdexcept>
#include <system_error>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::size_t chunkSize = 4096;

std::string osText(int error) {
    return std::generic_category().message(error);
}

// A host with a colon is taken as an IPv6 address and bracketed, or its last group would run into
// the port. Host "till" and port 80 give "till:80".
std::string addressText(const std::string& host, std::uint16_t port) {
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// Connects a non-blocking socket; returns 0 or the errno value of the failure (ETIMEDOUT when
// the peer did not answer in time).
int connectSocket(int fd, const addrinfo& address, int pollMs) {
    if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) {
        return 0;
    }
    // EINTR leaves a non-blocking connect running, just as EINPROGRESS does.
    if (errno != EINPROGRESS && errno != EINTR) {
        return errno;
    }
    pollfd p{fd, POLLOUT, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, pollMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        return errno;
    }
    if (ready == 0) {
        return ETIMEDOUT;
    }
    // A failed connect makes the socket ready as well, so readiness alone proves nothing. SO_ERROR
    // holds the outcome: 0 when connected, ECONNREFUSED when refused.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        return errno;
    }
    return error;
}

} // namespace

TcpError::TcpError(Kind kind, const std::string& message, int osError)
    : Exception(QString::fromLocal8Bit(message)), kind_(kind), osError_(osError) {}

// The point in time a wait ends; waitForever never ends, a timeout of zero or less has passed.
class TcpClient::Deadline {
public:
    explicit Deadline(Timeout timeout) : forever_(timeout == waitForever) {
        // The clamp keeps a huge timeout from overflowing the clock and turns a negative one into
        // 0. With waitForever at_ is set too, but neither method looks at it.
        const auto ms = std::clamp<Timeout::rep>(timeout.count(), 0, INT_MAX);
        at_ = SteadyClock::now() + Timeout(ms);
    }

    // The timeout argument of poll(): -1 waits without limit.
    int pollMs() const {
        if (forever_) {
            return -1;
        }
        // Rounded up, so that 0.4 ms left becomes a wait of 1 ms. Rounded down it would be 0, and
        // the callers' loops would spin until the deadline had really passed.
        const auto left = std::chrono::ceil<Timeout>(at_ - SteadyClock::now()).count();
        return static_cast<int>(std::clamp<Timeout::rep>(left, 0, INT_MAX));
    }

    bool passed() const { return !forever_ && SteadyClock::now() >= at_; }

private:
    bool forever_;
    SteadyClock::time_point at_;
};

TcpClient::~TcpClient() {
    disconnect();
}

void TcpClient::connect(const std::string& host, std::uint16_t port, Timeout timeout) {
    // Runs before the host is checked, so even a call that fails at once has dropped the old
    // connection and its buffered input.
    disconnect();
    const std::string where = addressText(host, port);
    const auto failed = [&where](const std::string& reason, int osError) {
        return TcpError(TcpError::Kind::ConnectFailed, "Cannot connect to " + where + ": " + reason,
                        osError);
    };
    if (host.empty()) {
        throw failed("no host given", 0);
    }
    // The deadline cannot interrupt the look-up below, but the clock already runs: a slow look-up
    // leaves less time for connecting.
    const Deadline deadline(timeout);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int lookup = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (lookup != 0) {
        // errno means something only with EAI_SYSTEM. Other look-up failures have their own codes
        // and texts, and are reported with osError 0.
        const int osError = lookup == EAI_SYSTEM ? errno : 0;
        throw failed(lookup == EAI_SYSTEM ? osText(osError) : ::gai_strerror(lookup), osError);
    }
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);

    // A name may stand for several addresses (IPv6 and IPv4): the first one that answers wins,
    // all of them within the one timeout.
    int lastError = ETIMEDOUT;
    for (const addrinfo* address = addresses.get(); address; address = address->ai_next) {
        const int fd =
            ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                     address->ai_protocol);
        // The system may lack this address family, for example when IPv6 is switched off; the next
        // address can still work.
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        lastError = connectSocket(fd, *address, deadline.pollMs());
        if (lastError == 0) {
            // Frames and single control bytes go out at once, not after Nagle's delay.
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            fd_ = fd;
            return;
        }
        ::close(fd);
        // Checked after an attempt, so even a zero timeout tries one address. With 3000 ms, an
        // address that refuses after 10 ms leaves 2990 ms for the next.
        if (deadline.passed()) {
            break;
        }
    }
    throw failed(lastError == ETIMEDOUT ? "timed out" : osText(lastError), lastError);
}

void TcpClient::disconnect() noexcept {
    if (fd_ >= 0) {
        // Unread bytes in the socket would make close() reset the connection instead of
        // closing it in order.
        clearInput();
        ::shutdown(fd_, SHUT_RDWR);
    }
    closeSocket();
    closedByPeer_ = false;
    // Needed although clearInput() empties the buffer too: after fail() the socket is already
    // closed, that branch is skipped, and old bytes may still be here.
    in_.clear();
    inPos_ = 0;
}

void TcpClient::write(std::string_view bytes, Timeout timeout) {
    throwIfNoSocket();
    // One deadline covers the whole write, however many waits it takes.
    const Deadline deadline(timeout);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL: a peer that has gone gives EPIPE here instead of killing the process.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n >= 0) {
            // send() may accept only part. If it takes 6000 of 10000 bytes, the next round offers
            // the remaining 4000.
            sent += static_cast<std::size_t>(n);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitUntilReady(POLLOUT, deadline)) {
                fail(TcpError::Kind::SocketError, ETIMEDOUT,
                     "Socket error: the peer takes no more data (write timed out)");
            }
        } else if (errno == EPIPE) {
            closedByPeer_ = true;
            fail(TcpError::Kind::PeerClosed, EPIPE, "Connection closed by the peer.");
        } else if (errno != EINTR) {
            fail(TcpError::Kind::SocketError, errno, "Socket error: " + osText(errno));
        }
    }
}

std::optional<std::uint8_t> TcpClient::readByte(Timeout timeout) {
    // One fill() is enough, since it returns true only after adding at least one byte.
    if (buffered() == 0 && !fill(Deadline(timeout))) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(take(1)[0]);
}

std::string TcpClient::readUpTo(std::size_t maxCount, Timeout timeout) {
    if (maxCount == 0 || (buffered() == 0 && !fill(Deadline(timeout)))) {
        return {};
    }
    return take(std::min(maxCount, buffered()));
}

std::optional<std::string> TcpClient::readExactly(std::size_t count, Timeout timeout) {
    while (buffered() < count) {
        // Each round gets a fresh deadline: with a timeout of 500 ms, a peer sending a byte every
        // 400 ms is read to the end. Nothing is taken until all count bytes are there.
        if (!fill(Deadline(timeout))) {
            return std::nullopt;
        }
    }
    return take(count);
}

std::optional<std::string> TcpClient::readUntil(std::string_view terminator, Timeout timeout,
                                                std::size_t maxLength) {
    if (terminator.empty()) {
        throw std::invalid_argument("TcpClient::readUntil needs a terminator");
    }
    std::size_t searchFrom = 0;
    for (;;) {
        // Taken anew each round, because fill() changes in_ and invalidates earlier views.
        const std::string_view data = bufferedView();
        const std::size_t at = data.find(terminator, searchFrom);
        if (at != std::string_view::npos && at <= maxLength) {
            // Copied before take(), which may clear the buffer that data points into.
            std::string line(data.substr(0, at));
            take(at + terminator.size());
            return line;
        }
        // The last bytes may be the beginning of a terminator; those before surely belong to
        // the line.
        const std::size_t tail = terminator.size() - 1;
        // With the terminator "\r\n" and "abc\r" received, tail is 1 and lineSoFar 3. The next
        // search starts at the "\r" and finds the pair once "\n" arrives.
        const std::size_t lineSoFar = data.size() > tail ? data.size() - tail : 0;
        // Either the terminator lies too far on, or the line is already too long without it. The
        // bytes stay buffered.
        if (at != std::string_view::npos || lineSoFar > maxLength) {
            throw TcpError(TcpError::Kind::LineTooLong,
                           "No line end within " + std::to_string(maxLength) + " bytes.");
        }
        searchFrom = lineSoFar;
        if (!fill(Deadline(timeout))) {
            return std::nullopt;
        }
    }
}

bool TcpClient::peerHasClosed() const {
    if (fd_ < 0 || buffered() > 0) {
        return false;
    }
    char byte = 0;
    for (;;) {
        const ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n > 0) {
            return false; // unread bytes: the answer may still be read
        }
        if (n == 0) {
            return true; // end of the stream
        }
        if (errno == EINTR) {
            continue;
        }
        // No data yet means the connection is open and idle; another error, such as a reset,
        // counts as closed.
        return errno != EAGAIN && errno != EWOULDBLOCK;
    }
}

std::size_t TcpClient::available() const {
    int pending = 0;
    if (fd_ >= 0 && ::ioctl(fd_, FIONREAD, &pending) != 0) {
        pending = 0;
    }
    return buffered() + static_cast<std::size_t>(std::max(pending, 0));
}

void TcpClient::clearInput() noexcept {
    in_.clear();
    inPos_ = 0;
    if (fd_ < 0) {
        return;
    }
    // Only what the socket already holds: reading further could consume the peer's close,
    // which the next read is to report.
    int pending = 0;
    if (::ioctl(fd_, FIONREAD, &pending) != 0) {
        return;
    }
    char chunk[chunkSize];
    // The amount was fixed beforehand, so a peer that keeps sending cannot hold this loop.
    while (pending > 0) {
        const ssize_t n =
            ::recv(fd_, chunk, std::min<std::size_t>(chunkSize, pending), MSG_DONTWAIT);
        if (n <= 0) {
            return;
        }
        pending -= static_cast<int>(n);
    }
}

std::string TcpClient::take(std::size_t count) {
    std::string bytes = in_.substr(inPos_, count);
    // Moving inPos_ avoids shifting the string on each small read. From "abcdef" with inPos_ 2,
    // take(3) returns "cde" and leaves inPos_ at 5.
    inPos_ += bytes.size();
    if (inPos_ == in_.size()) {
        in_.clear();
        inPos_ = 0;
    }
    return bytes;
}

bool TcpClient::fill(const Deadline& deadline) {
    throwIfNoSocket();
    for (;;) {
        if (!waitUntilReady(POLLIN, deadline)) {
            return false;
        }
        char chunk[chunkSize];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n > 0) {
            // Drops the bytes already read. Unread ones keep their offset from inPos_, which
            // readUntil() relies on for searchFrom.
            in_.erase(0, inPos_);
            inPos_ = 0;
            in_.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
        if (n == 0) {
            closedByPeer_ = true;
            fail(TcpError::Kind::PeerClosed, 0, "Connection closed by the peer.");
        }
        // Readiness can be spurious; then the wait goes on until the same deadline.
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            fail(TcpError::Kind::SocketError, errno, "Socket error: " + osText(errno));
        }
    }
}

bool TcpClient::waitUntilReady(short events, const Deadline& deadline) {
    for (;;) {
        pollfd p{fd_, events, 0};
        const int ready = ::poll(&p, 1, deadline.pollMs());
        if (ready > 0) {
            // Errors and hang-ups count as ready too: the next recv or send reports them.
            return true;
        }
        // poll() returning 0 is not enough; the clock decides. Otherwise, and after EINTR, the
        // loop waits for the time still left.
        if (ready == 0 && deadline.passed()) {
            return false;
        }
        if (ready < 0 && errno != EINTR) {
            fail(TcpError::Kind::SocketError, errno, "Socket error: " + osText(errno));
        }
    }
}

void TcpClient::throwIfNoSocket() const {
    if (fd_ >= 0) {
        return;
    }
    if (closedByPeer_) {
        throw TcpError(TcpError::Kind::PeerClosed, "Connection closed by the peer.");
    }
    throw TcpError(TcpError::Kind::NotConnected, "Not connected.");
}

// Leaves in_ and closedByPeer_ alone, so buffered bytes stay readable. A caller that knows the
// peer closed sets the flag first.
void TcpClient::fail(TcpError::Kind kind, int osError, const std::string& text) {
    closeSocket();
    throw TcpError(kind, text, osError);
}

void TcpClient::closeSocket() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        // The system may give the same number to another file, so a second close must not reach
        // it.
        fd_ = -1;
    }
}
