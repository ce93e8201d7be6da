#pragma once
// The openssl command line tool for tests that make keys and certificates at test time.
#include <string>
#include <vector>

// Runs `openssl args...` without a shell (its output discarded); true when it succeeded within
// two minutes.
bool runOpenssl(const std::vector<std::string>& args);
