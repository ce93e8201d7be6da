#pragma once
// The settings window's logic without the window: loading every control from the two
// configurations, checking and storing them with one Save, and the file pickers of the request,
// answer and slip files. TFrameGlobalPay holds a SettingsForm mirror of its controls and forwards
// each of these handlers here.
//
// Main thread only.
#include "hub/PayConfig.h"
#include "hub/Qrconfig.h"
#include "settings/CertificateChoice.h"
#include "settings/QrSettingsStore.h"
#include "settings/SettingsForm.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

class TDM;

// The program's folder, without a trailing '/'.
QString programFolder(const TDM& hub);
// A path typed into the settings: a relative one lies in the program's folder.
QString settingsPath(const TDM& hub, const QString& path);

// The control flag as [terminal] control_flag holds it: the in-memory value carries 4 more when
// [program] posToEcr is set (the loader adds it).
int fileControlFlag(const PayConfig& config);

class SettingsModel {
public:
    SettingsModel(TDM& hub, QrSettingsStore& qr);

    // Boxes and dialogs belong to this window (the settings window), so they stack above it.
    void* owner = nullptr;

    // Every control from the current settings: the terminal and print-manager controls, then
    // showQrSettings, then the terminal's last response (showTerminalResponse).
    void loadSettings(SettingsForm& form);
    // Re-reads miravo.ini (a read that fails leaves the QR settings as they were) and fills the
    // controls of the "Miravo", "Banka" and "Display" panels.
    void showQrSettings(SettingsForm& form);
    // Copies those controls into the QR settings, each one the operator changed since they were
    // shown (the picture list always); a control left as shown stands for the value in force,
    // whatever a test or button put into memory meanwhile. The form must have passed the check
    // of Save.
    void storeQrSettings(const SettingsForm& form);

    // The slip-printer controls the operator changed into the QR settings, in memory only: Save
    // stores them with the rest, and the test print takes them as they stand.
    void storeSlipPrinterControls(const SettingsForm& form) const;

    struct SaveOutcome {
        std::optional<FieldProblem> badField; // nothing was stored
        bool configSaved = false;             // config_pay.ini written and read back
        bool qrSaved = false;                 // miravo.ini written and read back
    };
    // Save: checks every numeric field first; a bad one is returned and nothing is stored (the
    // window opens its panel and page, shows showFieldProblem's box and focuses it). Otherwise
    // stores config_pay.ini's settings the operator changed (re-aiming both links: a link field
    // the operator left as shown keeps the value in force, whatever a test did meanwhile),
    // writes and reads back the file, stores miravo.ini's settings the same way (a chosen
    // credentials file and its password go in force with it, or neither: CertificateChoice),
    // writes and reads it back, and re-shows the QR controls. Both files are written even when
    // one fails. A file that was not written is not read back (the settings and links keep what
    // the operator entered); a read-back that fails leaves the settings as they were.
    // "Konfigurácia programu uložená." only when everything succeeded, otherwise a warning that
    // names each failure.
    SaveOutcome ButtonSaveConfigClick(SettingsForm& form);
    // The window closes, saved or not: what its handlers put into the running program since the
    // settings were loaded or last saved (the terminal type and protocol version the terminal
    // combo and Send take at once, the terminal ID a Test or Send reports, the slip printer's
    // settings the test print takes, the display geometry of the display and bank tests, the
    // colours and slide show of the display buttons) is put back on the values in force. After a
    // Save they are the saved ones, so nothing changes. A credentials file chosen and a password
    // loaded were never in force: they are dropped.
    void settingsClosed();

    // The credentials file and password the window holds until Save.
    CertificateChoice& certificate() { return certificate_; }

    // The box that names a bad field, titled as Save's boxes.
    void showFieldProblem(const FieldProblem& problem) const;

    // The "Miravo" panel was opened: the slip printer's port list is refilled from the machine's
    // serial ports; the port shown stays (it may be one the machine does not list).
    void refreshPrinterPorts(SettingsForm& form) const;
    // The terminal combo was changed by the operator: the type is taken at once (before any
    // Save); GP and CSOB show their protocol version and their usual port (20008, 53535), any
    // other type an empty version and terminal ID and port 0.
    void ComboBoxTerminalChange(SettingsForm& form);
    // A click into the sample text of EditVsMask: with `caret` characters in front of the caret
    // (at least 1) the variable symbol starts there.
    static void EditVsMaskMouseUp(SettingsForm& form, int caret);

    // The file pickers: the request file (EditInputFile), the answer file's folder (EditInfoRb
    // becomes that folder + "/info.txt") and the QR slip file (EditQrPrnFile). A cancelled
    // dialog changes nothing; nothing is stored until Save.
    void ButtonInFileClick(SettingsForm& form);
    void BtnInfoRbClick(SettingsForm& form);
    void ButtonQrRB4700PathClick(SettingsForm& form);

    QString programFolder() const { return ::programFolder(hub_); }

private:
    // The folder a file dialog opens in: the configured file's folder when it exists, else the
    // program's folder.
    QString dialogFolder(const std::string& configuredFile) const;
    void storeConfig(const SettingsForm& form);
    // The QR controls from the QR settings as they are in memory.
    void fillQrControls(SettingsForm& form);

    TDM& hub_;
    QrSettingsStore& qr_;
    // The controls as loadSettings or the last Save showed them: Save stores only what differs
    // (everything before the first load).
    std::optional<SettingsForm> shown_;
    // The settings in force as of the same moment: what a field left as shown stands for, and
    // what the close puts back.
    void takeInForce();
    std::optional<PayConfig> inForce_;
    std::optional<QrConfig> qrInForce_;
    CertificateChoice certificate_;
};

// The filter list of the settings window's file dialogs.
extern const QString settingsFileFilter;
