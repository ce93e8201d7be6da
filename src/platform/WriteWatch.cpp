#include "platform/WriteWatch.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t watchedEvents =
    IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM;

} // namespace

bool isNetworkFileSystem(long type) {
    switch (static_cast<unsigned long>(type)) {
    case 0x6969UL:     // NFS
    case 0x517BUL:     // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x65735546UL: // FUSE (sshfs and friends)
    case 0x01021997UL: // 9P
    case 0x00C36400UL: // Ceph
    case 0x5346414FUL: // AFS
    case 0x6B414653UL: // kAFS
    case 0x564C:       // NCP
        return true;
    default:
        return false;
    }
}

InotifyWriteWatch::~InotifyWriteWatch() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool InotifyWriteWatch::watchesWhatThePathNames() const {
    struct stat named {};
    return ::stat(folder_.c_str(), &named) == 0 &&
           static_cast<std::uint64_t>(named.st_dev) == device_ &&
           static_cast<std::uint64_t>(named.st_ino) == inode_;
}

void InotifyWriteWatch::watchFolder(const std::filesystem::path& folder) {
    if (folderChosen_ && folder == folder_ && wd_ >= 0) {
        if (watchesWhatThePathNames()) {
            return;
        }
        // Moved away, deleted or replaced (a link re-pointed included): its writers are no
        // longer the request's, and what the path names now is watched instead.
        ::inotify_rm_watch(fd_, wd_);
        wd_ = -1;
    }
    if (!folderChosen_ || folder != folder_) {
        if (wd_ >= 0) {
            ::inotify_rm_watch(fd_, wd_);
            wd_ = -1;
        }
        folder_ = folder;
        folderChosen_ = true;
    }
    // Whatever happened while there was no watch is unknown.
    files_.clear();
    if (fd_ < 0) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) {
            reason_ = std::string("inotify is not available: ") + std::strerror(errno);
            return;
        }
    }
    struct statfs fsInfo {};
    if (::statfs(folder_.c_str(), &fsInfo) == 0 && isNetworkFileSystem(fsInfo.f_type)) {
        reason_ = "the folder is on a network file system";
        return;
    }
    // Which folder the path names is taken before the watch starts: a folder replaced in
    // between then differs at the next look, and the watch moves on to it.
    struct stat named {};
    if (::stat(folder_.c_str(), &named) != 0) {
        reason_ = std::string("the folder cannot be watched: ") + std::strerror(errno);
        return;
    }
    device_ = static_cast<std::uint64_t>(named.st_dev);
    inode_ = static_cast<std::uint64_t>(named.st_ino);
    wd_ = ::inotify_add_watch(fd_, folder_.c_str(), watchedEvents | IN_ONLYDIR);
    reason_ = wd_ < 0 ? std::string("the folder cannot be watched: ") + std::strerror(errno) : "";
}

void InotifyWriteWatch::drain() {
    alignas(inotify_event) std::array<char, 16 * 1024> buffer;
    for (;;) {
        const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
        if (got <= 0) {
            return; // EAGAIN: nothing more for now
        }
        for (ssize_t at = 0; at < got;) {
            inotify_event event;
            std::memcpy(&event, buffer.data() + at, sizeof event);
            const char* name = buffer.data() + at + sizeof event;
            at += static_cast<ssize_t>(sizeof event + event.len);
            if ((event.mask & IN_Q_OVERFLOW) != 0) {
                files_.clear(); // events were lost: nothing known any more
                continue;
            }
            if (event.wd != wd_) {
                continue; // an earlier folder's
            }
            if ((event.mask & IN_IGNORED) != 0) {
                // The folder was deleted (or its file system unmounted): watched again, as the
                // path names it now, on the next call.
                wd_ = -1;
                continue;
            }
            if (event.len == 0) {
                continue;
            }
            const std::string file(name);
            if ((event.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM)) != 0) {
                // A new name (a creation, or a link to a file written elsewhere) tells nothing
                // of its writer yet; a vanished name is forgotten.
                files_.erase(file);
            } else if ((event.mask & IN_MODIFY) != 0) {
                files_[file] = WriteState::Writing;
            } else if ((event.mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0) {
                files_[file] = WriteState::Finished;
            }
        }
    }
}

WriteState InotifyWriteWatch::state(const std::filesystem::path& file) {
    const std::filesystem::path folder =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    if (fd_ >= 0) {
        drain();
    }
    watchFolder(folder);
    if (wd_ < 0) {
        return WriteState::Unknown;
    }
    drain();
    const auto known = files_.find(file.filename().string());
    return known == files_.end() ? WriteState::Unknown : known->second;
}
