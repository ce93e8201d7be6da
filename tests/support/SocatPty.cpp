/*
 * Runs socat as a child process that joins two pseudo-terminals, and notes when each byte reaches
 * the peer end. The constructor returns only once a test byte has crossed. After that the reading
 * methods all go through readSome, which extends received_ and arrivals_ together; only readPeer
 * and drainPeer move taken_, so reading in turn and searching the whole can be mixed.
 */
#include "support/SocatPty.h"

#include "support/ChildWait.h"

#include <QCoreApplication>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

SocatPty::SocatPty(const std::filesystem::path& folder)
    : device_(folder / "serial"), peer_(folder / "peer") {
    // raw,echo=0: bytes pass unchanged both ways; ignoreeof: socat goes on when an end is
    // closed (a pty end that nobody holds open reads as hung up). This object also holds both
    // ends open for socat's whole life.
    const std::string deviceSide = "pty,raw,echo=0,ignoreeof,link=" + device_.string();
    const std::string peerSide = "pty,raw,echo=0,ignoreeof,link=" + peer_.string();
    // posix_spawn rather than fork: the test process may run other threads (loopback peers).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "socat";
    char* const argv[] = {program.data(), const_cast<char*>(deviceSide.c_str()),
                          const_cast<char*>(peerSide.c_str()), nullptr};
    const int spawned = ::posix_spawnp(&pid_, "socat", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        pid_ = -1;
        throw std::runtime_error("socat could not be started (is it installed?)");
    }
    const auto until = Steady::now() + std::chrono::seconds(15);
    while (Steady::now() < until) {
        if (deviceFd_ < 0 && std::filesystem::exists(device_)) {
            deviceFd_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        }
        // The peer is opened only after the device, so peerFd_ >= 0 further down implies that both
        // ends are open.
        if (deviceFd_ >= 0 && std::filesystem::exists(peer_)) {
            peerFd_ = ::open(peer_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (peerFd_ >= 0) {
                break;
            }
        }
        int status = 0;
        // socat has exited and is reaped here; clearing pid_ keeps stop() from signalling a
        // process id that may be in use again.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One byte through shows that socat forwards.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Steady::now());
    if (peerFd_ >= 0 && ::write(deviceFd_, "?", 1) == 1 && readPeer(1, left) == "?") {
        // The test byte is dropped, so received() and the indexes of gapMs() start with the first
        // byte of the test itself.
        received_.clear();
        arrivals_.clear();
        taken_ = 0;
        return;
    }
    // A constructor that throws gets no destructor call, so the child and the descriptors are
    // released here.
    stop();
    throw std::runtime_error("socat's pseudo-terminals did not appear or do not forward");
}

SocatPty::~SocatPty() {
    stop();
}

void SocatPty::stop() noexcept {
    if (pid_ > 0) {
        endChild(pid_);
        pid_ = -1;
    }
    for (int* fd : {&peerFd_, &deviceFd_}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

bool SocatPty::readSome(std::chrono::milliseconds wait) {
    pollfd p{peerFd_, POLLIN, 0};
    // poll takes a negative timeout as no limit, so one is raised to 0: look once and return.
    if (::poll(&p, 1, static_cast<int>(std::max<long long>(0, wait.count()))) <= 0) {
        return false;
    }
    char buffer[4096];
    const ssize_t n = ::read(peerFd_, buffer, sizeof buffer);
    if (n <= 0) {
        return false;
    }
    const auto now = Steady::now();
    received_.append(buffer, static_cast<std::size_t>(n));
    // One entry per byte keeps arrivals_ index for index with received_; bytes from one read share
    // a time, so the gap between them is 0.
    arrivals_.insert(arrivals_.end(), static_cast<std::size_t>(n), now);
    return true;
}

std::string SocatPty::readPeer(std::size_t count, std::chrono::milliseconds wait) {
    const auto until = Steady::now() + wait;
    while (received_.size() - taken_ < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Steady::now());
        if (left.count() <= 0) {
            break;
        }
        readSome(left);
    }
    // With "ABCDE" received and 2 taken, a count of 2 gives "CD" and taken_ becomes 4; a count of
    // 9 gives "CDE" once the wait has run out.
    const std::string bytes = received_.substr(taken_, count);
    taken_ += bytes.size();
    return bytes;
}

std::string SocatPty::drainPeer(std::chrono::milliseconds quiet) {
    // Each arrival starts the silence anew, so a sender that keeps talking keeps this loop going.
    while (readSome(quiet)) {
    }
    const std::string bytes = received_.substr(taken_);
    taken_ = received_.size();
    return bytes;
}

bool SocatPty::readUntilContains(const std::string& text, std::chrono::milliseconds timeout) {
    const auto until = Steady::now() + timeout;
    // The search includes bytes readPeer has already handed out, so text from an earlier exchange
    // matches at once.
    while (received_.find(text) == std::string::npos) {
        if (Steady::now() >= until) {
            return false;
        }
        readSome(std::chrono::milliseconds(50));
    }
    return true;
}

void SocatPty::readUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
    const auto until = Steady::now() + timeout;
    auto last = Steady::now();
    while (Steady::now() < until && Steady::now() - last < quiet) {
        if (readSome(std::chrono::milliseconds(50))) {
            last = Steady::now();
        }
    }
}

// Both indexes must be below received().size(); the result is negative when `to` arrived before
// `from`.
long long SocatPty::gapMs(std::size_t from, std::size_t to) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(arrivals_[to] - arrivals_[from])
        .count();
}

void ensureCoreApplication() {
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    // QCoreApplication keeps references to argc and argv, so both must live as long as it does.
    static int argc = 1;
    static char name[] = "lumira_tests";
    static char* argv[] = {name, nullptr};
    static const std::unique_ptr<QCoreApplication> application =
        std::make_unique<QCoreApplication>(argc, argv);
}
