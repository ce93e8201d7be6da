#include "exchange/RunningRequestFile.h"

#include "common/DebugLog.h"
#include "platform/IniFile.h"
#include "shared/Define.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char* section = "request";

std::string numberText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

template <typename Number>
std::optional<Number> numberFrom(const std::optional<std::string>& text) {
    if (!text || text->empty()) {
        return std::nullopt;
    }
    Number value{};
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size()) {
        return std::nullopt;
    }
    return value;
}

// A mark: "1" or "0"; a missing key is "0".
std::optional<bool> flagFrom(const std::optional<std::string>& text) {
    if (!text || text->empty() || *text == "0") {
        return false;
    }
    if (*text == "1") {
        return true;
    }
    return std::nullopt;
}

// Makes a rename in `folder` durable.
void syncFolder(const std::filesystem::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throw IniFileError(folder.string() + ": cannot open: " + std::strerror(errno));
    }
    const int synced = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (synced != 0) {
        throw IniFileError(folder.string() + ": cannot sync: " + std::strerror(error));
    }
}

} // namespace

RunningRequestFile::RunningRequestFile(const std::filesystem::path& exeDir)
    : path_(exeDir / fileName) {}

void RunningRequestFile::store(const RunningRequest& request) const {
    // The record is written whole beside the file and then replaces it in one step: a kill at
    // any moment leaves the record before (or none) or this one, never a mix of the two, and a
    // link planted at the path is replaced, never followed. A draft left by an earlier run must
    // not lend this one its keys.
    const std::filesystem::path draft = path_.string() + ".new";
    std::error_code ignored;
    std::filesystem::remove(draft, ignored);
    IniFile file(draft, IniFile::Access::OwnerOnly, {.followLinks = false});
    file.writeString(section, "path", request.requestPath.string());
    file.writeString(section, "created", std::to_string(request.identity.createdMs));
    file.writeString(section, "digest", request.identity.digest);
    file.writeString(section, "lock", request.lockPath.string());
    file.writeString(section, "lockTime", request.lockTime);
    file.writeString(section, "type", std::to_string(request.transType));
    file.writeString(section, "amount", numberText(request.amount));
    if (request.sent) {
        file.writeString(section, "sent", numberText(request.sent->value()));
    }
    file.writeString(section, "document", request.document ? "1" : "0");
    file.writeString(section, "answered", request.answered ? "1" : "0");
    file.writeString(section, "handOver", request.handOverBegun ? "1" : "0");
    file.flush();
    if (::rename(draft.c_str(), path_.c_str()) != 0) {
        const int error = errno;
        std::filesystem::remove(draft, ignored);
        throw IniFileError(path_.string() + ": cannot replace: " + std::strerror(error));
    }
    syncFolder(path_.parent_path());
}

std::optional<RunningRequest> RunningRequestFile::load() const {
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path_, error))) {
        return std::nullopt;
    }
    try {
        // Our own record: never read through a link, and a few hundred bytes long. Anything at
        // the path longer than the bound was not written by us and counts as incomplete.
        const IniFile file(path_, IniFile::Access::OwnerOnly,
                           {.followLinks = false, .maxBytes = maxSize});
        const auto path = file.value(section, "path");
        const auto created = numberFrom<std::int64_t>(file.value(section, "created"));
        const auto digest = file.value(section, "digest");
        const auto lock = file.value(section, "lock");
        const auto lockTime = file.value(section, "lockTime");
        const auto type = numberFrom<int>(file.value(section, "type"));
        const auto amount = numberFrom<double>(file.value(section, "amount"));
        if (!path || path->empty() || !created || !digest || digest->size() != 64 || !lock ||
            !lockTime || !type || !amount) {
            writeLog("Running request file incomplete, ignored: " + path_.string(),
                     HeaderConstants::LOG_ERROR);
            return std::nullopt;
        }
        // An older record without the moment it was sent or the marks still names a cut-off
        // request.
        std::optional<DateTime> sent;
        if (const auto days = numberFrom<double>(file.value(section, "sent"))) {
            sent = DateTime(*days);
        }
        const std::optional<bool> document = flagFrom(file.value(section, "document"));
        const std::optional<bool> answered = flagFrom(file.value(section, "answered"));
        const std::optional<bool> handOver = flagFrom(file.value(section, "handOver"));
        if (!document || !answered || !handOver) {
            writeLog("Running request file incomplete, ignored: " + path_.string(),
                     HeaderConstants::LOG_ERROR);
            return std::nullopt;
        }
        return RunningRequest{*path, {*created, *digest}, *lock,     *lockTime, *type, *amount,
                              sent,  *document,           *answered, *handOver};
    } catch (const IniFileError& failure) {
        writeLog(std::string("Running request file not read: ") + failure.what(),
                 HeaderConstants::LOG_ERROR);
        return std::nullopt;
    }
}

void RunningRequestFile::remove() const noexcept {
    try {
        std::error_code error;
        std::filesystem::remove(path_, error);
        if (error) {
            writeLog("Running request file not removed: " + path_.string() + " (" +
                         error.message() + ")",
                     HeaderConstants::LOG_ERROR);
        }
    } catch (...) {
        // Logging itself failed; the next start finds the file and answers the request safely.
    }
}
