/*
 * Carries out the file exchange's operations with POSIX calls. Files are opened through
 * openOwnFile, while removals and moves first look at the name itself, so that a link is not taken
 * for the file it points at. A file from openHeld is probed and read through its one descriptor,
 * so renaming the path in between does not switch files. Most failures come back as a return value
 * with a text built from errno.
 */
#include "platform/Files.h"

#include "platform/OwnFile.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The error number is passed in because the string work here may itself change errno.
std::string errnoText(const char* what, const std::filesystem::path& path, int err) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(err);
}

std::int64_t toMs(const struct statx_timestamp& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

FileInfo statxInfo(const std::filesystem::path& path, bool followLinks, bool birthTime) {
    FileInfo info;
    struct statx sx {};
    const int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::statx(AT_FDCWD, path.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
        info.missing = errno == ENOENT || errno == ENOTDIR;
        return info;
    }
    info.exists = true;
    info.regular = S_ISREG(sx.stx_mode);
    info.size = static_cast<std::int64_t>(sx.stx_size);
    info.modifiedNs =
        static_cast<std::int64_t>(sx.stx_mtime.tv_sec) * 1000000000 + sx.stx_mtime.tv_nsec;
    // The status-change time also moves on a chmod, chown, link or rename of the same file:
    // without a birth time, the last change of the bytes is what tells one written file from
    // another.
    info.createdMs =
        birthTime && (sx.stx_mask & STATX_BTIME) != 0 ? toMs(sx.stx_btime) : toMs(sx.stx_mtime);
    // Major number in the upper 32 bits, minor in the lower: 8:1 becomes 0x800000001. Together
    // with the inode it identifies a file whatever its name.
    info.device = (static_cast<std::uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    info.inode = sx.stx_ino;
    return info;
}

// A lease holder is sent SIGIO when another process opens the file; its default action would
// end the program during the moment our probe holds the lease.
void ignoreLeaseSignal() {
    // The static initialiser runs once, however often the probe is used; the setting holds for the
    // whole process.
    static const bool done = [] {
        std::signal(SIGIO, SIG_IGN);
        return true;
    }();
    (void)done;
}

WriterState probe(int fd) {
    ignoreLeaseSignal();
    // The kernel grants a write lease only while nobody else has the file open, so success is
    // itself the answer, valid for that moment. It is given back at once because another process's
    // open would have to wait for it.
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return WriterState::Idle;
    }
    return errno == EAGAIN ? WriterState::StillOpen : WriterState::Unknown;
}

bool copyInto(int from, int to) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n == 0) {
            return true;
        }
        if (n < 0) {
            if (errno == EINTR) {
                // The signal came before any byte was read, so repeating the read loses nothing.
                continue;
            }
            return false;
        }
        // A read may return fewer bytes than the buffer holds; only those n are passed on.
        if (!writeAllTo(to, std::string_view(buffer, static_cast<std::size_t>(n)))) {
            return false;
        }
    }
}

} // namespace

FileInfo PosixFiles::stat(const std::filesystem::path& path) {
    return statxInfo(path, true, birthTime_);
}

FileInfo PosixFiles::lstat(const std::filesystem::path& path) {
    return statxInfo(path, false, birthTime_);
}

HeldFile PosixFiles::openHeld(const std::filesystem::path& path, std::string& error) {
    // The request path may be a link the shop set up; what it names must be a regular file.
    FileDescriptor opened = openOwnFile(path, OpenFor::Reading, error, 0, AtLink::Follow);
    if (!opened.isOpen()) {
        return HeldFile();
    }
    // release() hands the descriptor over, so it has one owner and is closed once.
    HeldFile file(opened.release());
    // LOCK_NB makes a lock held elsewhere fail at once instead of stalling the caller. The lock is
    // advisory: it keeps out only programs that also use flock.
    if (::flock(file.fd(), LOCK_EX | LOCK_NB) != 0) {
        error = errnoText("cannot lock", path, errno);
        return HeldFile();
    }
    return file;
}

WriterState PosixFiles::writerState(const HeldFile& file) {
    if (!leaseProbe_ || !file.isOpen()) {
        return WriterState::Unknown;
    }
    return probe(file.fd());
}

WriterState PosixFiles::writerState(const std::filesystem::path& path) {
    if (!leaseProbe_) {
        return WriterState::Unknown;
    }
    std::string error;
    // This is a second open of the file: a caller that already holds it open would get StillOpen
    // here and should probe its HeldFile instead.
    const FileDescriptor file = openOwnFile(path, OpenFor::Reading, error);
    return file.isOpen() ? probe(file.get()) : WriterState::Unknown;
}

BoundedRead PosixFiles::readAll(const HeldFile& file, std::string& bytes, std::size_t maxBytes) {
    if (!file.isOpen()) {
        bytes.clear();
        // No system call has failed here, so errno is set by hand for a caller that reports it.
        errno = EBADF;
        return BoundedRead::Failed;
    }
    return readBounded(file.fd(), bytes, maxBytes);
}

bool PosixFiles::removeRegular(const std::filesystem::path& path, std::string& error) {
    const FileInfo info = lstat(path);
    if (!info.exists) {
        return true;
    }
    if (!info.regular) {
        error = "not a regular file, left alone: " + path.string();
        return false;
    }
    // ENOENT means somebody removed the file after the lstat, which is the result wanted anyway.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = errnoText("cannot remove", path, errno);
        return false;
    }
    return true;
}

bool PosixFiles::removePlanted(const std::filesystem::path& path, std::string& error) {
    // FileInfo only tells regular from not regular; the raw mode is needed to tell a folder from a
    // link, socket or device.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
        return true;
    }
    // unlink never follows a link: the target stays as it is.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = errnoText("cannot remove", path, errno);
        return false;
    }
    return true;
}

bool PosixFiles::moveRegular(const std::filesystem::path& source,
                             const std::filesystem::path& target, std::string& error) {
    const FileInfo info = lstat(source);
    if (!info.exists) {
        error = "missing: " + source.string();
        return false;
    }
    if (!info.regular) {
        error = "not a regular file, left alone: " + source.string();
        return false;
    }
    if (!forceCopyMove_) {
        if (::rename(source.c_str(), target.c_str()) == 0) {
            return true;
        }
        // Copying helps only across file systems; another error is reported with the source still
        // in place.
        if (errno != EXDEV) {
            error = errnoText("cannot move", source, errno);
            return false;
        }
    }
    // Another file system: a complete copy appears under the target name in one step. The
    // source is opened as what it was seen to be (a regular file), and so is the temporary file.
    FileDescriptor from = openOwnFile(source, OpenFor::Reading, error);
    if (!from.isOpen()) {
        return false;
    }
    // The temporary file stands beside the target, so the last rename stays in one file system:
    // out/a.txt is built as out/a.txt.lumira-tmp.
    std::filesystem::path temp = target;
    temp += ".lumira-tmp";
    FileDescriptor to = openOwnFile(temp, OpenFor::Writing, error);
    if (!to.isOpen()) {
        return false;
    }
    // The bytes must reach the disk before the rename, or a power cut could leave the target name
    // on an incomplete file. A failed copy skips the fsync and keeps its errno.
    const bool copied = copyInto(from.get(), to.get()) && ::fsync(to.get()) == 0;
    // Saved now because the two closes below may overwrite errno.
    const int copyErr = errno;
    from.close();
    // Some file systems, network shares above all, report a failed write only at close, so this
    // result counts as well.
    const bool closed = to.close();
    if (!copied || !closed) {
        error = errnoText("cannot copy to", temp, copied ? errno : copyErr);
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        error = errnoText("cannot move", temp, errno);
        ::unlink(temp.c_str());
        return false;
    }
    // The source goes last, so a failure at an earlier step still leaves it whole. If removing it
    // fails, the result is false although the target is already in place, and both files exist.
    if (::unlink(source.c_str()) != 0 && errno != ENOENT) {
        error = errnoText("copied, but cannot remove", source, errno);
        return false;
    }
    return true;
}

namespace {

// The purpose decides whether old contents are emptied or extended. Nothing is undone on failure,
// so part of the bytes may remain, and nothing is synced: durability takes a syncFile call
// afterwards.
bool writeOpened(const std::filesystem::path& path, OpenFor purpose, const std::string& bytes,
                 std::string& error) {
    FileDescriptor file = openOwnFile(path, purpose, error);
    if (!file.isOpen()) {
        return false;
    }
    const bool written = writeAllTo(file.get(), bytes);
    const int writeErr = errno;
    const bool closed = file.close();
    if (!written || !closed) {
        error = errnoText("cannot write", path, written ? errno : writeErr);
        return false;
    }
    return true;
}

} // namespace

// The old contents go before the new ones are complete; where a reader must not see that, use
// replaceFile.
bool PosixFiles::writeFile(const std::filesystem::path& path, const std::string& bytes,
                           std::string& error) {
    return writeOpened(path, OpenFor::Writing, bytes, error);
}

bool PosixFiles::appendFile(const std::filesystem::path& path, const std::string& bytes,
                            std::string& error) {
    return writeOpened(path, OpenFor::Appending, bytes, error);
}

bool PosixFiles::syncFile(const std::filesystem::path& path, std::string& error) {
    return syncOwnFile(path, error);
}

bool PosixFiles::replaceFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                             std::string& error, Replacing how) {
    return replaceOwnFile(path, bytes, mode, error, how);
}

bool PosixFiles::writable(const std::filesystem::path& path) {
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) {
        return true;
    }
    // Only a file that does not exist yet leads on to the folder check; another error is a no.
    if (errno != ENOENT) {
        return false;
    }
    // A bare name such as a.txt has no parent path and is checked against the working directory.
    // Creating a file needs both write and search permission on the folder.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Built on the first call and shared from then on. Callers get the Files interface, which does not
// offer the test switches, so the defaults hold.
Files& systemFiles() {
    static PosixFiles files;
    return files;
}
