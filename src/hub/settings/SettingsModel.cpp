/*
 * Copies settings between the settings form and two in-memory configurations: the hub's PayConfig
 * and the global qrConfig, each with its own file. loadSettings fills the form from the hub's
 * config as it stands and from a fresh reload of the QR settings. ButtonSaveConfigClick runs the
 * other way: it checks the fields, stores the form into memory, writes each file and reads it
 * back, so that memory matches what a restart would load. The browse and change handlers mostly
 * edit the form alone, and their results reach the configurations on the next save. Since both
 * configurations are shared state, a failed read is followed by putting back a copy taken
 * beforehand.
 */
#include "hub/settings/SettingsModel.h"

#include "hub/Qrconfig.h"
#include "hub/UnitDM.h"
#include "hub/settings/SettingsChecks.h"
#include "hub/settings/TerminalBench.h"
#include "platform/CodePage.h"
#include "platform/ExeDir.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

#include <QFileInfo>

#include <algorithm>

const QString settingsFileFilter = QStringLiteral(
    "JSON súbory (*.json);;TXT súbory (*.txt);;BMP súbory (*.bmp);;všetky súbory (*)");

namespace {

const QString saveTitle = QStringLiteral("Uloženie parametrov aplikácie");
// The order matters: fillQrControls falls back to the first rate for a value outside the list and
// presets the new-rate box with the last one.
const QStringList baudRates = {QStringLiteral("9600"), QStringLiteral("19200"),
                               QStringLiteral("38400"), QStringLiteral("57600"),
                               QStringLiteral("115200")};

// Most text settings are std::string in the ANSI code page while the controls hold QString, so
// text passes through this function on the way to the form and through ansi() on the way back.
QString text(const std::string& ansi) {
    return codepage::ansiToQString(ansi);
}

std::string ansi(const QString& text) {
    return codepage::qStringToAnsi(text);
}

QString number(int value) {
    return QString::number(value);
}

// An item index as the control shows it: a value outside its items selects nothing.
int itemIndex(int value, int count) {
    // With 4 items, 3 stays 3 while 4 and -2 both become -1.
    return value >= 0 && value < count ? value : -1;
}

// An index-valued setting takes the control's index; nothing selected leaves it unchanged.
void storeIndex(int index, int& setting) {
    // Together with itemIndex this keeps a value the control cannot show: a stored 7 in a box of 4
    // items appears as -1, and saving leaves the 7 alone.
    if (index >= 0) {
        setting = index;
    }
}

} // namespace

// Gives the control flag as the file holds it, without the 4 that loading adds when posToEcr is
// set: 6 in memory gives 2. It relies on config.posToEcr still being the value the flag was loaded
// with, so call it before changing that field.
int fileControlFlag(const PayConfig& config) {
    // The loader's addition undone in the same unsigned arithmetic.
    return config.posToEcr
               ? static_cast<int>(static_cast<unsigned>(config.controlFlag) - ControlFlag::posToEcr)
               : config.controlFlag;
}

SettingsModel::SettingsModel(TDM& hub, QrSettingsStore& qr) : hub_(hub), qr_(qr) {}

// Drops trailing slashes but never the last remaining character, so "/opt/app//" gives "/opt/app"
// and the root "/" stays as it is.
QString programFolder(const TDM& hub) {
    QString folder = text(hub.config().exeDir);
    while (folder.size() > 1 && folder.endsWith(u'/')) {
        folder.chop(1);
    }
    return folder;
}

// The path is turned into ANSI for pathInProgramFolder and its result back into QString, so the
// text returned is the one that survives the code page.
QString settingsPath(const TDM& hub, const QString& path) {
    return text(pathInProgramFolder(hub.config().exeDir, ansi(path)).string());
}

void SettingsModel::loadSettings(SettingsForm& f) {
    const PayConfig& c = hub_.config();
    f.EditHost = text(c.host);
    f.EditInputFile = text(c.inputFile);
    f.EditPort = number(c.port);
    f.EditConnTimeout = number(c.connectTimeout);
    f.EditReadTimeout = number(c.readTimeout);
    f.EditScanTimeout = number(c.scan);
    f.EditStartTimeout = number(c.startTimeout);
    f.EditCardTimeout = number(c.cardTimeout);

    // Three terminal types have an item; with another value nothing is selected and the protocol
    // version below stays blank.
    f.ComboBoxTerminal = itemIndex(c.type, 3);
    f.EditProtVersion =
        f.ComboBoxTerminal == TerminalType::GP || f.ComboBoxTerminal == TerminalType::CSOB
            ? text(hub_.protocolVersion(f.ComboBoxTerminal))
            : QString();

    // The in-memory flag may carry posToEcr's 4, which has its own check box, so it is taken off
    // for display: 6 selects item 2. A flag of 9 leaves 5, which is outside the four items, and
    // selects nothing.
    f.ComboBoxCtrlFlag = itemIndex(c.controlFlag >= 4 ? c.controlFlag - 4 : c.controlFlag, 4);

    f.CheckBoxRefund = c.refund;
    f.CheckBoxCancel = c.cancel;
    f.CheckBoxFromPosToEcr = c.posToEcr;
    f.CheckBoxLastRefund = c.refundLast;
    f.CheckBoxJournalFile = c.journal;
    f.CheckBoxNotifyIcon = c.showNotify;
    f.CheckBoxDebug = c.debug;
    f.EditVsMask = text(c.vsMask);
    // A value outside the box's range is shown at the nearest limit, and saving then stores that
    // limit: a start of 55 appears as 40 and is saved as 40.
    f.EditVsStart = std::clamp(c.vsStart, 0, 40);
    f.EditVsLength = std::clamp(c.vsLength, 0, 20);
    f.CheckBoxIsNum = c.vsIsNum;

    f.EditConnTimeoutRb = number(c.pmConnectTimeout);
    f.EditReadTimeoutRb = number(c.pmReadTimeout);
    f.EditInfoTimeout = number(c.info);
    f.EditRbHost = text(c.pmHost);
    f.EditInfoRb = text(c.infoPath);
    f.EditRbPort = number(c.pmPort);
    f.CheckBoxRB4700 = c.pmActive;
    f.CheckBoxReleaseFile = c.pmReleaseFile;
    f.CheckBoxPrinterEnable = c.prnEnable;
    // The boxes start at currency[1], so box 0 stands for currency[1]. Entry 0 has no box here,
    // and storeConfig uses the same shift.
    for (std::size_t i = 0; i < f.CheckBoxPay.size(); ++i) {
        f.CheckBoxPay[i] = c.currency[i + 1];
    }
    f.EditEsciResponse = text(c.pmIdentif);

    showQrSettings(f);
    showTerminalResponse(hub_, f);
}

void SettingsModel::showQrSettings(SettingsForm& f) {
    // The reload works directly on the global, so this copy is what undoes anything a failed
    // reload has written there. The form then shows the settings that were in force before.
    const QrConfig before = qrConfig;
    if (!qr_.reloadConfiguration()) {
        qrConfig = before;
    }
    fillQrControls(f);
}

// Fills the QR controls from qrConfig without reading the file. Both the loading and the saving
// path end here, so the controls show what memory holds, limited to what each control can display.
void SettingsModel::fillQrControls(SettingsForm& f) {
    const QrConfig& q = qrConfig;

    const QStringList ports = qr_.listComPorts();
    f.ComboBoxDspPortItems = ports;
    // The box is editable: a configured port the machine does not list (an unplugged adapter, a
    // pseudo-terminal) stays as its text and is stored again by Save.
    f.ComboBoxDspPort = text(q.pd500.port);
    const QString baud = number(q.pd500.baud);
    // A rate outside the list is shown as 9600, and because saving takes the rate from this box,
    // that becomes the stored value.
    f.ComboBoxDspBaud = baudRates.contains(baud) ? baud : baudRates.front();
    f.ComboBoxDspBaudNew = baudRates.back();

    f.CheckBoxQrCode = q.qrCode.qrEnable;
    f.CheckBoxProdukcne = q.isProduct;
    f.rgPayments = itemIndex(q.qrCode.currency, 9);
    f.NumberBoxLeft = q.dspScreen.left;
    f.NumberBoxTop = q.dspScreen.top;
    // These limits also reach the settings on the next save: a width of 0 is shown as 400 and
    // stored as 400.
    f.NumberBoxWidth = std::clamp(q.dspScreen.width, 400, 800);
    f.NumberBoxHeigh = std::clamp(q.dspScreen.heigh, 200, 600);
    f.NumberBoxDisplay = std::clamp(q.dspScreen.screen, 0, 5);

    f.EditBankIban = text(q.bank.iban);
    f.EditBankVs = text(q.bank.vs);
    f.EditBankSs = text(q.bank.ss);
    f.EditBankKs = text(q.bank.ks);
    f.EditBankMsg = text(q.bank.msg);
    f.EditBankOwner = text(q.bank.firma);
    f.EditBankMena = text(q.bank.mena);
    f.ComboBoxPayMe = itemIndex(q.bank.payVer, 2);

    f.EditAuthSrv = q.authSrv.host;
    f.EditAuthConnTimeout = number(q.authSrv.connTim);
    f.EditAuthReadTimeout = number(q.authSrv.readTim);
    f.EditPassword.clear(); // never shown

    f.EditNopSrv = q.nopSrv.host;
    f.EditNopPort = number(q.nopSrv.port);
    f.EditNopConnTimeout = number(q.nopSrv.connTim);
    f.EditNopReadTimeout = number(q.nopSrv.readTim);
    f.EditNopPingTimeout = number(q.nopSrv.pingTim);
    f.cbbLogger = itemIndex(q.nopSrv.log, 6);
    f.EditNopBankTimeout = number(q.nopSrv.bankTim);
    f.CheckBoxMqttClose = q.nopSrv.close;
    f.CheckBoxGenId = q.nopSrv.getId;
    f.EditReconnectTimeout = number(q.nopSrv.reconTim);
    f.EditKeepTimeout = number(q.nopSrv.keepTim);

    f.CheckBoxDisplayEnable = q.pd500.enable;
    f.EditDspHead = text(q.pd500.head);
    f.EditBodyLine1 = text(q.pd500.line1);
    f.EditBodyLine2 = text(q.pd500.line2);
    f.EditDspFooter = text(q.pd500.foot);
    f.EditCelkom = text(q.pd500.celkom);
    f.CheckBoxScroll = q.pd500.footScroll;
    // No setting feeds this box, and storeQrSettings does not read it.
    f.ComboBoxColor = -1;
    f.ComboBoxBrightness = itemIndex(q.pd500.bright, 4);
    f.EditTimeStandby = std::clamp(q.pd500.timeStb, 0, 255);
    f.EditTimeRotation = std::clamp(q.pd500.timeInt, 0, 255);
    f.CheckBoxShowQrWindow = q.dspScreen.showWin;

    // Button 0 means direct printing and button 1 the other way; storeSlipPrinterControls reverses
    // this mapping.
    f.rgPrinter = q.qrCode.prnDirect ? 0 : 1;
    f.EditQrPrnPort = std::clamp(q.qrCode.ipPort, 0, 65000);
    f.EditQrPrnIp = text(q.qrCode.ipHost);
    f.EditQrPrnFile = text(q.qrCode.file);
    f.CheckBoxPrintOnIp = q.qrCode.prnIp;
    f.CheckBoxPrintOnLZ = q.qrCode.prnFile;
    f.CheckBoxPrinter = q.qrCode.printOnPrn;
    f.CheckBoxPotvrdenka = q.qrCode.ticket;
    f.ComboBoxPrinterPortItems = ports;
    f.ComboBoxPrinterPort = text(q.qrCode.prnPort);

    for (std::size_t i = 0; i < f.CheckListBoxPict.size(); ++i) {
        // Bit i of picts belongs to box i, and the shift binds tighter than the mask. A value of
        // 5, binary 101, ticks boxes 0 and 2.
        f.CheckListBoxPict[i] = (q.pd500.picts >> i & 1) != 0;
    }
}

// Changes only the global qrConfig; writing the file is left to the caller. Index controls with
// nothing selected keep their old setting, while the other fields are overwritten with whatever
// the form holds, including empty text. The password box is not read here.
void SettingsModel::storeQrSettings(const SettingsForm& f) {
    QrConfig& q = qrConfig;
    q.qrCode.qrEnable = f.CheckBoxQrCode;
    q.isProduct = f.CheckBoxProdukcne;
    storeIndex(f.rgPayments, q.qrCode.currency);
    q.dspScreen.left = f.NumberBoxLeft;
    q.dspScreen.top = f.NumberBoxTop;
    q.dspScreen.width = f.NumberBoxWidth;
    q.dspScreen.heigh = f.NumberBoxHeigh;
    q.dspScreen.screen = f.NumberBoxDisplay;

    q.bank.iban = ansi(f.EditBankIban);
    q.bank.vs = ansi(f.EditBankVs);
    q.bank.ss = ansi(f.EditBankSs);
    q.bank.ks = ansi(f.EditBankKs);
    q.bank.msg = ansi(f.EditBankMsg);
    q.bank.firma = ansi(f.EditBankOwner);
    q.bank.mena = ansi(f.EditBankMena);
    storeIndex(f.ComboBoxPayMe, q.bank.payVer);

    q.authSrv.host = f.EditAuthSrv;
    q.authSrv.connTim = fieldDigits(f.EditAuthConnTimeout);
    q.authSrv.readTim = fieldDigits(f.EditAuthReadTimeout);

    q.nopSrv.host = f.EditNopSrv;
    q.nopSrv.port = fieldDigits(f.EditNopPort);
    q.nopSrv.connTim = fieldDigits(f.EditNopConnTimeout);
    q.nopSrv.readTim = fieldDigits(f.EditNopReadTimeout);
    q.nopSrv.pingTim = fieldDigits(f.EditNopPingTimeout);
    storeIndex(f.cbbLogger, q.nopSrv.log);
    q.nopSrv.bankTim = fieldDigits(f.EditNopBankTimeout);
    q.nopSrv.close = f.CheckBoxMqttClose;
    q.nopSrv.getId = f.CheckBoxGenId;
    q.nopSrv.reconTim = fieldInt(f.EditReconnectTimeout);
    q.nopSrv.keepTim = fieldInt(f.EditKeepTimeout);

    q.pd500.enable = f.CheckBoxDisplayEnable;
    q.pd500.port = ansi(f.ComboBoxDspPort);
    q.pd500.baud = fieldDigits(f.ComboBoxDspBaud);
    q.pd500.head = ansi(f.EditDspHead);
    q.pd500.line1 = ansi(f.EditBodyLine1);
    q.pd500.line2 = ansi(f.EditBodyLine2);
    q.pd500.celkom = ansi(f.EditCelkom);
    q.pd500.foot = ansi(f.EditDspFooter);
    q.pd500.footScroll = f.CheckBoxScroll;
    storeIndex(f.ComboBoxBrightness, q.pd500.bright);
    q.pd500.timeStb = f.EditTimeStandby;
    q.pd500.timeInt = f.EditTimeRotation;
    q.dspScreen.showWin = f.CheckBoxShowQrWindow;

    storeSlipPrinterControls(f);

    // The mask is built from zero, so a bit without a box is dropped on saving. Boxes 0 and 2
    // ticked give 1 | 4 = 5.
    int picts = 0;
    for (std::size_t i = 0; i < f.CheckListBoxPict.size(); ++i) {
        if (f.CheckListBoxPict[i]) {
            picts |= 1 << i;
        }
    }
    q.pd500.picts = picts;
}

// It can be const because it writes to the global qrConfig and not to a member. Only the slip
// printer part of the settings changes, in memory.
void SettingsModel::storeSlipPrinterControls(const SettingsForm& f) const {
    QrCodeSettings& q = qrConfig.qrCode;
    q.prnPort = ansi(f.ComboBoxPrinterPort);
    // With neither button selected the earlier choice stays, the same rule storeIndex follows.
    if (f.rgPrinter >= 0) {
        q.prnDirect = f.rgPrinter == 0;
    }
    q.ipPort = f.EditQrPrnPort;
    q.ipHost = ansi(f.EditQrPrnIp);
    q.file = ansi(settingsPath(hub_, f.EditQrPrnFile));
    q.prnIp = f.CheckBoxPrintOnIp;
    q.prnFile = f.CheckBoxPrintOnLZ;
    q.printOnPrn = f.CheckBoxPrinter;
    q.ticket = f.CheckBoxPotvrdenka;
}

// Expects a form whose fields have already been checked, as ButtonSaveConfigClick does first. It
// changes the hub's config in memory only. The control flag has to be settled before posToEcr is
// overwritten, because fileControlFlag needs the old posToEcr to know whether a 4 was added.
void SettingsModel::storeConfig(const SettingsForm& f) {
    PayConfig& c = hub_.config();
    c.inputFile = ansi(settingsPath(hub_, f.EditInputFile));
    if (f.ComboBoxCtrlFlag >= 0) {
        c.controlFlag = f.ComboBoxCtrlFlag;
        // Set only when an item is selected; with no selection the earlier controlFlagZero is kept
        // along with the flag.
        c.controlFlagZero = f.ComboBoxCtrlFlag == 0;
    } else {
        // Nothing selected keeps the file's flag; the in-memory one carries posToEcr's 4, which
        // the reload would add a second time.
        c.controlFlag = fileControlFlag(c);
    }
    c.refundLast = f.CheckBoxLastRefund;
    c.refund = f.CheckBoxRefund;
    c.cancel = f.CheckBoxCancel;
    c.journal = f.CheckBoxJournalFile;
    c.posToEcr = f.CheckBoxFromPosToEcr;
    c.showNotify = f.CheckBoxNotifyIcon;
    c.debug = f.CheckBoxDebug;
    c.startTimeout = fieldInt(f.EditStartTimeout);
    c.cardTimeout = fieldInt(f.EditCardTimeout);
    hub_.configureTerminalLink(ansi(f.EditHost), fieldInt(f.EditPort), fieldInt(f.EditConnTimeout),
                               fieldInt(f.EditReadTimeout), fieldInt(f.EditScanTimeout));
    hub_.configurePrintManagerLink(ansi(f.EditRbHost), fieldInt(f.EditRbPort),
                                   fieldInt(f.EditConnTimeoutRb), fieldInt(f.EditReadTimeoutRb),
                                   fieldInt(f.EditInfoTimeout));
    c.infoPath = ansi(settingsPath(hub_, f.EditInfoRb));
    c.pmActive = f.CheckBoxRB4700;
    c.pmReleaseFile = f.CheckBoxReleaseFile;
    c.prnEnable = f.CheckBoxPrinterEnable;
    for (std::size_t i = 0; i < f.CheckBoxPay.size(); ++i) {
        c.currency[i + 1] = f.CheckBoxPay[i];
    }
    c.pmIdentif = ansi(f.EditEsciResponse);
    storeIndex(f.ComboBoxTerminal, c.type);
    c.terminalId = ansi(f.EditTermID);
    hub_.setProtocolVersion(ansi(f.EditProtVersion));
    c.vsMask = ansi(f.EditVsMask);
    c.vsStart = f.EditVsStart;
    c.vsLength = f.EditVsLength;
    c.vsIsNum = f.CheckBoxIsNum;
}

// A bad field ends the save before anything in memory or on disk has changed. After that the two
// files are handled independently, so a failure with the first does not stop the second. Each
// outcome flag becomes true only when its file was both written and read back.
SettingsModel::SaveOutcome SettingsModel::ButtonSaveConfigClick(SettingsForm& f) {
    SaveOutcome outcome;
    outcome.badField = firstBadField(f, saveFields());
    if (outcome.badField) {
        return outcome;
    }
    // Failures are collected so that the user gets one message box at the end, with one line for
    // each file that had a problem.
    QStringList failures;
    const auto notWritten = [&failures](const QString& file) {
        failures << QStringLiteral("Súbor %1 sa nepodarilo zapísať: nastavenia v ňom nie sú "
                                   "uložené a platia len do ukončenia programu.")
                        .arg(file);
    };
    const auto notReadBack = [&failures](const QString& file) {
        failures << QStringLiteral("Súbor %1 sa po zápise nepodarilo prečítať: platia "
                                   "nastavenia, ako boli zadané.")
                        .arg(file);
    };

    storeConfig(f);
    // A copy, not a reference: exeDir lives inside the config that loadConfig is about to fill,
    // and the folder is needed again for the QR file name.
    const std::string dir = hub_.config().exeDir;
    // No separator is inserted between the folder and the file name, so it has to come from the
    // parts themselves.
    const QString payFile = text(dir) + QString::fromLatin1(payConfigFileName);
    if (!hub_.saveConfig(dir)) {
        notWritten(payFile);
        // What the reload would have made of the stored flag: the drivers expect posToEcr's 4.
        PayConfig& c = hub_.config();
        // By now posToEcr holds the form's new value. Item 2 with the box ticked was stored as 2
        // and becomes 6 here, as it would after a reload.
        if (c.posToEcr) {
            c.controlFlag =
                static_cast<int>(static_cast<unsigned>(c.controlFlag) + ControlFlag::posToEcr);
        }
    } else {
        // Taken after the write and before the load, so a failed load falls back to the values
        // just entered and not to a partly filled config.
        const PayConfig entered = hub_.config();
        outcome.configSaved = hub_.loadConfig(dir);
        if (!outcome.configSaved) {
            hub_.config() = entered;
            notReadBack(payFile);
        }
    }

    storeQrSettings(f);
    const QString qrFile = text(dir) + QString::fromLatin1(qrConfigFileName);
    // Taken after storeQrSettings, so a failed reload returns to the newly entered values, whereas
    // showQrSettings returns to the earlier ones.
    const QrConfig entered = qrConfig;
    if (!qr_.saveConfiguration()) {
        notWritten(qrFile);
    } else if (!qr_.reloadConfiguration()) {
        qrConfig = entered;
        notReadBack(qrFile);
    } else {
        outcome.qrSaved = true;
    }
    // Runs on failure too, so the QR controls show what is now in memory, and the password box is
    // emptied. The controls belonging to PayConfig are not refilled here.
    fillQrControls(f);

    if (failures.isEmpty()) {
        messageBoxService().show(owner, saveTitle, QStringLiteral("Konfigurácia programu uložená."),
                                 MB_OK | MB_ICONINFORMATION);
    } else {
        messageBoxService().show(owner, saveTitle, failures.join(QStringLiteral("\r\n")),
                                 MB_OK | MB_ICONWARNING);
    }
    return outcome;
}

// Only the list of the slip printer's box is renewed. The port text already chosen stays, even if
// the new list lacks it, and the display's port list is not touched.
void SettingsModel::refreshPrinterPorts(SettingsForm& f) const {
    f.ComboBoxPrinterPortItems = qr_.listComPorts();
}

// The type goes into the hub's config at once, without waiting for a save, but is not written to
// the file here. The port and protocol version change only in the form.
void SettingsModel::ComboBoxTerminalChange(SettingsForm& f) {
    if (f.ComboBoxTerminal < 0) {
        return; // nothing selected: no type to take
    }
    hub_.config().type = f.ComboBoxTerminal;
    switch (f.ComboBoxTerminal) {
    case TerminalType::GP:
        f.EditProtVersion = text(hub_.protocolVersion(TerminalType::GP));
        // Choosing a type replaces whatever port was typed before with the preset for that type.
        f.EditPort = QStringLiteral("20008");
        break;
    case TerminalType::CSOB:
        f.EditProtVersion = text(hub_.protocolVersion(TerminalType::CSOB));
        f.EditPort = QStringLiteral("53535");
        break;
    default:
        f.EditProtVersion.clear();
        f.EditTermID.clear();
        f.EditPort = QStringLiteral("0");
        break;
    }
}

// Clicking in the mask picks the start position: a caret of 3 sets 3, 57 is cut to 40, and 0
// leaves the start unchanged.
void SettingsModel::EditVsMaskMouseUp(SettingsForm& f, int caret) {
    if (caret >= 1) {
        f.EditVsStart = std::min(caret, 40); // the box's maximum
    }
}

// ButtonSaveConfigClick returns on a bad field without showing a message. This method displays a
// problem's text under the same title as the save messages.
void SettingsModel::showFieldProblem(const FieldProblem& problem) const {
    messageBoxService().show(owner, saveTitle, problem.message, MB_OK | MB_ICONWARNING);
}

// Picks the folder a file dialog opens in, from the stored setting and not from text still being
// edited in the form. If that folder does not exist, the program folder is used.
QString SettingsModel::dialogFolder(const std::string& configuredFile) const {
    const QString configured = settingsPath(hub_, text(configuredFile));
    if (!configured.isEmpty()) {
        const QString folder = QFileInfo(configured).absolutePath();
        if (QFileInfo(folder).isDir()) {
            return folder;
        }
    }
    return programFolder();
}

// Cancelling the dialog leaves the field as it was. A chosen file changes only the form;
// storeConfig later passes it through settingsPath into the config.
void SettingsModel::ButtonInFileClick(SettingsForm& f) {
    const auto chosen = fileDialogService().openFile(
        owner,
        OpenFileRequest{QStringLiteral("Nalistujte cestu k vstupnému súboru"), settingsFileFilter,
                        1, dialogFolder(hub_.config().inputFile), QStringLiteral("termin.json")});
    if (chosen) {
        f.EditInputFile = *chosen;
    }
}

// The chosen file only points out a folder: picking /data/out/old.txt gives /data/out/info.txt,
// whether or not that file exists yet.
void SettingsModel::BtnInfoRbClick(SettingsForm& f) {
    const auto chosen = fileDialogService().openFile(
        owner,
        OpenFileRequest{QStringLiteral("Cestu k súboru info.txt nadradenej aplikácie."),
                        settingsFileFilter, 2, dialogFolder(hub_.config().infoPath), QString()});
    if (chosen) {
        // Only the folder is taken: the print manager's answer file is always info.txt.
        f.EditInfoRb = QFileInfo(*chosen).absolutePath() + QStringLiteral("/info.txt");
    }
}

// The chosen path stays in the form until storeSlipPrinterControls puts it through settingsPath
// and into the QR settings.
void SettingsModel::ButtonQrRB4700PathClick(SettingsForm& f) {
    const auto chosen = fileDialogService().openFile(
        owner,
        OpenFileRequest{QStringLiteral("Nalistujte cestu k vstupnému súboru pre RB4700"),
                        settingsFileFilter, 2, dialogFolder(hub_.config().inputFile), QString()});
    if (chosen) {
        f.EditQrPrnFile = *chosen;
    }
}
