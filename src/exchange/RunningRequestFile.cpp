#include "exchange/RunningRequestFile.h"

#include "common/Conversions.h"
#include "common/DebugLog.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "shared/Define.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <system_error>

namespace {

constexpr const char* recordSection = "request";

// Every key a record may hold: a section with one of them holds a record.
constexpr const char* recordKeys[] = {"path",     "created",   "digest",       "lock",
                                      "lockTime", "type",      "amount",       "sent",
                                      "document", "answered",  "handOver",     "refund",
                                      "owed",     "silent",    "folderDevice", "folderInode",
                                      "knownNewest", "knownIds"};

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
std::optional<KnownTransactions> knownFrom(const IniFile& file, std::string_view section) {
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

std::string runningRequestText(std::string_view section, const RunningRequest& request) {
    std::string text = "[" + std::string(section) + "]\r\n";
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
    add("silent", request.silent ? "1" : "0");
    if (request.folder) {
        add("folderDevice", std::to_string(request.folder->device));
        add("folderInode", std::to_string(request.folder->inode));
    }
    if (request.known) {
        add("knownNewest", request.known->newestTime);
        add("knownIds", identitiesText(request.known->identities));
    }
    return text;
}

RecordFound runningRequestIn(const IniFile& file, std::string_view section) {
    const bool any = std::any_of(std::begin(recordKeys), std::end(recordKeys),
                                 [&](const char* key) { return file.hasKey(section, key); });
    if (!any) {
        return {};
    }
    const RecordFound damaged{std::nullopt, true};
    const auto path = file.value(section, "path");
    const auto created = numberFrom<std::int64_t>(file.value(section, "created"));
    const auto digest = file.value(section, "digest");
    const auto lock = file.value(section, "lock");
    const auto lockTime = file.value(section, "lockTime");
    const auto type = numberFrom<int>(file.value(section, "type"));
    const auto amount = numberFrom<double>(file.value(section, "amount"));
    if (!path || path->empty() || !created || !digest || digest->size() != 64 || !lock ||
        !lockTime || !type || !amount) {
        return damaged;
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
    const std::optional<bool> silent = flagFrom(file.value(section, "silent"));
    if (!document || !answered || !handOver || !refund || !owed || !silent) {
        return damaged;
    }
    RunningRequest request{*path, {*created, *digest}, *lock,     *lockTime, *type,  *amount,
                           sent,  *document,           *answered, *handOver, *refund};
    request.known = knownFrom(file, section);
    request.answerOwed = *owed;
    request.silent = *silent;
    // Both or neither: a record with one alone was not written by us, and counts as one that
    // does not know its folder.
    const auto device = numberFrom<std::uint64_t>(file.value(section, "folderDevice"));
    const auto inode = numberFrom<std::uint64_t>(file.value(section, "folderInode"));
    if (device && inode) {
        request.folder = FolderIdentity{*device, *inode};
    }
    return {request, false};
}

RunningRequestFile::RunningRequestFile(const std::filesystem::path& exeDir, Files& files,
                                       const char* name)
    : path_(exeDir / name), files_(files) {}

void RunningRequestFile::store(const RunningRequest& request) const {
    // The whole record replaces the file in one step (see replaceOwnFile): a kill at any moment
    // leaves the record before (or none) or this one, never a mix, and nothing is written
    // through a link.
    const std::string text = runningRequestText(recordSection, request);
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

RecordFound RunningRequestFile::read() const {
    const FileInfo info = files_.lstat(path_);
    if (info.missing) {
        return {};
    }
    if (info.exists && !info.regular) {
        // We write records as regular files only: a link, FIFO, device or folder planted here
        // is none of ours (never followed or waited on), and no record.
        writeLog("Running request file not read: " + path_.string() +
                     " is no file of ours, ignored",
                 HeaderConstants::LOG_ERROR);
        return {};
    }
    try {
        // Our own record: never read through a link, and a few hundred bytes long. Anything at
        // the path longer than the bound was not written by us.
        const IniFile file(path_, IniFile::Access::OwnerOnly,
                           {.followLinks = false, .maxBytes = maxSize});
        RecordFound found = runningRequestIn(file, recordSection);
        if (!found.record) {
            found.damaged = true; // nothing of a record in it: an empty or foreign file
        }
        if (found.damaged) {
            writeLog("Running request file damaged: " + path_.string(),
                     HeaderConstants::LOG_ERROR);
        }
        return found;
    } catch (const IniFileError& failure) {
        writeLog(std::string("Running request file not read: ") + failure.what(),
                 HeaderConstants::LOG_ERROR);
        return {std::nullopt, true};
    }
}

std::optional<std::filesystem::path> RunningRequestFile::keepAside() const {
    // A name of its own each time: an earlier damaged file is support's too.
    const std::string stamp = logTimestamp(DateTime::currentLocal());
    std::string compact;
    std::copy_if(stamp.begin(), stamp.end(), std::back_inserter(compact),
                 [](char c) { return c >= '0' && c <= '9'; });
    for (int copy = 0; copy < 100; ++copy) {
        std::filesystem::path aside = path_;
        aside += ".damaged-" + compact + (copy == 0 ? "" : "-" + std::to_string(copy));
        if (!files_.lstat(aside).missing) {
            continue;
        }
        std::error_code error;
        std::filesystem::rename(path_, aside, error);
        if (error) {
            writeLog("Damaged record not moved aside: " + path_.string() + " (" +
                         error.message() + ")",
                     HeaderConstants::LOG_ERROR);
            return std::nullopt;
        }
        writeLog("Damaged record kept as " + aside.string(), HeaderConstants::LOG_ERROR);
        return aside;
    }
    writeLog("Damaged record not moved aside: " + path_.string(), HeaderConstants::LOG_ERROR);
    return std::nullopt;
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
