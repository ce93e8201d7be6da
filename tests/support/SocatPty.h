#pragma once
// A pair of connected pseudo-terminals made by socat, standing in for a serial cable: the code
// under test opens device(), the test reads what arrived at the other end, each byte with the
// time it arrived. socat is started by the constructor and stopped by its process id in the
// destructor.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

class SocatPty {
public:
    // Links "serial" (the device) and "peer" in `folder`. Throws std::runtime_error when socat
    // cannot be started or its links do not appear in time.
    explicit SocatPty(const std::filesystem::path& folder);
    ~SocatPty();
    SocatPty(const SocatPty&) = delete;
    SocatPty& operator=(const SocatPty&) = delete;

    using Steady = std::chrono::steady_clock;

    // The device path the code under test opens.
    std::string device() const { return device_.string(); }

    // Reading in turn: the next `count` bytes from the peer end, or what came before the wait
    // ran out.
    std::string readPeer(std::size_t count,
                         std::chrono::milliseconds wait = std::chrono::seconds(15));
    // The bytes not yet taken by readPeer and drainPeer, with what arrives until `quiet` passes
    // in silence (for "nothing else came").
    std::string drainPeer(std::chrono::milliseconds quiet = std::chrono::milliseconds(300));

    // Reading as a whole: everything that has arrived is kept in received(), whichever way it
    // was read. Reads until received() contains `text` or `timeout` passes; true when it does.
    bool readUntilContains(const std::string& text, std::chrono::milliseconds timeout);
    // Reads until nothing has come for `quiet` (or `timeout` passes).
    void readUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout);
    const std::string& received() const { return received_; }
    // Milliseconds between the arrivals of two bytes of received().
    long long gapMs(std::size_t from, std::size_t to) const;

private:
    void stop() noexcept;
    // Reads what is there within `wait`; false when nothing came.
    bool readSome(std::chrono::milliseconds wait);

    std::filesystem::path device_;
    std::filesystem::path peer_;
    pid_t pid_ = -1;
    int peerFd_ = -1;
    int deviceFd_ = -1; // held open so that the device end never reads as hung up
    std::string received_;
    std::vector<Steady::time_point> arrivals_;
    std::size_t taken_ = 0; // how much of received_ readPeer and drainPeer have handed out
};

// Qt SerialPort runs its notifiers on the thread's event dispatcher, which a QCoreApplication
// provides. Creates one for the test process unless one exists.
void ensureCoreApplication();
