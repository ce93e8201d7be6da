#pragma once
// The client credentials the settings window holds until Save: the credentials file the operator
// chose with "..." and the password "Načítaj" opened it with. Until Save nothing of them is in
// force: CERT/clientAuthData.xml, [AUTHSRV] PSW, the loaded credentials and client.p12 stay as
// they were, so a close without Save (or a program killed meanwhile) leaves the credentials that
// the next start opens with the saved password. Save puts the file and its password in force
// together (SettingsModel::ButtonSaveConfigClick).
//
// Main thread only.
#include "settings/QrSettingsStore.h"
#include "settings/SettingsForm.h"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <string>

class CertificateChoice {
public:
    // `programFolder`: the dialog opens in its CERT folder.
    CertificateChoice(QString programFolder, QrSettingsStore& qr);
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
    // one, the password in force) replaces CERT/clientAuthData.xml whole, durably and owner-only,
    // and the password goes into the QR settings in memory; a held password alone goes there too.
    // A file that does not open, or cannot be written, changes nothing and stays held;
    // `problems` says why.
    void beginSave(QStringList& problems);
    // Save, once miravo.ini was written (`written`) or not. Written: the credentials in force are
    // loaded from the file with the saved password, and nothing is held any more. Not written:
    // the credentials file and the password in memory are put back as they were, and the choice
    // stays held.
    void endSave(bool written, QStringList& problems);
    // The window closes without Save, or opens again: what it held is dropped.
    void drop();

private:
    struct Chosen {
        QString name;
        std::string bytes;
    };
    // What beginSave replaced, for endSave.
    struct Saving {
        std::string password;      // the password in force before
        bool fileReplaced = false; // the credentials file was written
        bool hadFile = false;      // there was one before
        // Its bytes before, when they could be read (a file that could not be read could not
        // have been loaded from either: a put-back leaves the new one).
        std::optional<std::string> replaced;
    };

    std::filesystem::path credentialsFile() const;
    void dropPassword();

    QString programFolder_;
    QrSettingsStore& qr_;
    std::optional<Chosen> chosen_;
    std::optional<std::string> password_;
    std::optional<Saving> saving_;
};
