#pragma once
// The client credentials file (CERT/clientAuthData.xml) and its password ([AUTHSRV] PSW in
// miravo.ini) are in force only together: a file whose password is not the stored one stops
// every QR payment from the next start on. They are two files in two folders, which no single
// replacement changes both of, so a Save puts a new credentials file in force in three steps:
//   1. stage: the new file goes beside the one in force under a second name (the pending file,
//      clientAuthData.xml.pending), durably;
//   2. miravo.ini is replaced once, durably, with the new password and the pending file's mark
//      ([AUTHSRV] CERT_SHA256, credentialsMark): this replacement is the moment the new
//      credentials are in force;
//   3. settle: the pending file is renamed over the one in force.
// Whatever stops a Save - a step that fails, a kill, a power cut - `settle` finishes or undoes it
// from what the files hold: a pending file that miravo.ini marks, and that the stored password
// opens, is in force and is renamed into place (miravo.ini made durable first, so that a power
// cut cannot take the password back from behind the renamed file); any other pending file was
// never in force and is removed. The program's start settles before it loads the credentials;
// a Save settles after step 2, and before step 1 what an earlier Save left.
//
// The mark, not the password alone, tells whether step 2 happened: a renewed certificate often
// keeps the password of the old one. The password check keeps a mark left from an earlier Save
// from naming a file the stored password does not open.
#include "hub/InstallationSettings.h"
#include "platform/Files.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// The mark miravo.ini keeps of the credentials file its password was stored with: the file's
// SHA-256 in hexadecimal (no secret: the container in the file is password-protected).
std::string credentialsMark(std::string_view bytes);

enum class CredentialsSettled {
    NothingPending, // no pending file
    Finished,       // the pending file is in force under the credentials file's own name now
    PendingInForce, // in force, but still under its second name: miravo.ini could not be made
                    // durable or the rename failed; a later settle finishes it
    Dropped,        // miravo.ini does not name it: never in force, removed (`error` when the
                    // removal failed)
    Undecided,      // miravo.ini or the pending file cannot be read: left for a later settle
};

struct CredentialsSettlement {
    CredentialsSettled how = CredentialsSettled::NothingPending;
    std::filesystem::path file; // the credentials file in force, to load the credentials from
    std::string error;          // what failed, for the log; empty when nothing did
};

class CredentialsFile {
public:
    // Whether the bytes of a credentials file open with a password into credentials a load would
    // take.
    using Opens = std::function<bool(const std::string& bytes, const std::string& password)>;

    // `certDir`: the CERT folder; every change goes through `files`.
    CredentialsFile(std::filesystem::path certDir, Files& files);

    std::filesystem::path inForce() const;
    std::filesystem::path pending() const;

    // Step 1: `bytes` become the pending file, owner-only and durably. False, with `error`, when
    // that failed (a pending file may then stand, never in force: unstage it).
    bool stage(std::string_view bytes, std::string& error);
    // Removes the pending file; true when none stays.
    bool unstage(std::string& error);

    // Finishes or undoes what a Save left, by what miravo.ini at `iniPath` holds now (its
    // password unscrambled with the installation's key).
    CredentialsSettlement settle(const std::filesystem::path& iniPath,
                                 const InstallationSettings& installation, const Opens& opens);

private:
    CredentialsSettlement drop(CredentialsSettled how);

    std::filesystem::path certDir_;
    Files& files_;
};
