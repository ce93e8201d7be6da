#pragma once
// Command line tools that tests run to set up what they need (keys, file system images, mounts).
#include <chrono>
#include <string>
#include <vector>

// Runs `command` (the program, looked up in PATH, then its arguments) without a shell, its output
// discarded. True when it exited with 0 within `limit`; one still running then is killed.
bool runProgram(const std::vector<std::string>& command, std::chrono::seconds limit);
