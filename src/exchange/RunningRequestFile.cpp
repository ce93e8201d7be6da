#include "exchange/RunningRequestFile.h"

#include "common/DebugLog.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "shared/Define.h"

#include <charconv>
#include <system_error>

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

// The terminal's transactions as the record keeps them; nothing when it keeps none. A value
// that is not as written is logged and counts as none: the driver's own then stand in, which may
// refuse the payment but never takes another.
std::optional<KnownTransactions> knownFrom(const IniFile& file) {
    const auto newest = file.value(section, "knownNewest");
    const auto identities = file.value(section, "knownIds");
    if (!newest && !identities) {
        return std::nullopt;
    }
    std::optional<std::vector<TransactionIdentity>> read =
        identities ? identitiesFromText(*identities) : std::nullopt;
    if (!newest || !read || (!newest->empty() && !isTerminalTimeText(*newest))) {
        writeLog("Running request's known terminal transactions not read: " + file.path().string(),
                 HeaderConstants::LOG_ERROR);
        return std::nullopt;
    }
    return KnownTransactions{*newest, std::move(*read)};
}

} // namespace

RunningRequestFile::RunningRequestFile(const std::filesystem::path& exeDir, Files& files,
                                       const char* name)
    : path_(exeDir / name), files_(files) {}

void RunningRequestFile::store(const RunningRequest& request) const {
    // The whole record replaces the file in one step (see replaceOwnFile): a kill at any moment
    // leaves the record before (or none) or this one, never a mix, and nothing is written
    // through a link. A line end inside a value would add keys: CR, LF and NUL are dropped.
    std::string text = std::string("[") + section + "]\r\n";
    const auto add = [&text](const char* key, std::string value) {
        std::erase_if(value, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
        text += key;
        text += '=';
        text += value;
        text += "\r\n";
    };
    add("path", request.requestPath.string());
    add("created", std::to_string(request.identity.createdMs));
    add("digest", request.identity.digest);
    add("lock", request.lockPath.string());
    add("lockTime", request.lockTime);
    add("type", std::to_string(request.transType));
    add("amount", numberText(request.amount));
    if (request.sent) {
        add("sent", numberText(request.sent->value()));
    }
    add("document", request.document ? "1" : "0");
    add("answered", request.answered ? "1" : "0");
    add("handOver", request.handOverBegun ? "1" : "0");
    add("refund", request.refundBegun ? "1" : "0");
    add("owed", request.answerOwed ? "1" : "0");
    if (request.folder) {
        add("folderDevice", std::to_string(request.folder->device));
        add("folderInode", std::to_string(request.folder->inode));
    }
    if (request.known) {
        add("knownNewest", request.known->newestTime);
        add("knownIds", identitiesText(request.known->identities));
    }
    std::string error;
    if (!files_.replaceFile(path_, text, 0600, error)) {
        throw IniFileError(error);
    }
}

std::optional<std::string> RunningRequestFile::tryStore(const RunningRequest& request) const {
    try {
        store(request);
        return std::nullopt;
    } catch (const std::exception& error) {
        writeLog(std::string("Running request not stored: ") + error.what(),
                 HeaderConstants::LOG_ERROR);
        return error.what();
    }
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
        const std::optional<bool> refund = flagFrom(file.value(section, "refund"));
        const std::optional<bool> owed = flagFrom(file.value(section, "owed"));
        if (!document || !answered || !handOver || !refund || !owed) {
            writeLog("Running request file incomplete, ignored: " + path_.string(),
                     HeaderConstants::LOG_ERROR);
            return std::nullopt;
        }
        RunningRequest request{*path, {*created, *digest}, *lock,     *lockTime, *type,  *amount,
                               sent,  *document,           *answered, *handOver, *refund};
        request.known = knownFrom(file);
        request.answerOwed = *owed;
        // Both or neither: a record with one alone was not written by us, and counts as one that
        // does not know its folder.
        const auto device = numberFrom<std::uint64_t>(file.value(section, "folderDevice"));
        const auto inode = numberFrom<std::uint64_t>(file.value(section, "folderInode"));
        if (device && inode) {
            request.folder = FolderIdentity{*device, *inode};
        }
        return request;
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

bool cutOffRequestWaits(const std::filesystem::path& exeDir, Files& files) {
    if (RunningRequestFile(exeDir, files).load()) {
        return true;
    }
    const std::optional<RunningRequest> done =
        RunningRequestFile(exeDir, files, RunningRequestFile::doneFileName).load();
    return done && done->answerOwed;
}
