/*
 * Starts children with fork and execve, follows them by process id and ends them, and finds and
 * runs command-line tools. reap() alone calls waitpid here: running(), wait() and, through wait(),
 * stop() learn of an end from it, and it keeps the exit code or the signal. From then on pid_ is
 * -1, so later calls neither wait for nor signal an id the system may have reused.
 */
#include "Processes.h"

#include "support/ChildWait.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

std::vector<std::string> environmentWith(const std::map<std::string, std::string>& changes) {
    std::map<std::string, std::string> all;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            all[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    // Applied after the inherited variables, so a change wins over them.
    for (const auto& [name, value] : changes) {
        if (value.empty()) {
            all.erase(name);
        } else {
            all[name] = value;
        }
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : all) {
        result.push_back(name + "=" + value);
    }
    return result;
}

// The pointers lead into the strings of `texts`, which must outlive the result and stay unchanged.
// execve finds the end of the list by the null pointer.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

} // namespace

ChildProcess::~ChildProcess() {
    stop();
}

void ChildProcess::start(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env,
                         const std::filesystem::path& workDir, const std::filesystem::path& logFile,
                         int keepFd) {
    // All that allocates is done before the fork: in the child another thread's lock on the heap
    // could stay held for good.
    std::vector<std::string> args = argv;
    std::vector<std::string> envTexts = environmentWith(env);
    std::vector<char*> argp = pointers(args);
    std::vector<char*> envp = pointers(envTexts);
    const std::string dir = workDir.string();
    const std::string log = logFile.string();

    // The results of an earlier run are cleared, so one object can start several children in turn.
    // The earlier one must have ended, since its pid_ is overwritten.
    ended_ = false;
    exitCode_.reset();
    signal_ = 0;
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        // Only async-signal-safe calls from here to exec.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) {
            ::dup2(null, 0);
        }
        // Clears close-on-exec in the child's own descriptor table only; the parent's descriptor
        // keeps its flag.
        if (keepFd >= 0) {
            ::fcntl(keepFd, F_SETFD, 0);
        }
        if (::chdir(dir.c_str()) != 0) {
            ::_exit(126);
        }
        ::execve(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }
}

bool ChildProcess::reap(int options) {
    if (ended_) {
        return true;
    }
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    // 0 (still running, with WNOHANG) and -1 (an error) both count as not ended.
    if (::waitpid(pid_, &status, options) != pid_) {
        return false;
    }
    ended_ = true;
    pid_ = -1;
    if (WIFEXITED(status)) {
        exitCode_ = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        signal_ = WTERMSIG(status);
    }
    return true;
}

bool ChildProcess::running() {
    return pid_ > 0 && !reap(WNOHANG);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!reap(WNOHANG)) {
        // Without a child there is nothing to wait for, so this returns at once.
        if (pid_ <= 0 || std::chrono::steady_clock::now() > until) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return exitCode_;
}

void ChildProcess::stop(std::chrono::milliseconds grace) {
    if (pid_ <= 0 || ended_) {
        return;
    }
    // Kept aside because reap() sets pid_ to -1, and kill(-1) would signal every process it may.
    const int pid = pid_;
    ::kill(pid, SIGTERM);
    // wait() also gives nothing for a child that SIGTERM killed; ended_ tells that from a timeout.
    if (!wait(grace).has_value() && !ended_) {
        ::kill(pid, SIGKILL);
        wait(grace);
    }
}

std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        // The last entry has no colon and ends at the size: for "/usr/bin:/bin" the ends are 8 and
        // 13, then start is 14 and the loop stops.
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::filesystem::path candidate =
            std::filesystem::path(dirs.substr(start, end - start)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
        start = end + 1;
    }
    return {};
}

std::string commandOutput(const std::vector<std::string>& argv,
                          const std::map<std::string, std::string>& env) {
    // The X tools answer within moments; one that hangs (its server gone) must not hold the run.
    return runCommand(argv, std::chrono::minutes(1), environmentWith(env)).output;
}
