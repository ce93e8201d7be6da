/*
 * Finds the program's folder through the process's own /proc link and resolves configured paths
 * against it.
 */
#include "platform/ExeDir.h"

#include <system_error>

std::filesystem::path executablePath() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        // executableDir drops the file name again, so this fallback amounts to the working
        // directory.
        return std::filesystem::current_path() / "lumira";
    }
    return path;
}

std::filesystem::path executableDir() {
    return executablePath().parent_path();
}

std::filesystem::path pathInProgramFolder(const std::filesystem::path& exeDir,
                                          const std::string& configured) {
    const std::filesystem::path path(configured);
    if (path.empty() || path.is_absolute()) {
        return path;
    }
    return exeDir / path;
}
