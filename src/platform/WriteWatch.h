#pragma once
// Whether the writer of a file in a watched folder has finished with it, as the kernel reports
// it. The kernel tells of writes and closes of every user in a folder we can read, so this
// answers where a lease probe on another user's file is refused.
//
// A file counts as finished only when a close after writing or a rename into place was seen for
// it after its last write. A file that was already there when the watch started, and every file
// after the kernel's event queue overflowed, is Unknown until its next write, close or rename.
//
// The watch follows the folder the path names, not the folder it first found there: when that
// folder is moved away, deleted or replaced (`mv kasa kasa.old; mkdir kasa`, a link to the
// folder re-pointed, a parent folder replaced), the next call watches what the path names now,
// and what was known of the old folder's files is forgotten; a file already in the new folder
// before its watch started is Unknown, as above.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

enum class WriteState {
    Unknown,  // nothing to go by: no watch on the folder, or nothing seen for the file yet
    Writing,  // written to since its last close-after-write or rename into place
    Finished, // closed after its last write, or renamed into place
};

class WriteWatch {
public:
    virtual ~WriteWatch() = default;

    // Takes in, without blocking, what happened in the folder of `file` since the last call, and
    // tells the state of `file`. The first call for a folder starts watching it; a call for a
    // file in another folder moves the watch there, and so does a call for the same folder path
    // that now names another folder (or none: Unknown, with its reason, until one is there).
    virtual WriteState state(const std::filesystem::path& file) = 0;
    // Why the folder of the last call has no watch to ask ("" while it has one).
    virtual std::string unavailableReason() const = 0;
};

// The watch on this machine: inotify. Folders on network file systems count as unwatchable (the
// kernel does not see writes made by other machines). A deleted folder is reported by the kernel
// (IN_IGNORED); a moved or replaced one is not always (a re-pointed link, a replaced parent), so
// every call also compares the device and inode the path names (one stat) with the watched
// folder's.
class InotifyWriteWatch final : public WriteWatch {
public:
    InotifyWriteWatch() = default;
    ~InotifyWriteWatch() override;
    InotifyWriteWatch(const InotifyWriteWatch&) = delete;
    InotifyWriteWatch& operator=(const InotifyWriteWatch&) = delete;

    WriteState state(const std::filesystem::path& file) override;
    std::string unavailableReason() const override { return reason_; }

private:
    void watchFolder(const std::filesystem::path& folder);
    // The path folder_ still names the watched folder.
    bool watchesWhatThePathNames() const;
    void drain();

    int fd_ = -1;
    int wd_ = -1;
    std::filesystem::path folder_;
    std::uint64_t device_ = 0; // of the watched folder, as folder_ named it when the watch began
    std::uint64_t inode_ = 0;
    bool folderChosen_ = false;
    std::string reason_;
    std::map<std::string, WriteState> files_;
};

// A file system whose writes other machines make (NFS, SMB/CIFS, FUSE and the like), by the
// statfs f_type magic number.
bool isNetworkFileSystem(long type);
