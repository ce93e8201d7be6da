#include "platform/ExeDir.h"

#include <system_error>

std::filesystem::path executablePath() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return std::filesystem::current_path() / "lumira";
    }
    return path;
}

std::filesystem::path executableDir() {
    return executablePath().parent_path();
}
