#pragma once
// A files service that keeps what is written in memory, for the targets whose code writes
// status or result files: there are no files to wait for, move or read back, and what was
// written is there to check.
#include "platform/Files.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

class RecordingFiles final : public Files {
public:
    FileInfo stat(const std::filesystem::path&) override { return {}; }
    FileInfo lstat(const std::filesystem::path&) override { return {}; }
    HeldFile openHeld(const std::filesystem::path&, std::string& error) override {
        error = "no files here";
        return {};
    }
    WriterState writerState(const HeldFile&) override { return WriterState::Unknown; }
    WriterState writerState(const std::filesystem::path&) override { return WriterState::Unknown; }
    BoundedRead readAll(const HeldFile&, std::string&, std::size_t) override {
        return BoundedRead::Failed;
    }
    bool removeRegular(const std::filesystem::path&, std::string&) override { return true; }
    bool removePlanted(const std::filesystem::path&, std::string&) override { return true; }
    bool moveRegular(const std::filesystem::path&, const std::filesystem::path&,
                     std::string& error) override {
        error = "no files here";
        return false;
    }
    bool writeFile(const std::filesystem::path& path, const std::string& bytes,
                   std::string&) override {
        written[path.string()] = bytes;
        ++writes;
        return true;
    }
    bool appendFile(const std::filesystem::path&, const std::string&, std::string&) override {
        return false;
    }
    bool syncFile(const std::filesystem::path&, std::string&) override { return true; }
    bool replaceFile(const std::filesystem::path& path, std::string_view bytes, mode_t,
                     std::string& error, Replacing) override {
        return writeFile(path, std::string(bytes), error);
    }
    bool writable(const std::filesystem::path&) override { return true; }

    void clear() {
        written.clear();
        writes = 0;
    }

    std::map<std::string, std::string> written;
    int writes = 0;
};
