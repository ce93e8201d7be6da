#pragma once
// The operator's box when the running request's record (exchange/RunningRequestFile.h) cannot be
// written: a folder at its path, the program's folder full or not writable. Payments still run,
// but a kill during one (a crash, a power cut) goes unnoticed by the next start, which may run
// the request a second time. Shown once per start, after the request that found it.
#include "exchange/RequestEndWarning.h"

#include <filesystem>
#include <string>

// The box for a record at `recordPath` that could not be written for `reason` (the system's
// text, naming the step and the path).
OperatorBox unprotectedRunBox(const std::filesystem::path& recordPath, const std::string& reason);
