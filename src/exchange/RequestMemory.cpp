#include "exchange/RequestMemory.h"

#include "common/DebugLog.h"
#include "shared/Define.h"

#include <exception>
#include <utility>

RequestReach requestReach(Files& files, const RunningRequest& record,
                          const std::filesystem::path& path) {
    if (record.requestPath != path) {
        writeLog("Remembered request's record names another request file than " + path.string() +
                     ": " + record.requestPath.string(),
                 HeaderConstants::LOG_ERROR);
        return RequestReach::Gone;
    }
    try {
        if (files.lstat(path).exists) {
            // Another file there is another request: the remembered one is gone.
            return requestIdentityOf(files, path.string()) == record.identity
                       ? RequestReach::Present
                       : RequestReach::Gone;
        }
    } catch (const std::exception&) {
        // It cannot be read: gone only when nothing is there.
    }
    // A status that cannot be read (a share out of reach) says nothing of the request.
    if (!files.stat(path).missing) {
        return RequestReach::OutOfReach;
    }
    // Nothing at the path: gone from the very folder it was taken from, or that folder is not
    // there (yet). A record that does not know its folder takes the path's word for it.
    if (!record.folder) {
        return RequestReach::Gone;
    }
    return folderOf(files, path) == record.folder ? RequestReach::Gone : RequestReach::OutOfReach;
}

RequestMemory::RequestMemory(const std::filesystem::path& exeDir, Files& files)
    : exeDir_(exeDir), files_(files) {}

RunningRequestFile RequestMemory::file() const {
    return RunningRequestFile(exeDir_, files_, RunningRequestFile::doneFileName);
}

void RequestMemory::recall(const std::filesystem::path& path) {
    const RunningRequestFile stored = file();
    const std::optional<RunningRequest> record = stored.load();
    if (!record || (record->requestPath != path && !record->answerOwed)) {
        stored.remove(); // none, unreadable, or of another request path (the setting changed)
        return;
    }
    kept_ = record;
    if (record->answerOwed) {
        // Recorded under another request path, it is found gone at once, as a running record of
        // another path is: the operator was promised the register's answer and learns what the
        // terminal reports instead.
        owed_ = record;
        if (record->requestPath == path) {
            done_ = record->identity;
            writeLog("Request cut off by a kill and not answered yet, answered once it is back: " +
                         path.string(),
                     HeaderConstants::LOG_INFO);
        }
        return;
    }
    // Taken over and run by an earlier start: an unchanged request there is neither run nor
    // tried to be deleted again.
    done_ = record->identity;
    givenUp_ = record->identity;
    writeLog("Request run by an earlier start and not deleted, not run again: " + path.string(),
             HeaderConstants::LOG_INFO);
}

RequestStanding RequestMemory::standing(const RequestIdentity& identity) const {
    if (owed_ && identity == owed_->identity) {
        return RequestStanding::Owed;
    }
    return identity == done_ ? RequestStanding::Done : RequestStanding::New;
}

void RequestMemory::taken(const RequestIdentity& identity) {
    done_ = identity;
    forget();
}

void RequestMemory::cutOff(const RequestIdentity& identity) {
    // A kill while the owed answer of this very request was given left both records: the
    // running one tells how far that went.
    if (owed_ && owed_->identity == identity) {
        owed_.reset();
    }
    done_ = identity;
}

bool RequestMemory::owe(const RunningRequest& record) {
    owed_ = record;
    owed_->answerOwed = true;
    done_ = record.identity;
    return keep(*owed_);
}

RunningRequest RequestMemory::settleOwed() {
    RunningRequest record = *std::exchange(owed_, std::nullopt);
    record.answerOwed = false;
    return record;
}

bool RequestMemory::keepDone(RunningRequest record) {
    record.answerOwed = false;
    return keep(record);
}

void RequestMemory::deletionGivenUp(const std::filesystem::path& path) {
    givenUp_ = done_;
    RunningRequest record;
    record.requestPath = std::filesystem::absolute(path);
    record.identity = done_;
    record.folder = folderOf(files_, path);
    keep(record);
}

void RequestMemory::forget() {
    if (!kept_) {
        return;
    }
    kept_.reset();
    file().remove();
}

void RequestMemory::forgetIfGone(const std::filesystem::path& path) {
    if (kept_ && !kept_->answerOwed &&
        requestReach(files_, *kept_, std::filesystem::absolute(path)) == RequestReach::Gone) {
        forget();
    }
}

bool RequestMemory::keep(const RunningRequest& record) {
    try {
        file().store(record);
        kept_ = record;
        return true;
    } catch (const std::exception& error) {
        writeLog(std::string("Request that was run not remembered beyond this run: ") +
                     error.what(),
                 HeaderConstants::LOG_ERROR);
        return false;
    }
}
