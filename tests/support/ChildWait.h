#pragma once
// Every wait of the test support on a child process has a bound. A peer that does not end (a
// broker that missed its SIGTERM, a tool that hangs on a loaded machine) then fails its test, or
// is killed, instead of holding the whole test command for ever.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// Reaps `pid` once it has ended, waiting at most `limit`: its wait status, or nothing when it
// had not ended by then (it is left as it is).
std::optional<int> reapWithin(pid_t pid, std::chrono::milliseconds limit);

// Ends `pid` and reaps it: SIGTERM, and SIGKILL when it has not ended within `grace`. The wait
// after the SIGKILL is bounded too (5 s): a process that the kernel cannot end (stuck in a device
// or network file system) is left behind rather than waited for.
void endChild(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(3));

// Appends what `fd` gives to `into` until every writer has closed it (true) or `deadline` has
// passed (false).
bool readUntilClosed(int fd, std::chrono::steady_clock::time_point deadline, std::string& into);

// A command run to its end.
struct CommandRun {
    std::optional<int> status; // the wait status; nothing when it did not start or end in time
    std::string output;        // its standard output
};

// Runs `argv` (the program looked up in PATH unless it holds a '/') with standard input and error
// on /dev/null, and the environment `env` ("NAME=value" entries; the current one when empty).
// A command that has not ended within `limit` is ended by endChild.
CommandRun runCommand(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                      const std::vector<std::string>& env = {});
// Whether the command ran and exited with code 0.
bool succeeded(const CommandRun& run);
