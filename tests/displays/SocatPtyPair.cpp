/*
 * Runs socat as a child process with its standard error on a pipe, reads the two terminal names
 * from what it prints, and keeps it running until the pair is destroyed. The reader opens one end
 * without blocking and takes all its input through readSome, which grows the bytes and their
 * arrival times in step. Failures do not throw: they leave empty names or a negative descriptor
 * for the caller to check.
 */
#include "displays/SocatPtyPair.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

extern char** environ;

namespace {

constexpr auto startTimeout = std::chrono::seconds(20);

} // namespace

SocatPtyPair::SocatPtyPair() {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both pipe ends close on exec, but the duplicate made here does not, so socat keeps just its
    // standard error.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    // The doubled -d makes socat print the notices that carry the names; raw and echo=0 keep the
    // terminals from altering or echoing bytes.
    const char* argv[] = {"socat", "-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0", nullptr};
    const int rc =
        ::posix_spawnp(&pid_, "socat", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    stderrFd_ = pipeFds[0];
    if (rc != 0) {
        // After a failed spawn the pid is unspecified; -1 keeps the destructor from signalling a
        // process that is not ours.
        pid_ = -1;
        return;
    }
    // socat names both ends on its standard error: "... N PTY is /dev/pts/7".
    const std::regex ptyLine("PTY is (/dev/[^\\s]+)");
    std::string text;
    std::vector<std::string> paths;
    const auto deadline = std::chrono::steady_clock::now() + startTimeout;
    while (paths.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        pollfd pfd{stderrFd_, POLLIN, 0};
        if (::poll(&pfd, 1, 100) <= 0) {
            continue;
        }
        char buffer[512];
        const ssize_t n = ::read(stderrFd_, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        // The whole text is searched again after each read, since a notice may arrive in pieces;
        // clearing keeps the first name from counting twice.
        paths.clear();
        for (std::sregex_iterator it(text.begin(), text.end(), ptyLine), end; it != end; ++it) {
            paths.push_back((*it)[1]);
        }
    }
    if (paths.size() >= 2) {
        device_ = paths[0];
        peer_ = paths[1];
    }
}

SocatPtyPair::~SocatPtyPair() {
    // kill() with -1 would signal every process we may signal, hence the test. waitpid then reaps
    // the child.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (stderrFd_ >= 0) {
        ::close(stderrFd_);
    }
}

PtyReader::PtyReader(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

PtyReader::~PtyReader() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool PtyReader::readSome(std::chrono::milliseconds wait) {
    pollfd pfd{fd_, POLLIN, 0};
    if (::poll(&pfd, 1, static_cast<int>(wait.count())) <= 0) {
        return false;
    }
    char buffer[4096];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) {
        return false;
    }
    const auto now = Clock::now();
    bytes_.append(buffer, static_cast<std::size_t>(n));
    // Bytes from one read share one time, so the gap between them is 0.
    arrivals_.insert(arrivals_.end(), static_cast<std::size_t>(n), now);
    return true;
}

bool PtyReader::readUntilContains(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // The search covers everything read since construction, so a text that came earlier succeeds
    // without another read.
    while (bytes_.find(text) == std::string::npos) {
        if (Clock::now() >= deadline) {
            return false;
        }
        readSome(std::chrono::milliseconds(50));
    }
    return true;
}

void PtyReader::readUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    auto last = Clock::now();
    while (Clock::now() < deadline && Clock::now() - last < quiet) {
        if (readSome(std::chrono::milliseconds(50))) {
            last = Clock::now();
        }
    }
}

long long PtyReader::gapMs(std::size_t from, std::size_t to) const {
    // Both indexes must be below bytes().size(); the result is negative when `to` came first.
    return std::chrono::duration_cast<std::chrono::milliseconds>(arrivals_[to] - arrivals_[from])
        .count();
}
