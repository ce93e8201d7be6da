#include "support/SocatPty.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Steady = std::chrono::steady_clock;

} // namespace

SocatPty::SocatPty(const std::filesystem::path& folder)
    : device_(folder / "serial"), peer_(folder / "peer") {
    // raw,echo=0: bytes pass unchanged both ways; ignoreeof keeps socat running when the device
    // end is closed, so that the peer can still be read and the device opened again.
    const std::string deviceSide = "pty,raw,echo=0,ignoreeof,link=" + device_.string();
    const std::string peerSide = "pty,raw,echo=0,link=" + peer_.string();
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
        if (std::filesystem::exists(device_) && std::filesystem::exists(peer_)) {
            peerFd_ = ::open(peer_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (peerFd_ >= 0) {
                return;
            }
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("socat ended at once (is it installed?)");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    throw std::runtime_error("socat's pseudo-terminals did not appear");
}

SocatPty::~SocatPty() {
    if (peerFd_ >= 0) {
        ::close(peerFd_);
    }
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::string SocatPty::readPeer(std::size_t count, std::chrono::milliseconds wait) {
    std::string bytes;
    const auto until = Steady::now() + wait;
    while (bytes.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Steady::now()).count();
        if (left <= 0) {
            break;
        }
        pollfd p{peerFd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = ::read(peerFd_, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            break;
        }
    }
    return bytes;
}

std::string SocatPty::drainPeer(std::chrono::milliseconds quiet) {
    std::string bytes;
    for (;;) {
        pollfd p{peerFd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(quiet.count())) <= 0) {
            return bytes;
        }
        char buffer[4096];
        const ssize_t n = ::read(peerFd_, buffer, sizeof buffer);
        if (n <= 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

void ensureCoreApplication() {
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    static int argc = 1;
    static char name[] = "lumira_tests";
    static char* argv[] = {name, nullptr};
    static const std::unique_ptr<QCoreApplication> application =
        std::make_unique<QCoreApplication>(argc, argv);
}
