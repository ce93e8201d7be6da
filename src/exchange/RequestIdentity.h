#pragma once
// What tells one request file from another, and the folder it was taken from.
#include "platform/Files.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// A request file's identity: its creation time (ms since the epoch: the birth time where the
// file system keeps one, else the time its bytes were last changed, so that a chmod, chown, link
// or rename leaves it) and the SHA-256 digest of its bytes as 64 lowercase hexadecimal
// characters.
struct RequestIdentity {
    std::int64_t createdMs = 0;
    std::string digest;

    bool operator==(const RequestIdentity&) const = default;
};

// The most of a request file that is read: no request is that long.
inline constexpr std::int64_t requestSizeBound = 16 * 1024 * 1024;

// The identity of the file at `path`, read through `files` by the bytes read, within
// requestSizeBound. Throws std::runtime_error when it cannot be opened or read, or is longer.
RequestIdentity requestIdentityOf(Files& files, const std::string& path);

// A folder as the file system knows it: the same folder keeps it when it is renamed or reached
// through another link, and a folder put in its place (an empty mount point, a new folder of that
// name) has another.
struct FolderIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const FolderIdentity&) const = default;
};

// The folder the file at `path` lies in, links on the way followed; a link at `path` itself (a
// shop's set-up) names a file in its target's folder. Nothing when that folder is not there or
// cannot be looked at.
std::optional<FolderIdentity> folderOf(Files& files, const std::filesystem::path& path);
