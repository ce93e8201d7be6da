#pragma once
// A pair of connected pseudo-terminals made by socat, for tests of serial devices: the code under
// test opens device(), the test reads what arrived at the other end. socat is started by the
// constructor and stopped by its process id in the destructor.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <sys/types.h>

class SocatPty {
public:
    // Links "serial" (the device) and "peer" in `folder`. Throws std::runtime_error when socat
    // cannot be started or its links do not appear in time.
    explicit SocatPty(const std::filesystem::path& folder);
    ~SocatPty();
    SocatPty(const SocatPty&) = delete;
    SocatPty& operator=(const SocatPty&) = delete;

    // The device path the code under test opens.
    std::string device() const { return device_.string(); }
    // Exactly count bytes from the peer end, or what came before the wait ran out.
    std::string readPeer(std::size_t count,
                         std::chrono::milliseconds wait = std::chrono::seconds(15));
    // What arrives within `quiet` of silence (for "nothing else came").
    std::string drainPeer(std::chrono::milliseconds quiet = std::chrono::milliseconds(300));

private:
    void stop() noexcept;

    std::filesystem::path device_;
    std::filesystem::path peer_;
    pid_t pid_ = -1;
    int peerFd_ = -1;
    int deviceFd_ = -1; // held open so that the device end never reads as hung up
};

// Qt SerialPort runs its notifiers on the thread's event dispatcher, which a QCoreApplication
// provides. Creates one for the test process unless one exists.
void ensureCoreApplication();
