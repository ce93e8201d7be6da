#include "platform/OwnFile.h"

#include <algorithm>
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

int openFlags(OpenFor purpose, AtLink links) {
    // O_NOCTTY: a terminal device at the path must not become the program's terminal.
    int flags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == AtLink::Refuse) {
        flags |= O_NOFOLLOW;
    }
    switch (purpose) {
    case OpenFor::Reading:
        return flags | O_RDONLY;
    case OpenFor::Writing:
        // Not O_TRUNC: emptying waits until the file is known to be a regular one.
        return flags | O_WRONLY | O_CREAT;
    case OpenFor::Appending:
        return flags | O_WRONLY | O_CREAT | O_APPEND;
    }
    return flags | O_RDONLY;
}

} // namespace

FileDescriptor openOwnFile(const std::filesystem::path& path, OpenFor purpose, std::string& error,
                           mode_t mode, AtLink links) {
    FileDescriptor file(::open(path.c_str(), openFlags(purpose, links), mode));
    if (!file.isOpen()) {
        const int err = errno;
        error = errnoText(purpose == OpenFor::Reading ? "cannot open" : "cannot create", path, err);
        errno = err;
        return file;
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a regular file: " + path.string();
        file.close();
        errno = EINVAL;
        return file;
    }
    // A regular file: from here on it behaves as one opened without O_NONBLOCK.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        (purpose == OpenFor::Writing && ::ftruncate(file.get(), 0) != 0)) {
        const int err = errno;
        error = errnoText("cannot prepare", path, err);
        file.close();
        errno = err;
    }
    return file;
}

OwnFileRead readOwnFile(const std::filesystem::path& path, std::string& bytes, std::string& error,
                        std::size_t maxBytes, AtLink links) {
    bytes.clear();
    const FileDescriptor file = openOwnFile(path, OpenFor::Reading, error, 0, links);
    if (!file.isOpen()) {
        // A path through something that is no folder names no file either.
        return errno == ENOENT || errno == ENOTDIR ? OwnFileRead::Missing : OwnFileRead::Refused;
    }
    char buffer[65536];
    for (;;) {
        // One byte past the bound tells a file of exactly the bound from a longer one.
        std::size_t want = sizeof buffer;
        if (maxBytes > 0) {
            want = std::min(want, maxBytes + 1 - bytes.size());
        }
        const ssize_t n = ::read(file.get(), buffer, want);
        if (n == 0) {
            return OwnFileRead::Read;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errnoText("cannot read", path, errno);
            bytes.clear();
            return OwnFileRead::Refused;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (maxBytes > 0 && bytes.size() > maxBytes) {
            error = path.string() + ": larger than " + std::to_string(maxBytes) + " bytes";
            bytes.clear();
            return OwnFileRead::TooLarge;
        }
    }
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

bool replaceOwnFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                    std::string& error) {
    const std::filesystem::path draft = path.string() + ".new";
    // A draft left by an earlier attempt (or anything planted there) goes first; should something
    // be planted again in between, the open below refuses it.
    ::unlink(draft.c_str());
    FileDescriptor file = openOwnFile(draft, OpenFor::Writing, error, mode);
    if (!file.isOpen()) {
        return false;
    }
    const auto fail = [&](const char* what, int err) {
        error = errnoText(what, draft, err);
        file.close();
        ::unlink(draft.c_str());
        return false;
    };
    // An existing draft kept its own mode: the file must never be wider than asked.
    if (::fchmod(file.get(), mode) != 0) {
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
    const std::filesystem::path parent = path.parent_path();
    const FileDescriptor folder(
        ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen() || ::fsync(folder.get()) != 0) {
        error = errnoText("cannot sync the folder of", path, errno);
        return false;
    }
    return true;
}
