#pragma once
// A debug log in a test's folder for code that logs without a hub: installed for the object's
// lifetime (errors only, as with the debug switch off), removed again however the test ends.
#include "common/DebugLog.h"
#include "support/TempDir.h"

#include <filesystem>
#include <string>

class ScopedDebugLog {
public:
    explicit ScopedDebugLog(const std::filesystem::path& folder) : program_(folder / "lumira") {
        LogContext context;
        context.programPath = program_;
        context.exeDir = folder;
        setLogContext(std::move(context));
    }
    ~ScopedDebugLog() { clearLogContext(); }
    ScopedDebugLog(const ScopedDebugLog&) = delete;
    ScopedDebugLog& operator=(const ScopedDebugLog&) = delete;

    // What was written so far; empty when nothing was.
    std::string text() const {
        const auto file = debugLogPath(program_);
        return std::filesystem::exists(file) ? readFileBytes(file) : std::string();
    }

private:
    std::filesystem::path program_;
};
