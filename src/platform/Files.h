#pragma once
// The file operations of the file exchange with the cash register and the print manager, and of
// the saves of the settings, on POSIX. Both peers write files that we take (request files, status
// files), and a file its writer still has open is not complete: it must never be taken
// half-written. Tests reach the same operations through this interface and can force the
// fallbacks or make any step fail.
#include "platform/OwnFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

struct FileInfo {
    bool exists = false;
    bool regular = false; // a regular file (for lstat: not a link to one)
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0; // modification time, nanoseconds since the epoch
    // Birth time where the file system reports one, else the modification time (never the
    // status-change time: a chmod, chown, link or rename is no new file); ms since the epoch.
    std::int64_t createdMs = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // Nothing is at the path (or a link there names nothing). False while `exists` is: also
    // false when the status could not be read (a share out of reach, a folder we may not search).
    bool missing = false;
};

// Whether another holder still has a file open.
enum class WriterState {
    Idle,      // nobody else has it open
    StillOpen, // somebody (another process, or another descriptor of ours) has it open
    Unknown,   // the probe was refused (another owner, a file system without leases): decide
               // by size and modification time staying the same across a pause
};

// An open, locked request file: read-only, flock(LOCK_EX) held until close. Move-only.
class HeldFile {
public:
    HeldFile() = default;
    explicit HeldFile(int fd) : fd_(fd) {}

    bool isOpen() const { return fd_.isOpen(); }
    int fd() const { return fd_.get(); }
    // Also drops the flock.
    void close() noexcept { fd_.close(); }

private:
    FileDescriptor fd_;
};

class Files {
public:
    virtual ~Files() = default;

    // stat (links followed) / lstat (the name itself). A missing file: exists false.
    virtual FileInfo stat(const std::filesystem::path& path) = 0;
    virtual FileInfo lstat(const std::filesystem::path& path) = 0;

    // Opens read-only (openOwnFile, links followed: never waiting on a special file) and takes
    // flock(LOCK_EX | LOCK_NB). Anything but a regular file (FIFO, device, folder) counts as
    // "cannot open". On failure: a closed HeldFile and `error` says why.
    virtual HeldFile openHeld(const std::filesystem::path& path, std::string& error) = 0;
    // The lease probe on `file`: a write lease taken and released at once. Only EAGAIN means
    // StillOpen; a refused probe (EACCES, EINVAL, ...) is Unknown. SIGIO, which a lease holder
    // receives when somebody opens the file, is set to be ignored before the first probe.
    virtual WriterState writerState(const HeldFile& file) = 0;
    // The same probe on a path: the file is opened read-only just for the probe. A file that
    // cannot be opened is Unknown.
    virtual WriterState writerState(const std::filesystem::path& path) = 0;
    // Reads the whole file from its start into `bytes` (readBounded): a file longer than
    // `maxBytes` is TooLarge by the bytes read, whatever its status says.
    virtual BoundedRead readAll(const HeldFile& file, std::string& bytes, std::size_t maxBytes) = 0;

    // Removes a regular file; a missing file counts as removed. A link, folder or other kind of
    // file named so is left alone (false, `error` says why).
    virtual bool removeRegular(const std::filesystem::path& path, std::string& error) = 0;
    // Removes what was planted at `path` in place of one of our files: a symbolic link (the
    // link itself, never what it points at), a FIFO, a socket or a device node. A regular file,
    // a folder and nothing are left alone (true); false only when such a thing stays.
    virtual bool removePlanted(const std::filesystem::path& path, std::string& error) = 0;
    // Moves a regular file over `target` (replacing it). rename; across file systems (EXDEV) a
    // copy into a temporary file in the target folder, fsync, rename over the target, then the
    // source is removed. A source that is not a regular file is left alone (false), and so is
    // anything but a regular file at the temporary file's name.
    virtual bool moveRegular(const std::filesystem::path& source,
                             const std::filesystem::path& target, std::string& error) = 0;
    // Creates or empties `path` (mode 0644) and writes `bytes`; false when it cannot be opened
    // (by openOwnFile: never through a link, never a FIFO, device or folder) or not everything
    // was written.
    virtual bool writeFile(const std::filesystem::path& path, const std::string& bytes,
                           std::string& error) = 0;
    // Appends `bytes` at the end of `path`, creating it when missing (mode 0644); false when it
    // cannot be opened (as writeFile) or not everything was written.
    virtual bool appendFile(const std::filesystem::path& path, const std::string& bytes,
                            std::string& error) = 0;
    // Makes a written file durable, its bytes and its name (syncOwnFile): a reader trusted to
    // find it after a power cut finds it whole. False when it cannot be opened or synced.
    virtual bool syncFile(const std::filesystem::path& path, std::string& error) = 0;
    // Replaces `path` by `bytes` in one step, durably (replaceOwnFile, with `mode`).
    virtual bool replaceFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                             std::string& error, Replacing how = {}) = 0;
    // Whether we may write `path` now: the file when it is there, else a new file in its folder
    // (faccessat with our effective ids). A read-only mount answers no; a yes is no promise that
    // the write succeeds (a full disk, a share that fails).
    virtual bool writable(const std::filesystem::path& path) = 0;
};

// The files service on this machine's file system.
class PosixFiles : public Files {
public:
    FileInfo stat(const std::filesystem::path& path) override;
    FileInfo lstat(const std::filesystem::path& path) override;
    HeldFile openHeld(const std::filesystem::path& path, std::string& error) override;
    WriterState writerState(const HeldFile& file) override;
    WriterState writerState(const std::filesystem::path& path) override;
    BoundedRead readAll(const HeldFile& file, std::string& bytes, std::size_t maxBytes) override;
    bool removeRegular(const std::filesystem::path& path, std::string& error) override;
    bool removePlanted(const std::filesystem::path& path, std::string& error) override;
    bool moveRegular(const std::filesystem::path& source, const std::filesystem::path& target,
                     std::string& error) override;
    bool writeFile(const std::filesystem::path& path, const std::string& bytes,
                   std::string& error) override;
    bool appendFile(const std::filesystem::path& path, const std::string& bytes,
                    std::string& error) override;
    bool syncFile(const std::filesystem::path& path, std::string& error) override;
    bool replaceFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                     std::string& error, Replacing how) override;
    bool writable(const std::filesystem::path& path) override;

    // Tests: answer Unknown without probing, as where leases are refused.
    void setLeaseProbeEnabled(bool enabled) { leaseProbe_ = enabled; }
    // Tests: take every move as across file systems (the copy path).
    void setForceCopyMove(bool force) { forceCopyMove_ = force; }
    // Tests: report no birth time, as a file system that keeps none (ext2 with small inodes,
    // many network shares).
    void setBirthTimeReported(bool reported) { birthTime_ = reported; }

private:
    bool leaseProbe_ = true;
    bool forceCopyMove_ = false;
    bool birthTime_ = true;
};

// The one instance the program uses.
Files& systemFiles();
