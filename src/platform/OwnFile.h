#pragma once
// Opening the files the program writes, or reads back as its own state: the result file, the
// line answer, the lock, the status files, the debug log and the journal, the running record,
// the remembered terminal identity, the settings files. Their paths lie in folders the shop's
// other programs and users write too, so what stands at such a path may be anything: a link
// planted there, a FIFO (whose open would wait for a partner for good, holding the main thread,
// the lock and the program's end), a device that never ends (/dev/zero), a folder. Every such
// open goes through here: it never follows a link at the path (unless told to, for the settings
// files an installer may link), never waits on anything but a regular file, and hands back only
// a regular file.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

// An open file descriptor, closed when it goes. Move-only.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { close(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int get() const { return fd_; }
    // Hands the descriptor over to the caller, who closes it.
    [[nodiscard]] int release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now; false when the close reported an error (written data may not have reached
    // the file). Closing a closed descriptor is no error.
    bool close() noexcept;

private:
    int fd_ = -1;
};

enum class OpenFor {
    Reading,
    Writing,   // created when missing, emptied otherwise
    Appending, // created when missing; every write goes to the end
};

// A link at the path itself: refused, or (settings files only) followed to what it names.
enum class AtLink { Refuse, Follow };

// Opens `path` for `purpose`. What stands at the path is first looked at without opening it
// (O_PATH; unless `links` says Follow, with O_NOFOLLOW, so that a link is looked at itself):
// anything but a regular file is refused at once, unread and unwritten. The regular file looked
// at is then opened through that look (/proc/self/fd), so nothing swapped in between is opened;
// this open waits as the open of any regular file does (a kernel lease that another process
// holds on it, on a network share or by a reader that takes leases, is broken first). Writing
// empties the file only then. A missing file is created exclusively, with `mode` (less the
// umask). On failure the descriptor is closed and `error` names the path and the reason; `errno`
// is ENOENT (or ENOTDIR) for a missing file.
FileDescriptor openOwnFile(const std::filesystem::path& path, OpenFor purpose, std::string& error,
                           mode_t mode = 0644, AtLink links = AtLink::Refuse);

enum class BoundedRead {
    Read,     // `bytes` holds the whole file
    TooLarge, // more than the bound was read: nothing is kept
    Failed,   // a read failed, errno telling why: nothing is kept
};

// Reads the file open at `fd` from its start into `bytes` (pread: the descriptor's position stays
// as it is). The file ends where a read gives nothing, never where its status says: a file of the
// kernel's (/proc) reports a size of 0 and may go on for gigabytes, and a file may grow while it
// is read. With `maxBytes` above 0 the read stops as soon as more than that was read: TooLarge,
// so a file of exactly `maxBytes` is read whole. Every read of a whole file goes through here.
BoundedRead readBounded(int fd, std::string& bytes, std::size_t maxBytes);

enum class OwnFileRead {
    Read,     // `bytes` holds the whole file
    Missing,  // nothing at the path (nor, with Follow, at the end of a link), or a path
              // through something that is no folder
    TooLarge, // longer than the bound: nothing is kept
    Refused,  // not a regular file, a link, or an open or read that failed: `error` says why
};

// Reads the whole of `path` (opened by openOwnFile) into `bytes`, by readBounded. With
// `maxBytes` above 0 a longer file is TooLarge.
OwnFileRead readOwnFile(const std::filesystem::path& path, std::string& bytes, std::string& error,
                        std::size_t maxBytes = 0, AtLink links = AtLink::Refuse);

// Writes all of `bytes` to `fd` (a write cut short by a signal goes on); false on a write error,
// errno telling which.
bool writeAllTo(int fd, std::string_view bytes);

// How replaceOwnFile leaves the new file.
struct Replacing {
    // The file keeps the mode of the regular file it replaces, exactly; otherwise (and where
    // there was none) it gets the `mode` it was created with, less the umask.
    bool keepMode = false;
};

// Replaces the file at `path` by `bytes` in one step, durably: the bytes go to a draft beside it
// (`path` + ".new"; a leftover there is removed first and the draft created exclusively, with
// `mode` less the umask, so nothing found at that name is ever written), which is synced and
// renamed over `path` (whatever stood there, a link included, is replaced, never followed); the
// folder is synced last. A kill or a power cut at any moment leaves the file before or after,
// never a mix. False, with `error`, when a step fails; the draft does not stay. A failure of the
// last step (the folder's sync) comes after the rename: the file then holds the new bytes, which
// a power cut may still take back.
bool replaceOwnFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                    std::string& error, Replacing how = {});

// Makes the file at `path` durable: its bytes (it is opened as openOwnFile opens it for reading:
// never through a link, never a special file) and its name in its folder. False, with `error`,
// when it cannot be opened or synced.
bool syncOwnFile(const std::filesystem::path& path, std::string& error);
