/*
 * Runs a loopback TCP server on one thread: run() accepts a connection, lets the derived class's
 * serve() talk on it through readByte() and sendBytes(), closes it and takes the next. A derived
 * class calls start() once it is built and stop() in its own destructor. Blocking polls also watch
 * a wake pipe, and waits on changed_ also check stopping_, so stop() can end the thread wherever
 * it is waiting. mutex_ guards what the tests read or set, and changed_ announces connection
 * changes and releases.
 */
#include "fakes/FakeTerminalServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

// Listens before the thread exists, so port() is valid at once and an early client waits in the
// backlog.
FakeTerminalServer::FakeTerminalServer(const char* who) : who_(who) {
    const auto fail = [this](const char* what) {
        throw std::runtime_error(std::string(who_) + ": " + what);
    };
    int pipeFds[2];
    // Close-on-exec keeps the descriptors out of programs a test launches; an inherited listening
    // socket would hold the port open after this object is gone.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        fail("pipe");
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // sin_port stays 0, so the kernel picks a free port, which getsockname() reads back below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listenFd_ < 0 ||
        bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenFd_, 4) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The destructor doesn't run when a constructor throws, so the descriptors are closed by
        // hand before fail().
        if (listenFd_ >= 0) {
            close(listenFd_);
        }
        close(wakeRead_);
        close(wakeWrite_);
        fail("socket/bind/listen");
    }
    port_ = ntohs(address.sin_port);
}

FakeTerminalServer::~FakeTerminalServer() {
    // The thread must be joined before its descriptors are closed, or it could poll a number
    // already reused for something else.
    stop();
    close(listenFd_);
    close(wakeRead_);
    close(wakeWrite_);
}

void FakeTerminalServer::start() {
    thread_ = std::thread([this] { run(); });
}

// May be called repeatedly: the derived destructor stops the thread, and the base destructor then
// finds nothing to join.
void FakeTerminalServer::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // Nobody reads this byte, so the pipe stays readable and each later poll returns at once too.
    const char wake = 1;
    (void)!write(wakeWrite_, &wake, 1);
    if (thread_.joinable()) {
        thread_.join();
    }
}

// A flag, not a counter: a release that comes early is kept for the next wait, but two in a row
// let only one wait through.
void FakeTerminalServer::release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

// Read at each accept, so a connection already open is not affected.
void FakeTerminalServer::closeOnAccept(bool on) {
    std::lock_guard lock(mutex_);
    closeOnAccept_ = on;
}

std::string FakeTerminalServer::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

int FakeTerminalServer::connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

bool FakeTerminalServer::waitUntilClosed(int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return !connectionOpen_; });
}

// The caller keeps ownership: the file must stay open while the server may write to it. Null turns
// logging off.
void FakeTerminalServer::logWireTo(std::FILE* log) {
    std::lock_guard lock(mutex_);
    wireLog_ = log;
}

// Writes one JSON object per line, with either an event or the bytes in hex: 06 02 becomes "hex":
// "06 02", "len": 2. Takes mutex_ itself, so callers must not hold it.
void FakeTerminalServer::logWire(const char* dir, const std::string& bytes, const char* event) {
    timespec wall{};
    timespec mono{};
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_MONOTONIC, &mono);
    std::lock_guard lock(mutex_);
    if (wireLog_ == nullptr) {
        return;
    }
    // The nanoseconds are padded to nine digits: 5 ms is .005000000, where an unpadded 5000000
    // would read as half a second.
    std::fprintf(wireLog_, R"({"t": %lld.%09ld, "mono": %lld.%09ld, "conn": %d, "dir": "%s")",
                 static_cast<long long>(wall.tv_sec), wall.tv_nsec,
                 static_cast<long long>(mono.tv_sec), mono.tv_nsec, connections_, dir);
    if (event != nullptr) {
        std::fprintf(wireLog_, R"(, "event": "%s")", event);
    } else {
        std::fputs(R"(, "hex": ")", wireLog_);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            std::fprintf(wireLog_, i == 0 ? "%02X" : " %02X", static_cast<unsigned char>(bytes[i]));
        }
        std::fprintf(wireLog_, R"(", "len": %zu)", bytes.size());
    }
    std::fputs("}\n", wireLog_);
    std::fflush(wireLog_);
}

void FakeTerminalServer::run() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // A terminal answers its ACK and the answer frame in two sends a moment apart. Without
        // TCP_NODELAY the second waits for the program's delayed TCP acknowledgement of the
        // first (about 40 ms on Linux), a stall of this fake's own that timings would blame on
        // the program.
        const int noDelay = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        bool hangUp = false;
        {
            std::lock_guard lock(mutex_);
            ++connections_;
            connectionOpen_ = true;
            hangUp = closeOnAccept_;
        }
        changed_.notify_all();
        logWire("event", {}, "connected");
        // A byte put back on the previous connection must not turn up as the first one of this
        // connection.
        pushedBack_ = -1;
        if (!hangUp) {
            serve(fd);
        }
        // Closed before connectionOpen_ is cleared, so the socket is really gone when
        // waitUntilClosed() returns.
        close(fd);
        logWire("event", {}, "closed");
        {
            std::lock_guard lock(mutex_);
            connectionOpen_ = false;
        }
        changed_.notify_all();
    }
}

// Returns 0 to 255, or -1 when the peer has closed, the read failed or the server is stopping. A
// byte put back is returned without being logged or recorded a second time.
int FakeTerminalServer::readByte(int fd) {
    if (pushedBack_ >= 0) {
        const int b = pushedBack_;
        pushedBack_ = -1;
        return b;
    }
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (fds[1].revents != 0) {
            return -1;
        }
        // Unsigned, so that 0xFF comes back as 255 and not as the -1 that means the end.
        unsigned char c;
        const ssize_t n = recv(fd, &c, 1, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n != 1) {
            return -1;
        }
        logWire("rx", std::string(1, static_cast<char>(c)));
        std::lock_guard lock(mutex_);
        received_ += static_cast<char>(c);
        return c;
    }
}

bool FakeTerminalServer::sendBytes(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished
        // peer into an error instead of a SIGPIPE that would end the whole test program.
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false; // the host has gone; the next read notices it
        }
        logWire("tx", bytes.substr(sent, static_cast<std::size_t>(n)));
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

void FakeTerminalServer::stream(int fd, char filler) {
    const std::string chunk(4096, filler);
    for (;;) {
        pollfd fds[2] = {{fd, POLLOUT, 0}, {wakeRead_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0 || (fds[0].revents & (POLLERR | POLLHUP)) != 0) {
            return;
        }
        // POLLOUT doesn't promise room for all 4096 bytes. A blocking send could hang here and
        // miss the wake pipe; with MSG_DONTWAIT a full buffer just leads back to poll.
        const ssize_t n = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return; // the host has closed the connection
        }
    }
}

void FakeTerminalServer::ignoreUntilClosed(int fd) {
    // The ignored bytes still pass through readByte(), so they are logged and appear in
    // received().
    while (readByte(fd) >= 0) {
    }
}

bool FakeTerminalServer::waitForRelease() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return released_ || stopping_; });
    // Checked first, so a teardown wins over a release that came at the same time.
    if (stopping_) {
        return false;
    }
    // Used up here, so the next hold needs a release() of its own.
    released_ = false;
    return true;
}
