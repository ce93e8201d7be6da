/*
 * Starts commands and waits for child processes under a time bound. runCommand spawns the program
 * with its standard output on a pipe, gathers that output through readUntilClosed, then collects
 * the exit with reapWithin; a command that has no status by then goes to endChild. Reading and
 * reaping share one deadline, so slow output leaves less time for the exit.
 */
#include "support/ChildWait.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using Steady = std::chrono::steady_clock;

// The result points into `texts`, which must outlive it and stay unmodified. The null at the end
// is how posix_spawnp finds where the list stops.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

} // namespace

std::optional<int> reapWithin(pid_t pid, std::chrono::milliseconds limit) {
    const auto until = Steady::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        if (reaped == pid) {
            return status;
        }
        if (reaped < 0 && errno != EINTR) {
            return std::nullopt; // not our child (any more)
        }
        // Checked after waitpid, so even a limit of zero reaps a child that has already ended.
        if (Steady::now() >= until) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void endChild(pid_t pid, std::chrono::milliseconds grace) {
    // For kill, 0 or a negative pid means a process group or, with -1, every process we may
    // signal.
    if (pid <= 0) {
        return;
    }
    ::kill(pid, SIGTERM);
    if (reapWithin(pid, grace)) {
        return;
    }
    ::kill(pid, SIGKILL);
    reapWithin(pid, std::chrono::seconds(5));
}

bool readUntilClosed(int fd, Steady::time_point deadline, std::string& into) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
        // Also keeps a negative timeout from poll, which would take it as no bound at all.
        if (left.count() <= 0) {
            return false;
        }
        pollfd readable{fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        char buffer[4096];
        // poll returns on a hang-up too; read then gives 0 once the pipe is drained.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return true;
        }
        into.append(buffer, static_cast<std::size_t>(n));
    }
}

CommandRun runCommand(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                      const std::vector<std::string>& env) {
    CommandRun run;
    int fds[2];
    if (argv.empty() || ::pipe2(fds, O_CLOEXEC) != 0) {
        return run;
    }
    std::vector<std::string> args = argv;
    std::vector<std::string> envTexts = env;
    std::vector<char*> argp = pointers(args);
    std::vector<char*> envp = pointers(envTexts);
    // posix_spawn rather than fork: the test process runs threads of fakes.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copy made by dup2 has no close-on-exec flag, so the program keeps descriptor 1 while
    // both original pipe ends close at its exec.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(),
                                       env.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return run;
    }
    const auto deadline = Steady::now() + limit;
    // The end of the output can be seen only because our own copy of the write end is closed by
    // now.
    const bool closed = readUntilClosed(fds[0], deadline, run.output);
    ::close(fds[0]);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
    if (closed) {
        // With a limit of 5 s and output closed after 4 s, 1 s remains for the exit.
        run.status = reapWithin(pid, std::max(left, std::chrono::milliseconds(0)));
    }
    if (!run.status) {
        endChild(pid);
    }
    return run;
}

bool succeeded(const CommandRun& run) {
    return run.status && WIFEXITED(*run.status) && WEXITSTATUS(*run.status) == 0;
}
