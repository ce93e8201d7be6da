#pragma once
// What the fuzz targets share: a check that stays on in optimised builds, and a private folder for
// the targets whose parser reads files.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

[[noreturn]] inline void fuzzFailed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    std::fflush(stderr);
    // abort() makes libFuzzer keep the input as a crash artifact.
    std::abort();
}

// assert() is compiled out of the optimised fuzz build; this is not.
#define FUZZ_CHECK(condition)                                                                      \
    ((condition) ? static_cast<void>(0) : fuzzFailed(#condition, __FILE__, __LINE__))

// A fresh folder under the temporary folder, made on first use and removed when the run ends
// normally (a crashing run leaves it behind for a look).
inline const std::filesystem::path& fuzzFolder() {
    struct Folder {
        std::filesystem::path path;
        Folder() {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "lumira-fuzz-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr) {
                std::perror("mkdtemp");
                std::abort();
            }
            path = pattern;
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

// Replaces the file at `path` with exactly `size` bytes.
inline void writeFuzzFile(const std::filesystem::path& path, const void* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size) ||
        std::fclose(file) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
}
