#include "hub/CredentialsFile.h"

#include "common/ClientCredentials.h"
#include "common/Digest.h"
#include "hub/Qrconfig.h"
#include "platform/OwnFile.h"
#include "shared/Define.h"

#include <openssl/crypto.h>

#include <utility>

namespace {

void wipe(std::string& secret) {
    if (!secret.empty()) {
        OPENSSL_cleanse(secret.data(), secret.size());
    }
    secret.clear();
}

} // namespace

std::string credentialsMark(std::string_view bytes) {
    return sha256Hex(bytes);
}

CredentialsFile::CredentialsFile(std::filesystem::path certDir, Files& files)
    : certDir_(std::move(certDir)), files_(files) {}

std::filesystem::path CredentialsFile::inForce() const {
    return certDir_ / HeaderConstants::clientAuthDataName.toStdString();
}

std::filesystem::path CredentialsFile::pending() const {
    // Not inForce() + ".new": that is the draft of every replacement of the file in force.
    return certDir_ / (HeaderConstants::clientAuthDataName.toStdString() + ".pending");
}

bool CredentialsFile::stage(std::string_view bytes, std::string& error) {
    // Owner-only: the file holds the client's key.
    return files_.replaceFile(pending(), bytes, 0600, error);
}

bool CredentialsFile::unstage(std::string& error) {
    return files_.removeRegular(pending(), error);
}

CredentialsSettlement CredentialsFile::drop(CredentialsSettled how) {
    CredentialsSettlement dropped{how, inForce(), {}};
    unstage(dropped.error);
    return dropped;
}

CredentialsSettlement CredentialsFile::settle(const std::filesystem::path& iniPath,
                                              const InstallationSettings& installation,
                                              const Opens& opens) {
    const std::filesystem::path staged = pending();
    const FileInfo info = files_.lstat(staged);
    if (!info.exists) {
        return info.missing
                   ? CredentialsSettlement{CredentialsSettled::NothingPending, inForce(), {}}
                   : CredentialsSettlement{CredentialsSettled::Undecided, inForce(),
                                           "cannot look at " + staged.string()};
    }
    if (!info.regular) {
        // A Save stages a regular file only: anything else was planted there.
        CredentialsSettlement dropped{CredentialsSettled::Dropped, inForce(), {}};
        files_.removePlanted(staged, dropped.error);
        return dropped;
    }
    std::string bytes;
    std::string error;
    switch (readOwnFile(staged, bytes, error, maxAuthXmlSize)) {
    case OwnFileRead::Read:
        break;
    case OwnFileRead::Missing:
        return {CredentialsSettled::NothingPending, inForce(), {}};
    case OwnFileRead::TooLarge:
        return drop(CredentialsSettled::Dropped); // longer than any file a Save stages
    case OwnFileRead::Refused:
        return {CredentialsSettled::Undecided, inForce(), error};
    }

    QrConfig stored;
    if (!loadQrConfig(stored, iniPath.string(), installation)) {
        wipe(stored.authSrv.psw);
        return {CredentialsSettled::Undecided, inForce(), "cannot read " + iniPath.string()};
    }
    const bool named =
        stored.authSrv.certMark == credentialsMark(bytes) && opens(bytes, stored.authSrv.psw);
    wipe(stored.authSrv.psw);
    if (!named) {
        return drop(CredentialsSettled::Dropped);
    }
    // In force. The password goes to the disk for good before the file takes its place: a power
    // cut must not leave the new file with the old password.
    if (!files_.syncFile(iniPath, error) || !files_.moveRegular(staged, inForce(), error)) {
        return {CredentialsSettled::PendingInForce, staged, error};
    }
    // Should the folder not reach the disk, a power cut may bring the pending name back, with
    // miravo.ini still naming it: the next settle finishes it again.
    CredentialsSettlement finished{CredentialsSettled::Finished, inForce(), {}};
    files_.syncFile(inForce(), finished.error);
    return finished;
}
