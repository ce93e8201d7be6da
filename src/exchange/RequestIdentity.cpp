/*
 * Identifies a request file by its creation time and the digest of its bytes, and separately finds
 * the folder its path finally leads to. The first throws when the file cannot be read whole within
 * the bound; the second returns nothing when the folder is not seen.
 */
#include "exchange/RequestIdentity.h"

#include "common/Digest.h"

#include <stdexcept>
#include <system_error>

RequestIdentity requestIdentityOf(Files& files, const std::string& path) {
    std::string error;
    const HeldFile file = files.openHeld(path, error);
    if (!file.isOpen()) {
        throw std::runtime_error("Cannot open file \"" + path + "\". " + error);
    }
    std::string bytes;
    switch (files.readAll(file, bytes, requestSizeBound)) {
    case BoundedRead::Read:
        break;
    case BoundedRead::TooLarge:
        throw std::runtime_error("File \"" + path + "\" is larger than " +
                                 std::to_string(requestSizeBound) + " bytes.");
    case BoundedRead::Failed:
        throw std::runtime_error("Cannot read file \"" + path + "\".");
    }
    return {files.stat(path).createdMs, sha256Hex(bytes)};
}

std::optional<FolderIdentity> folderOf(Files& files, const std::filesystem::path& path) {
    std::filesystem::path file = path;
    // A chain of links longer than the kernel follows names nothing.
    for (int hop = 0; hop < 40; ++hop) {
        // lstat sees the link itself, so a link whose target is missing still leads to the
        // target's folder.
        const FileInfo info = files.lstat(file);
        if (!info.exists || info.regular) {
            break;
        }
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(file, error);
        if (error) {
            break; // not a link
        }
        // A relative target counts from the link's own folder: /in/req to ../share/req becomes
        // /in/../share/req.
        file = target.is_absolute() ? target : file.parent_path() / target;
    }
    // A bare file name has an empty parent, which means the working directory.
    const FileInfo folder = files.stat(file.parent_path().empty() ? "." : file.parent_path());
    if (!folder.exists) {
        return std::nullopt;
    }
    return FolderIdentity{folder.device, folder.inode};
}
