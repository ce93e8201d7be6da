#pragma once
// Child processes for the black-box tests: the X server, the tray host and the program itself.
// Each is started with its own environment and stopped by its process id; nothing is left
// running when a test ends, also when it fails.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `argv` in `workDir` with the current environment changed by `env` (an empty value
    // removes the variable). `keepFd` stays open in the child (for Xvfb's -displayfd). Standard
    // output and error go to `logFile`.
    void start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::filesystem::path& workDir, const std::filesystem::path& logFile,
               int keepFd = -1);
    int pid() const { return pid_; }
    // Still running (an ended child is reaped here; wait() then gives its exit code).
    bool running();
    // Waits for the end: the exit code, or nothing when it did not end in time (or was killed
    // by a signal; `signalled` then tells which).
    std::optional<int> wait(std::chrono::milliseconds timeout);
    // SIGTERM, then SIGKILL when it does not end within the grace time.
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(10));
    int terminatingSignal() const { return signal_; }

private:
    // Reaps the child when it has ended.
    bool reap(int options);

    int pid_ = -1;
    int signal_ = 0;
    std::optional<int> exitCode_;
    bool ended_ = false;
};

// The full path of a program found in PATH ("" when none).
std::string findProgram(const std::string& name);

// Runs a command to its end (ended after a minute) and returns its standard output ("" when it
// failed to run).
std::string commandOutput(const std::vector<std::string>& argv,
                          const std::map<std::string, std::string>& env);

// Polls `condition` every 50 ms until it holds or `timeout` has passed.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}
