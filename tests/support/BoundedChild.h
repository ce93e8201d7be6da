#pragma once
// Code that must never wait on a special file (a FIFO without a partner, a device that never
// ends) would, when it does, hang the test or eat the machine's memory. Such a call runs in a
// forked child with a time bound: a call that does not return within it is a failure, and the
// child is killed.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

// Runs `work` in a forked child and returns its answer, or nothing when the child did not answer
// within `limit` (it is then killed). The child may allocate 1 GiB beyond what it held. An
// exception in `work` (or a child that dies) answers "exception: ...". Only for code that starts no
// threads and needs none of the parent's.
std::optional<std::string> inChildWithin(std::chrono::seconds limit,
                                         const std::function<std::string()>& work);
