#pragma once
// The client credentials the settings window holds until Save: the credentials file the operator
// chose with "..." and the password "Načítaj" opened it with. Until Save nothing of them is in
// force: CERT/clientAuthData.xml, [AUTHSRV] PSW, the loaded credentials and client.p12 stay as
// they were, so a close without Save (or a program killed meanwhile) leaves the credentials that
// the next start opens with the saved password. Save puts the file and its password in force
// together (SettingsModel::ButtonSaveConfigClick), in the steps of hub/CredentialsFile.h: the
// file is staged beside the one in force, miravo.ini's one replacement takes the password with
// the file's mark, and the settle that follows renames it into place. What the box of the Save
// says is in force is what the next start loads, whatever stopped the Save.
//
// Main thread only.
#include "platform/Files.h"
#include "settings/QrSettingsStore.h"
#include "settings/SettingsForm.h"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <string>

class CertificateChoice {
public:
    // `programFolder`: the dialog opens in its CERT folder. The credentials file is staged
    // through `files`.
    CertificateChoice(QString programFolder, QrSettingsStore& qr, Files& files);
    ~CertificateChoice();
    CertificateChoice(const CertificateChoice&) = delete;
    CertificateChoice& operator=(const CertificateChoice&) = delete;

    // Boxes and dialogs belong to this window (the settings window).
    void* owner = nullptr;

    // "...": EditCertPath shows the chosen file, whose bytes are read now (a link followed to a
    // regular file, at most maxAuthXmlSize) and held; choosing CERT/clientAuthData.xml itself
    // holds none. A password an earlier Load opened a file with is dropped. A file that cannot be
    // read raises Exception, and nothing is held.
    void ButtonCertClick(SettingsForm& form);
    // "Načítaj": tries the chosen file (without one, CERT/clientAuthData.xml) with the typed
    // password and says whether they open; when they do, the password is held for Save. Nothing
    // in force changes.
    void ButtonLoadCertifClick(const SettingsForm& form);

    // The held file's name as it was chosen; empty when none is held.
    QString chosenName() const;

    // Save, before miravo.ini is written. A held file that opens with the held password (without
    // one, the password in force) is staged, durably and owner-only, beside the credentials file
    // in force (what an earlier Save left pending is settled first), and the password and the
    // file's mark go into the QR settings in memory; a held password alone goes there too. A file
    // that does not open, or cannot be staged, changes nothing and stays held; `problems` says
    // why.
    void beginSave(QStringList& problems);
    // Save, once miravo.ini was written (`written`) or not. A staged file is settled by what
    // miravo.ini holds now: in force (`problems` says when it is not yet under its own name), or
    // removed. A held password alone is in force when miravo.ini was written. In force: the
    // credentials are loaded from the file with the saved password, and nothing is held any more.
    // Not: the password and the mark in memory are put back as they were, `problems` says that
    // the certificate in force stays, and the choice stays held.
    void endSave(bool written, QStringList& problems);
    // The window closes without Save, or opens again: what it held is dropped.
    void drop();

private:
    struct Chosen {
        QString name;
        std::string bytes;
    };
    // What beginSave changed, for endSave.
    struct Saving {
        std::string password; // the password in force before
        std::string mark;     // its credentials file's mark before
        bool staged = false;  // a credentials file was staged
    };

    std::filesystem::path credentialsFile() const;
    void putBack(Saving& saving);
    void dropPassword();

    QString programFolder_;
    QrSettingsStore& qr_;
    Files& files_;
    std::optional<Chosen> chosen_;
    std::optional<std::string> password_;
    std::optional<Saving> saving_;
};
