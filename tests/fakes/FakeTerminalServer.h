#pragma once
// The loopback listener that the fake card terminals (FakePrsk05Terminal, FakeEcr2Terminal)
// stand on: a free port of 127.0.0.1, connections served one after the other on one thread, byte
// reads and writes that end at once when the fake is torn down, a record of every byte received,
// and the hold/release of a scripted answer. It shares no code with the program, so that a fault
// in the program's own socket code cannot hide on both sides of a test.
//
// A fake derives from it, implements serve() and calls start() at the end of its constructor
// and stop() at the start of its destructor (the thread must not outlive the derived members).
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

class FakeTerminalServer {
public:
    FakeTerminalServer(const FakeTerminalServer&) = delete;
    FakeTerminalServer& operator=(const FakeTerminalServer&) = delete;

    std::uint16_t port() const { return port_; }

    // Lets a held step go on.
    void release();

    // On: every connection is closed as soon as it is accepted, before a byte is read or sent (a
    // terminal that takes the connection and hangs up). It counts as a connection.
    void closeOnAccept(bool on);

    // Every byte received from the host, across connections, in order.
    std::string received() const;
    // Connections accepted so far.
    int connections() const;
    // Waits until no connection is open (or none was ever opened).
    bool waitUntilClosed(int timeoutMs = 5000) const;

    // From now on, logs every connection, byte received and bytes sent as JSON lines to `log`
    // (not owned, flushed per line): {"t": wall clock s, "mono": CLOCK_MONOTONIC s, "conn": n
    // (1, 2, ... in accept order), "dir": "rx" | "tx" | "event", "hex": "05 06", "len": n} or
    // "event": "connected" | "closed". A received byte is stamped right after recv(), sent
    // bytes right after send() returns. The benchmark harness times exchanges from this log.
    void logWireTo(std::FILE* log);

protected:
    // Listens on 127.0.0.1 at a free port; throws std::runtime_error naming `who` when it cannot.
    explicit FakeTerminalServer(const char* who);
    virtual ~FakeTerminalServer();

    void start();
    void stop();

    // One connection, until the host closes it or the fake stops.
    virtual void serve(int fd) = 0;

    // One byte: 0..255, or -1 when the peer closed, on an error or at stop. A byte pushed back is
    // read first.
    int readByte(int fd);
    void pushBack(int byte) { pushedBack_ = byte; }
    // False when the host has gone.
    bool sendBytes(int fd, const std::string& bytes);
    // Sends `filler` bytes until the host closes the connection or the fake stops.
    void stream(int fd, char filler);
    // Reads and drops whatever the host sends until it closes the connection or the fake stops:
    // a terminal stuck in a transaction, which answers nothing more on this connection.
    void ignoreUntilClosed(int fd);
    // Waits for release(); false when the fake stops first.
    bool waitForRelease();

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;

private:
    void run();
    void logWire(const char* dir, const std::string& bytes, const char* event = nullptr);

    const char* who_;
    std::FILE* wireLog_ = nullptr;
    int listenFd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::uint16_t port_ = 0;
    int pushedBack_ = -1;
    bool connectionOpen_ = false;
    bool released_ = false;
    bool stopping_ = false;
    bool closeOnAccept_ = false;
    int connections_ = 0;
    std::string received_;
    std::thread thread_;
};
