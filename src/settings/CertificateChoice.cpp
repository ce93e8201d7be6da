#include "settings/CertificateChoice.h"

#include "common/ClientCredentials.h"
#include "hub/Qrconfig.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/OwnFile.h"
#include "settings/QrPanelsBench.h"
#include "shared/CodePage.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"

#include <openssl/crypto.h>

#include <system_error>
#include <utility>

namespace {

constexpr int xmlFilter = 2;

// The credentials file is owner-only: it holds the client's key.
constexpr mode_t ownerOnly = 0600;

QString text(const std::string& bytes) {
    return QString::fromStdString(bytes);
}

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    if (a == b) {
        return true;
    }
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

void wipe(std::string& secret) {
    if (!secret.empty()) {
        OPENSSL_cleanse(secret.data(), secret.size());
    }
    secret.clear();
}

// A credentials file as the loader reads it back: a link is followed to a regular file, and a
// file longer than maxAuthXmlSize is refused by the bytes read.
OwnFileRead readCredentials(const std::filesystem::path& path, std::string& bytes,
                            std::string& error) {
    return readOwnFile(path, bytes, error, maxAuthXmlSize, AtLink::Follow);
}

[[noreturn]] void readFailed(const QString& name, const std::string& why) {
    throw Exception(QStringLiteral("Súbor %1 sa nepodarilo prečítať: %2").arg(name, text(why)));
}

} // namespace

CertificateChoice::CertificateChoice(QString programFolder, QrSettingsStore& qr)
    : programFolder_(std::move(programFolder)), qr_(qr) {}

CertificateChoice::~CertificateChoice() {
    drop();
}

std::filesystem::path CertificateChoice::credentialsFile() const {
    return (qr_.certDir() + HeaderConstants::clientAuthDataName).toStdString();
}

QString CertificateChoice::chosenName() const {
    return chosen_ ? chosen_->name : QString();
}

void CertificateChoice::dropPassword() {
    if (password_) {
        wipe(*password_);
        password_.reset();
    }
}

void CertificateChoice::drop() {
    chosen_.reset();
    dropPassword();
    if (saving_) {
        wipe(saving_->password);
        saving_.reset();
    }
}

void CertificateChoice::ButtonCertClick(SettingsForm& f) {
    const auto chosen = fileDialogService().openFile(
        owner, OpenFileRequest{QStringLiteral("Vyberte súbor s autentifikačnými údajmi."),
                               pictureCertFilter, xmlFilter,
                               programFolder_ + QStringLiteral("/CERT"), QString()});
    if (!chosen) {
        return;
    }
    f.EditCertPath = *chosen;
    // A password opened the file chosen before; this one is held without it.
    chosen_.reset();
    dropPassword();
    const std::filesystem::path source = chosen->toStdString();
    if (sameFile(source, credentialsFile())) {
        return; // the file in force: nothing to put in its place
    }
    std::string bytes;
    std::string error;
    if (readCredentials(source, bytes, error) != OwnFileRead::Read) {
        readFailed(*chosen, error);
    }
    chosen_ = Chosen{*chosen, std::move(bytes)};
}

void CertificateChoice::ButtonLoadCertifClick(const SettingsForm& f) {
    // The last Load says which password is held: one that fails, however, holds none.
    dropPassword();
    const QString title = QStringLiteral("Načítanie certifikátu");
    const auto notLoaded = [&] {
        messageBoxService().show(owner, title, QStringLiteral("Klientský certifikát nenačítaný."),
                                 MB_ICONWARNING | MB_TOPMOST);
    };
    std::string current;
    if (!chosen_) {
        const std::filesystem::path file = credentialsFile();
        std::string error;
        switch (readCredentials(file, current, error)) {
        case OwnFileRead::Read:
            break;
        case OwnFileRead::Missing:
            notLoaded();
            return;
        default:
            readFailed(text(file.string()), error);
        }
    }
    std::string password = codepage::qStringToAnsi(f.EditPassword);
    if (!qr_.tryCertificate(chosen_ ? chosen_->bytes : current, password)) {
        wipe(password);
        notLoaded();
        return;
    }
    password_ = std::move(password);
    messageBoxService().show(owner, title, QStringLiteral("Klientský certifikát načítaný."),
                             MB_ICONINFORMATION | MB_TOPMOST);
}

void CertificateChoice::beginSave(QStringList& problems) {
    saving_.reset();
    if (!chosen_ && !password_) {
        return;
    }
    QrConfig& q = qr_.config();
    const std::string& password = password_ ? *password_ : q.authSrv.psw;
    Saving saving;
    saving.password = q.authSrv.psw;
    if (chosen_) {
        // Without a Load the file goes in force with the saved password: only when it opens
        // with it, or the next start would find credentials it cannot open.
        if (!password_ && !qr_.tryCertificate(chosen_->bytes, password)) {
            problems << QStringLiteral("Vybraný súbor %1 sa s uloženým heslom certifikátu "
                                       "neotvorí: certifikát nie je uložený a platí doterajší. "
                                       "Zadajte heslo k súboru a stlačte Načítaj.")
                            .arg(chosen_->name);
            return;
        }
        const std::filesystem::path file = credentialsFile();
        std::string before;
        std::string error;
        const OwnFileRead read = readCredentials(file, before, error);
        saving.hadFile = read != OwnFileRead::Missing;
        if (read == OwnFileRead::Read) {
            saving.replaced = std::move(before);
        }
        if (!replaceOwnFile(file, chosen_->bytes, ownerOnly, error)) {
            problems << QStringLiteral("Súbor %1 sa nepodarilo zapísať (%2): certifikát nie je "
                                       "uložený a platí doterajší.")
                            .arg(text(file.string()), text(error));
            return;
        }
        saving.fileReplaced = true;
    }
    q.authSrv.psw = password;
    saving_ = std::move(saving);
}

void CertificateChoice::endSave(bool written, QStringList& problems) {
    if (!saving_) {
        return;
    }
    Saving saving = std::move(*saving_);
    saving_.reset();
    if (written) {
        wipe(saving.password);
        chosen_.reset();
        dropPassword();
        if (!qr_.loadCertificate(qr_.config().authSrv.psw)) {
            problems << QStringLiteral("Klientský certifikát sa po uložení nenačítal.");
        }
        return;
    }
    // The password could not be saved: the file goes back to what the saved password opens.
    qr_.config().authSrv.psw = saving.password;
    wipe(saving.password);
    problems << QStringLiteral("Certifikát nie je uložený: jeho heslo sa nepodarilo zapísať, "
                               "platí doterajší.");
    if (!saving.fileReplaced || (saving.hadFile && !saving.replaced)) {
        return;
    }
    const std::filesystem::path file = credentialsFile();
    std::string error;
    std::error_code removeError;
    const bool putBack = saving.replaced ? replaceOwnFile(file, *saving.replaced, ownerOnly, error)
                                         : std::filesystem::remove(file, removeError);
    if (!putBack) {
        problems << QStringLiteral("Pôvodný súbor %1 sa nepodarilo obnoviť: %2")
                        .arg(text(file.string()),
                             text(saving.replaced ? error : removeError.message()));
    }
}
