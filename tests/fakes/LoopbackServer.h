#pragma once
// A TCP peer for tests on the loopback interface. It listens on a free port, accepts connections
// one after another and runs a handler with each on its own thread, which the destructor stops
// and joins. The tests of the TCP client and of the hub's links run their peers as handlers on
// it. The fake PRSK05 terminal (FakePrsk05Terminal.h) does not: it has its own sockets and
// shares no code with the project, so that a fault in shared code cannot hide on both sides.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

// One accepted connection as a handler sees it. Every wait is bounded, so that a failing test
// ends instead of hanging, and ends at once when the server is torn down.
class LoopbackConnection {
public:
    static constexpr std::chrono::milliseconds defaultWait{5000};

    LoopbackConnection(int fd, int stopFd, std::string& record, std::mutex& recordMutex);
    ~LoopbackConnection();
    LoopbackConnection(const LoopbackConnection&) = delete;
    LoopbackConnection& operator=(const LoopbackConnection&) = delete;

    // The connected socket, for handlers that need more than the helpers below.
    int socket() const { return fd_; }

    void send(std::string_view bytes);
    // Exactly count bytes, or fewer when the client closed or the wait ran out.
    std::string receive(std::size_t count, std::chrono::milliseconds wait = defaultWait);
    // Everything up to the client's close, or what came before the wait ran out.
    std::string receiveUntilClosed(std::chrono::milliseconds wait = defaultWait);
    // The client has closed (or reset) the connection; found by the receives above.
    bool clientClosed() const { return clientClosed_; }
    // Closes in order: the client reads the end of the stream.
    void close();
    // Resets the connection: the client sees a socket error.
    void reset();

private:
    bool waitReadable(std::chrono::steady_clock::time_point deadline) const;

    int fd_;
    int stopFd_;
    std::string& record_;
    std::mutex& recordMutex_;
    bool clientClosed_ = false;
};

class LoopbackServer {
public:
    using Handler = std::function<void(LoopbackConnection&)>;
    enum class Family { IPv4, IPv6 };

    // Throws std::runtime_error when it cannot listen (IPv6 may be missing).
    explicit LoopbackServer(Handler handler, int connections = 1, Family family = Family::IPv4);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    const std::string& host() const { return host_; }
    std::uint16_t port() const { return port_; }

    // Waits until the handler has run for every connection; an exception that escaped a
    // handler becomes a test failure here.
    void join();
    // Everything the connections received; joins first.
    std::string received();

    // A handler that sends reply and then closes the connection in order, or keeps it open
    // until the client closes it.
    static Handler sends(std::string reply, bool closeAfter);

private:
    void run(const Handler& handler, int connections);

    std::string host_;
    std::uint16_t port_ = 0;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::mutex mutex_;
    std::string received_;
    std::string failure_;
    std::thread thread_;
};

// A port that nothing listens on: a connection to it is refused. The port stays taken (bound,
// not listening) while the object lives, so no other test can pick it up meanwhile.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

bool ipv6LoopbackAvailable();
