#include "platform/OwnFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool FileDescriptor::close() noexcept {
    if (fd_ < 0) {
        return true;
    }
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
}

namespace {

std::string errnoText(const char* what, const std::filesystem::path& path, int err) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(err);
}

// The flags that open the file once it is known to be a regular one. O_NOCTTY: should a
// terminal device be swapped in all the same, it never becomes the program's terminal.
int reopenFlags(OpenFor purpose) {
    const int flags = O_CLOEXEC | O_NOCTTY;
    switch (purpose) {
    case OpenFor::Reading:
        return flags | O_RDONLY;
    case OpenFor::Writing:
        return flags | O_WRONLY | O_TRUNC;
    case OpenFor::Appending:
        return flags | O_WRONLY | O_APPEND;
    }
    return flags | O_RDONLY;
}

FileDescriptor failed(FileDescriptor file, std::string& error, std::string text, int err) {
    error = std::move(text);
    file.close();
    errno = err;
    return file;
}

} // namespace

FileDescriptor openOwnFile(const std::filesystem::path& path, OpenFor purpose, std::string& error,
                           mode_t mode, AtLink links) {
    const int noFollow = links == AtLink::Refuse ? O_NOFOLLOW : 0;
    const char* failing = purpose == OpenFor::Reading ? "cannot open" : "cannot create";
    // A missing file is created exclusively, as a fresh regular file. Should something appear at
    // the path in between, it is looked at as below (a few times: with links followed, a link to
    // nothing is never created through and stays in the way).
    for (int attempt = 0;; ++attempt) {
        // O_PATH opens nothing for reading or writing: it never waits (a FIFO's partner, a
        // lease), never touches a device, and with O_NOFOLLOW gives the link itself. It only
        // names the file, so that what is opened below is the very file looked at here.
        FileDescriptor named(::open(path.c_str(), O_PATH | O_CLOEXEC | noFollow));
        if (!named.isOpen()) {
            const int err = errno;
            if (err != ENOENT || purpose == OpenFor::Reading || attempt == 3) {
                return failed(std::move(named), error, errnoText(failing, path, err), err);
            }
            FileDescriptor created(
                ::open(path.c_str(), reopenFlags(purpose) | O_CREAT | O_EXCL | O_NOFOLLOW, mode));
            if (created.isOpen()) {
                return created;
            }
            const int createErr = errno;
            if (createErr != EEXIST) {
                return failed(std::move(created), error, errnoText(failing, path, createErr),
                              createErr);
            }
            continue; // somebody else was first: look at what is there now
        }
        struct stat st {};
        if (::fstat(named.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            return failed(std::move(named), error, "not a regular file: " + path.string(), EINVAL);
        }
        // The regular file looked at, opened through its descriptor: a file swapped in at the
        // path since is not the one opened. This open waits as any open of a regular file does
        // (a lease another process holds is broken first), and only a writer empties the file.
        const std::string self = "/proc/self/fd/" + std::to_string(named.get());
        FileDescriptor file(::open(self.c_str(), reopenFlags(purpose)));
        if (!file.isOpen()) {
            const int err = errno;
            return failed(std::move(file), error, errnoText(failing, path, err), err);
        }
        return file;
    }
}

BoundedRead readBounded(int fd, std::string& bytes, std::size_t maxBytes) {
    bytes.clear();
    // Whole chunks only, at offsets that are multiples of the chunk: a file of the kernel's may
    // refuse a read of any other length (/proc/self/pagemap takes multiples of 8 bytes). So at
    // most one chunk past the bound is read.
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()));
        if (n == 0) {
            return BoundedRead::Read;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int err = errno;
            bytes.clear();
            errno = err;
            return BoundedRead::Failed;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (maxBytes > 0 && bytes.size() > maxBytes) {
            bytes.clear();
            bytes.shrink_to_fit();
            return BoundedRead::TooLarge;
        }
    }
}

OwnFileRead readOwnFile(const std::filesystem::path& path, std::string& bytes, std::string& error,
                        std::size_t maxBytes, AtLink links) {
    bytes.clear();
    const FileDescriptor file = openOwnFile(path, OpenFor::Reading, error, 0, links);
    if (!file.isOpen()) {
        // A path through something that is no folder names no file either.
        return errno == ENOENT || errno == ENOTDIR ? OwnFileRead::Missing : OwnFileRead::Refused;
    }
    switch (readBounded(file.get(), bytes, maxBytes)) {
    case BoundedRead::Read:
        return OwnFileRead::Read;
    case BoundedRead::TooLarge:
        error = path.string() + ": larger than " + std::to_string(maxBytes) + " bytes";
        return OwnFileRead::TooLarge;
    case BoundedRead::Failed:
        error = errnoText("cannot read", path, errno);
        return OwnFileRead::Refused;
    }
    return OwnFileRead::Refused;
}

bool writeAllTo(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

// Syncs the folder that holds `path`, so that a file created or renamed there stays.
bool syncFolderOf(const std::filesystem::path& path, std::string& error) {
    const std::filesystem::path parent = path.parent_path();
    const FileDescriptor folder(
        ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen() || ::fsync(folder.get()) != 0) {
        error = errnoText("cannot sync the folder of", path, errno);
        return false;
    }
    return true;
}

} // namespace

bool replaceOwnFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                    std::string& error, Replacing how) {
    const std::filesystem::path draft = path.string() + ".new";
    // A draft left by an earlier attempt (or anything planted there) goes first, and the draft is
    // then created afresh: a file at its name, a hard link to another file above all, is never
    // opened (it would be emptied, its mode changed). One that cannot be removed, or is planted
    // again in between, fails the replacement.
    ::unlink(draft.c_str());
    FileDescriptor file(
        ::open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!file.isOpen()) {
        error = errnoText("cannot create", draft, errno);
        return false;
    }
    const auto fail = [&](const char* what, int err) {
        error = errnoText(what, draft, err);
        file.close();
        ::unlink(draft.c_str());
        return false;
    };
    struct stat existing {};
    if (how.keepMode && ::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        ::fchmod(file.get(), existing.st_mode & 07777) != 0) {
        return fail("cannot set the mode of", errno);
    }
    if (!writeAllTo(file.get(), bytes)) {
        return fail("cannot write", errno);
    }
    if (::fsync(file.get()) != 0) {
        return fail("cannot sync", errno);
    }
    if (!file.close()) {
        return fail("cannot close", errno);
    }
    if (::rename(draft.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(draft.c_str());
        error = errnoText("cannot replace", path, err);
        return false;
    }
    return syncFolderOf(path, error);
}

bool syncOwnFile(const std::filesystem::path& path, std::string& error) {
    const FileDescriptor file = openOwnFile(path, OpenFor::Reading, error);
    if (!file.isOpen()) {
        return false;
    }
    if (::fsync(file.get()) != 0) {
        error = errnoText("cannot sync", path, errno);
        return false;
    }
    return syncFolderOf(path, error);
}
