#include "settings/CertificateChoice.h"

#include "common/ClientCredentials.h"
#include "hub/CredentialsFile.h"
#include "hub/Qrconfig.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/OwnFile.h"
#include "settings/QrPanelsBench.h"
#include "shared/CodePage.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"

#include <openssl/crypto.h>

#include <utility>

namespace {

constexpr int xmlFilter = 2;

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

CertificateChoice::CertificateChoice(QString programFolder, QrSettingsStore& qr, Files& files)
    : programFolder_(std::move(programFolder)), qr_(qr), files_(files) {}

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
    Saving saving{q.authSrv.psw, q.authSrv.certMark, false};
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
        const auto notSaved = [&](const std::string& why) {
            problems << QStringLiteral("Súbor %1 sa nepodarilo zapísať (%2): certifikát nie je "
                                       "uložený a platí doterajší.")
                            .arg(text(credentialsFile().string()), text(why));
        };
        // The pending file of an earlier Save may be the one in force: it is settled before
        // this one takes its name.
        const CredentialsSettlement earlier = qr_.settleCredentials();
        if (earlier.how == CredentialsSettled::PendingInForce ||
            earlier.how == CredentialsSettled::Undecided) {
            notSaved(earlier.error);
            return;
        }
        CredentialsFile credentials(credentialsFile().parent_path(), files_);
        std::string error;
        if (!credentials.stage(chosen_->bytes, error)) {
            std::string ignored; // a file left under the second name is never in force
            credentials.unstage(ignored);
            notSaved(error);
            return;
        }
        saving.staged = true;
        q.authSrv.certMark = credentialsMark(chosen_->bytes);
    }
    q.authSrv.psw = password;
    saving_ = std::move(saving);
}

void CertificateChoice::putBack(Saving& saving) {
    // The certificate in force stays, and so does its password in memory.
    QrConfig& q = qr_.config();
    wipe(q.authSrv.psw);
    q.authSrv.psw = std::move(saving.password);
    q.authSrv.certMark = std::move(saving.mark);
}

void CertificateChoice::endSave(bool written, QStringList& problems) {
    if (!saving_) {
        return;
    }
    Saving saving = std::move(*saving_);
    saving_.reset();
    // A staged file is in force exactly when miravo.ini names it now; the settle makes the
    // files say so for the next start.
    bool inForce = written;
    if (saving.staged) {
        const CredentialsSettlement settled = qr_.settleCredentials();
        switch (settled.how) {
        case CredentialsSettled::Finished:
            inForce = true;
            break;
        case CredentialsSettled::PendingInForce:
            inForce = true;
            problems << QStringLiteral("Nový certifikát platí, no jeho uloženie sa nepodarilo "
                                       "dokončiť (%1): dokončí sa pri ďalšom štarte programu.")
                            .arg(text(settled.error));
            break;
        case CredentialsSettled::Undecided:
            // This run goes on with the certificate it has; the next start decides.
            putBack(saving);
            problems << QStringLiteral("Nie je isté, či platí nový certifikát (%1): rozhodne o "
                                       "tom ďalší štart programu.")
                            .arg(text(settled.error));
            return;
        case CredentialsSettled::NothingPending:
        case CredentialsSettled::Dropped:
            inForce = false;
            break;
        }
    }
    if (inForce) {
        wipe(saving.password);
        chosen_.reset();
        dropPassword();
        if (!qr_.loadCertificate(qr_.config().authSrv.psw)) {
            problems << QStringLiteral("Klientský certifikát sa po uložení nenačítal.");
        }
        return;
    }
    putBack(saving);
    problems << QStringLiteral("Certifikát nie je uložený: jeho heslo sa nepodarilo zapísať, "
                               "platí doterajší.");
}
