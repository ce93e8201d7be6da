#include "support/BoundedChild.h"

#include "support/ChildWait.h"

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void writeAllTo(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

// Bounds what the child may allocate beyond what it holds now: a read without end then fails
// in the child within moments instead of taking the machine's memory for the whole time bound.
// Relative to the child's data size, in which the sanitizer's reserved shadow memory counts.
void boundFurtherMemory() {
    constexpr rlim_t further = rlim_t{1} << 30;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmData:", 0) == 0) {
            const rlim_t bytes = std::stoull(line.substr(7)) * 1024 + further;
            const rlimit limit{bytes, bytes};
            ::setrlimit(RLIMIT_DATA, &limit);
            return;
        }
    }
}

} // namespace

std::optional<std::string> inChildWithin(std::chrono::seconds limit,
                                         const std::function<std::string()>& work) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return "exception: no pipe";
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return "exception: no fork";
    }
    if (child == 0) {
        ::close(fds[0]);
        boundFurtherMemory();
        std::string answer;
        try {
            answer = work();
        } catch (const std::exception& error) {
            answer = std::string("exception: ") + error.what();
        } catch (...) {
            answer = "exception";
        }
        writeAllTo(fds[1], answer);
        // No exit handlers: the test framework's and the leak checker's belong to the parent.
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string answer;
    const bool ended = readUntilClosed(fds[0], std::chrono::steady_clock::now() + limit, answer);
    ::close(fds[0]);
    if (!ended) {
        endChild(child, std::chrono::seconds(0));
        return std::nullopt;
    }
    // The child closed its end as it ended (or died trying).
    const std::optional<int> ending = reapWithin(child, std::chrono::seconds(10));
    if (!ending) {
        endChild(child, std::chrono::seconds(0));
        return "exception: the child did not end after it answered";
    }
    const int status = *ending;
    if (!WIFEXITED(status)) {
        return "exception: the child died by signal " +
               std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    return answer;
}
