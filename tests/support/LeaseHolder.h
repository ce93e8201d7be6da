#pragma once
// Another process holding a read lease on a file, as a reader on a network share or a desktop
// indexer does: the kernel tells it (SIGIO) when somebody opens the file for writing, and it gives
// the lease back; the opener waits meanwhile. Once the writer is done it takes the lease again,
// so every later open meets it too. The holder is a forked child, so the lease is somebody
// else's and the signal goes to it alone.
#include <sys/types.h>

#include <filesystem>

class LeaseHolder {
public:
    // Takes the lease; returns once it is held (or the attempt failed: see holding()).
    explicit LeaseHolder(const std::filesystem::path& path);
    // Ends the child when it is still there.
    ~LeaseHolder();
    LeaseHolder(const LeaseHolder&) = delete;
    LeaseHolder& operator=(const LeaseHolder&) = delete;

    bool holding() const { return holding_; }
    // True when the child was told of a break and gave the lease back (waiting up to 30 s for
    // the first time).
    bool gaveBack();

private:
    pid_t child_ = -1;
    int fromChild_ = -1;
    bool holding_ = false;
};
