#include "exchange/RequestMemory.h"

#include "common/DebugLog.h"
#include "platform/IniFile.h"
#include "shared/Define.h"

#include <algorithm>
#include <exception>
#include <string>

namespace {

// The memory's sections: "request" (as an older memory of one request has it), "request2", ...
std::string sectionOf(std::size_t index) {
    return index == 0 ? std::string("request") : "request" + std::to_string(index + 1);
}

constexpr const char* memorySection = "memory";

// What the memory file beside the program holds.
struct StoredMemory {
    std::vector<RunningRequest> remembered;
    bool unknownOwed = false;
    bool damaged = false;
};

StoredMemory readMemory(Files& files, const std::filesystem::path& path) {
    StoredMemory stored;
    const FileInfo info = files.lstat(path);
    if (info.missing || (info.exists && !info.regular)) {
        return stored; // nothing, or nothing of ours (we write it as a regular file)
    }
    try {
        // Ours: never read through a link, and bounded.
        const IniFile file(path, IniFile::Access::OwnerOnly,
                           {.followLinks = false,
                            .maxBytes = RequestMemory::maxRemembered * RunningRequestFile::maxSize});
        for (std::size_t index = 0; index < RequestMemory::maxRemembered; ++index) {
            RecordFound found = runningRequestIn(file, sectionOf(index));
            if (found.damaged) {
                stored.damaged = true;
            }
            if (!found.record) {
                break;
            }
            stored.remembered.push_back(std::move(*found.record));
        }
        const std::optional<std::string> unknown = file.value(memorySection, "unknownOwed");
        if (unknown && *unknown != "0" && *unknown != "1") {
            stored.damaged = true;
        }
        stored.unknownOwed = unknown == "1";
        if (stored.remembered.empty() && !stored.unknownOwed) {
            stored.damaged = true; // there, and nothing of ours in it: cut short or foreign
        }
    } catch (const IniFileError& failure) {
        writeLog(std::string("Request memory not read: ") + failure.what(),
                 HeaderConstants::LOG_ERROR);
        stored.damaged = true;
    }
    return stored;
}

bool sameContent(const RequestIdentity& a, const RequestIdentity& b) {
    return a.digest == b.digest;
}

} // namespace

namespace {

// What is at the request path, looked at once for every remembered request.
struct PathSight {
    bool occupied = false;              // something is there
    std::optional<std::string> digest;  // ... and these are its bytes
    bool missing = false;               // nothing is there, for sure
    std::optional<FolderIdentity> folder;
};

PathSight lookAt(Files& files, const std::filesystem::path& path) {
    PathSight sight;
    sight.occupied = files.lstat(path).exists;
    if (sight.occupied) {
        try {
            sight.digest = requestIdentityOf(files, path.string()).digest;
        } catch (const std::exception&) {
            // It cannot be read: gone only when nothing is there.
        }
    }
    sight.missing = !sight.digest && files.stat(path).missing;
    sight.folder = folderOf(files, path);
    return sight;
}

RequestReach reachIn(const PathSight& sight, const RunningRequest& record,
                     const std::filesystem::path& path) {
    const bool itsPath = record.requestPath == path;
    if (sight.digest) {
        // Its bytes are the request, wherever they appear. Another file says something only in
        // the request's very folder, and only once it is complete (the poller's check).
        if (*sight.digest == record.identity.digest) {
            return RequestReach::Present;
        }
        if (!itsPath || (record.folder && sight.folder != record.folder)) {
            return RequestReach::OutOfReach;
        }
        return RequestReach::Replaced;
    }
    // A record of another request path (the setting changed since) cannot be looked at here; a
    // status that cannot be read (a share out of reach) says nothing of the request.
    if (!itsPath || !sight.missing) {
        return RequestReach::OutOfReach;
    }
    // Nothing at the path: gone from the very folder it was taken from, or that folder is not
    // there (yet). A record that does not know its folder takes the path's word for it.
    if (!record.folder) {
        return RequestReach::Gone;
    }
    return sight.folder == record.folder ? RequestReach::Gone : RequestReach::OutOfReach;
}

} // namespace

RequestReach requestReach(Files& files, const RunningRequest& record,
                          const std::filesystem::path& path) {
    return reachIn(lookAt(files, path), record, path);
}

RequestMemory::RequestMemory(const std::filesystem::path& exeDir, Files& files)
    : exeDir_(exeDir), files_(files) {}

RunningRequestFile RequestMemory::file() const {
    return RunningRequestFile(exeDir_, files_, RunningRequestFile::doneFileName);
}

bool RequestMemory::cutOffRequestWaits(const std::filesystem::path& exeDir, Files& files) {
    const RecordFound running = RunningRequestFile(exeDir, files).read();
    if (running.record || running.damaged) {
        return true;
    }
    const StoredMemory stored =
        readMemory(files, RunningRequestFile(exeDir, files, RunningRequestFile::doneFileName).path());
    return stored.damaged || stored.unknownOwed ||
           std::any_of(stored.remembered.begin(), stored.remembered.end(),
                       [](const RunningRequest& record) {
                           return record.answerOwed && !record.silent;
                       });
}

std::optional<DamagedRecord> RequestMemory::recall() {
    const RunningRequestFile stored = file();
    StoredMemory memory = readMemory(files_, stored.path());
    remembered_ = std::move(memory.remembered);
    unknownOwed_ = memory.unknownOwed;
    std::optional<DamagedRecord> damaged;
    if (memory.damaged) {
        // What was read whole is still known; the rest may have owed an answer. Kept for this run
        // alone while the damaged file could not be moved aside: never written over.
        damaged = DamagedRecord{stored.path(), stored.keepAside()};
        unknownOwed_ = true;
        damagedInPlace_ = !damaged->keptAs;
        save();
    }
    for (const RunningRequest& record : remembered_) {
        if (record.answerOwed) {
            writeLog("Request cut off by a kill and not answered yet, answered once it appears: " +
                         record.requestPath.string(),
                     HeaderConstants::LOG_INFO);
        } else {
            // Taken over and run by an earlier start: an unchanged request there is neither run
            // nor tried to be deleted again.
            done_ = record.identity;
            givenUp_ = record.identity;
            writeLog("Request run by an earlier start and not deleted, not run again: " +
                         record.requestPath.string(),
                     HeaderConstants::LOG_INFO);
        }
    }
    return damaged;
}

RequestStanding RequestMemory::standing(const RequestIdentity& identity) const {
    if (owedWith(identity)) {
        return RequestStanding::Owed;
    }
    const bool kept = std::any_of(remembered_.begin(), remembered_.end(),
                                  [&](const RunningRequest& record) {
                                      return !record.answerOwed && record.identity == identity;
                                  });
    if (identity == done_ || kept) {
        return RequestStanding::Done; // its answer was given: never answered again
    }
    return unknownOwed_ ? RequestStanding::Owed : RequestStanding::New;
}

bool RequestMemory::owesAny() const {
    return std::any_of(remembered_.begin(), remembered_.end(),
                       [](const RunningRequest& record) { return record.answerOwed; });
}

std::optional<RequestMemory::Due> RequestMemory::due(const std::filesystem::path& path) const {
    if (!owesAny()) {
        return std::nullopt;
    }
    const PathSight sight = lookAt(files_, path);
    for (const RunningRequest& record : remembered_) {
        if (!record.answerOwed) {
            continue;
        }
        const RequestReach reach = reachIn(sight, record, path);
        if (reach == RequestReach::Present || reach == RequestReach::Gone) {
            return Due{record, reach};
        }
    }
    return std::nullopt;
}

std::optional<RunningRequest> RequestMemory::owedWith(const RequestIdentity& identity) const {
    const auto owed = std::find_if(remembered_.begin(), remembered_.end(),
                                   [&](const RunningRequest& record) {
                                       return record.answerOwed &&
                                              sameContent(record.identity, identity);
                                   });
    return owed == remembered_.end() ? std::nullopt : std::optional(*owed);
}

std::optional<RunningRequest> RequestMemory::replacedBy(const std::filesystem::path& path) const {
    if (!owesAny()) {
        return std::nullopt;
    }
    const PathSight sight = lookAt(files_, path);
    for (const RunningRequest& record : remembered_) {
        if (record.answerOwed && reachIn(sight, record, path) == RequestReach::Replaced) {
            return record;
        }
    }
    return std::nullopt;
}

bool RequestMemory::remindsAtStart() const {
    return std::any_of(remembered_.begin(), remembered_.end(), [](const RunningRequest& record) {
        return record.answerOwed && !record.silent;
    });
}

void RequestMemory::taken(const RequestIdentity& identity, const std::filesystem::path& path) {
    done_ = identity;
    // A done request is gone once another one was taken from its very folder; from another
    // folder at that path it may still come back.
    if (remembered_.empty()) {
        return;
    }
    const std::optional<FolderIdentity> folder = folderOf(files_, path);
    const std::size_t before = remembered_.size();
    std::erase_if(remembered_, [&](const RunningRequest& record) {
        return !record.answerOwed && record.requestPath == path &&
               (!record.folder || record.folder == folder);
    });
    bool changed = remembered_.size() != before;
    // The register had its answers since: the operator is no longer reminded at each start.
    for (RunningRequest& record : remembered_) {
        if (record.answerOwed && !record.silent) {
            record.silent = true;
            changed = true;
        }
    }
    if (changed) {
        save();
    }
}

void RequestMemory::cutOff(const RequestIdentity& identity) {
    // A kill while the owed answer of this very request was given left both records: the
    // running one tells how far that went.
    std::erase_if(remembered_, [&](const RunningRequest& record) {
        return record.answerOwed && sameContent(record.identity, identity);
    });
    done_ = identity;
}

bool RequestMemory::owe(const RunningRequest& record) {
    std::erase_if(remembered_, [&](const RunningRequest& kept) {
        return sameContent(kept.identity, record.identity);
    });
    RunningRequest owed = record;
    owed.answerOwed = true;
    owed.silent = false;
    remembered_.push_back(owed);
    done_ = record.identity;
    bound();
    return save();
}

bool RequestMemory::oweUnknown() {
    unknownOwed_ = true;
    return save();
}

void RequestMemory::settle(const RunningRequest& record,
                           const std::optional<RequestIdentity>& present) {
    std::erase_if(remembered_, [&](const RunningRequest& kept) {
        return kept.answerOwed && sameContent(kept.identity, record.identity);
    });
    if (present) {
        done_ = *present;
    }
    save();
}

void RequestMemory::keepDone(RunningRequest record) {
    std::erase_if(remembered_, [&](const RunningRequest& kept) {
        return !kept.answerOwed && kept.identity == record.identity;
    });
    record.answerOwed = false;
    record.silent = false;
    remembered_.push_back(std::move(record));
    bound();
    save();
}

void RequestMemory::keepIfStays(const RunningRequest& record, const RequestIdentity& answered,
                                const std::filesystem::path& path) {
    bool stays = true;
    if (files_.lstat(path).exists) {
        try {
            stays = requestIdentityOf(files_, path.string()) == answered;
        } catch (const std::exception&) {
            // It cannot be read: it may still be the one.
        }
    } else {
        stays = !files_.stat(path).missing; // cannot be looked at: it may be there
    }
    if (!stays) {
        return;
    }
    RunningRequest kept = record;
    kept.requestPath = path;
    kept.identity = answered;
    kept.folder = folderOf(files_, path);
    keepDone(kept);
}

void RequestMemory::settleUnknown(const RequestIdentity& present) {
    unknownOwed_ = false;
    done_ = present;
    save();
}

void RequestMemory::giveUpDeletion(const std::filesystem::path& path) {
    givenUp_ = done_;
    RunningRequest record;
    record.requestPath = std::filesystem::absolute(path);
    record.identity = done_;
    record.folder = folderOf(files_, path);
    keepDone(record);
}

void RequestMemory::forgetGone(const std::filesystem::path& path) {
    if (std::all_of(remembered_.begin(), remembered_.end(),
                    [](const RunningRequest& record) { return record.answerOwed; })) {
        return;
    }
    const PathSight sight = lookAt(files_, path);
    const std::size_t before = remembered_.size();
    std::erase_if(remembered_, [&](const RunningRequest& record) {
        return !record.answerOwed && reachIn(sight, record, path) == RequestReach::Gone;
    });
    if (remembered_.size() != before) {
        save();
    }
}

void RequestMemory::bound() {
    const auto dropFirst = [this](auto&& which) {
        const auto at = std::find_if(remembered_.begin(), remembered_.end(), which);
        if (at == remembered_.end()) {
            return false;
        }
        writeLog("Remembered request forgotten, the memory is full: " + at->requestPath.string(),
                 HeaderConstants::LOG_ERROR);
        remembered_.erase(at);
        return true;
    };
    while (remembered_.size() > maxRemembered) {
        if (!dropFirst([](const RunningRequest& record) { return !record.answerOwed; }) &&
            !dropFirst([](const RunningRequest& record) { return record.silent; })) {
            remembered_.erase(remembered_.begin());
        }
    }
}

bool RequestMemory::save() {
    if (damagedInPlace_) {
        writeLog("Request memory kept for this run alone: its damaged file stays for support",
                 HeaderConstants::LOG_ERROR);
        return false;
    }
    const RunningRequestFile stored = file();
    if (remembered_.empty() && !unknownOwed_) {
        stored.remove();
        return true;
    }
    std::string text;
    for (std::size_t index = 0; index < remembered_.size(); ++index) {
        text += runningRequestText(sectionOf(index), remembered_[index]);
    }
    if (unknownOwed_) {
        text += std::string("[") + memorySection + "]\r\nunknownOwed=1\r\n";
    }
    std::string error;
    if (files_.replaceFile(stored.path(), text, 0600, error)) {
        return true;
    }
    writeLog("Request memory not kept beyond this run: " + error, HeaderConstants::LOG_ERROR);
    return false;
}
