/*
 * Carries the settings between the form and the two live configurations, PayConfig in the hub and
 * QrConfig in the QR store. Loading fills the form and keeps two baselines: shown_, the form as
 * displayed, and inForce_ with qrInForce_, copies of the configurations. A Save checks the texts,
 * stores the controls that differ from shown_, writes each file and reads it back, then renews the
 * baselines. Buttons may change the live configurations without a Save, and closing the window
 * puts those values back from the copies.
 */
#include "settings/SettingsModel.h"

#include "hub/Qrconfig.h"
#include "hub/UnitDM.h"
#include "platform/ExeDir.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "settings/SettingsChecks.h"
#include "settings/TerminalBench.h"
#include "shared/CodePage.h"

#include <QFileInfo>

#include <algorithm>

const QString settingsFileFilter = QStringLiteral(
    "JSON súbory (*.json);;TXT súbory (*.txt);;BMP súbory (*.bmp);;všetky súbory (*)");

namespace {

const QString saveTitle = QStringLiteral("Uloženie parametrov aplikácie");
const QStringList baudRates = {QStringLiteral("9600"), QStringLiteral("19200"),
                               QStringLiteral("38400"), QStringLiteral("57600"),
                               QStringLiteral("115200")};

// Texts in the configurations are mostly std::string in the ANSI code page, and this function and
// ansi() convert them at each crossing. The hosts of authSrv and nopSrv are QStrings already and
// are copied directly.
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
    // A type of 7 in a combo of three items shows as -1; since an untouched control is not stored,
    // a Save leaves the 7 in the configuration.
    return value >= 0 && value < count ? value : -1;
}

// What the operator changed since the controls were shown: a setting whose control still shows
// what it was shown with keeps its value (clamped, cut or converted for the control as that
// value may be), so a Save writes back what was read.
// Before anything was shown every control counts as changed.
struct Changes {
    const SettingsForm& form;
    const std::optional<SettingsForm>& shown;

    // The test of `shown` comes first because the comparison dereferences it. Example of the
    // effect: a window width of 1000 is shown as 800, and as long as the box still reads 800 the
    // setting stays 1000.
    template <typename T> bool operator()(T SettingsForm::*field) const {
        return !shown || form.*field != (*shown).*field;
    }
    template <typename T, typename S> void store(T SettingsForm::*field, S& setting) const {
        if ((*this)(field)) {
            setting = form.*field;
        }
    }
    void storeText(QString SettingsForm::*field, std::string& setting) const {
        if ((*this)(field)) {
            setting = ansi(form.*field);
        }
    }
    // The conversion runs just for a changed text, so an untouched field is not parsed again. The
    // function passed has to match the field's rule in SettingsChecks: fieldInt given a text that
    // passed as `digits`, such as "5 000", would throw in the middle of a Save.
    void storeNumber(QString SettingsForm::*field, int& setting,
                     int (*convert)(const QString&)) const {
        if ((*this)(field)) {
            setting = convert(form.*field);
        }
    }
};

// An index-valued setting takes the control's index; nothing selected leaves it unchanged.
void storeIndex(int index, int& setting) {
    if (index >= 0) {
        setting = index;
    }
}

// The terminal settings the terminal combo, Send and a Test's detection put into memory at once
// (the type, the protocol versions, the terminal ID). A Save starts from the values in force and
// stores what the operator changed; a close puts them back.
void putBackTerminal(PayConfig& c, const PayConfig& inForce) {
    c.type = inForce.type;
    c.protocol = inForce.protocol;
    c.protVersion = inForce.protVersion;
    c.terminalId = inForce.terminalId;
}

// What the display and bank tests (the geometry), "Set" of the pictures (the slide show) and the
// test print (the slip printer) put into the QR settings at once. The window shows each in a
// control of its own: a Save starts from the values in force and stores what the operator
// changed there; a close puts them back.
void putBackShownQr(QrConfig& q, const QrConfig& inForce) {
    // dspScreen and qrCode are copied whole, so this has to run before any control is stored into
    // them; afterwards it would wipe out the new values.
    q.dspScreen = inForce.dspScreen;
    q.qrCode = inForce.qrCode;
    q.pd500.timeStb = inForce.pd500.timeStb;
    q.pd500.timeInt = inForce.pd500.timeInt;
    q.pd500.picts = inForce.pd500.picts;
}

// What "Set Color" puts into the QR settings: no other control holds them, so a Save writes
// them; a close puts them back. The display keeps the colours it was sent: that was the
// operator's own act on the device.
void putBackButtonOnlyQr(QrConfig& q, const QrConfig& inForce) {
    Pd500Settings& d = q.pd500;
    const Pd500Settings& was = inForce.pd500;
    d.ctHead = was.ctHead;
    d.cbHead = was.cbHead;
    d.ctBody = was.ctBody;
    d.cbBody = was.cbBody;
    d.ctFoot = was.ctFoot;
    d.cbFoot = was.cbFoot;
}

} // namespace

// Gives the flag as the file holds it: with posToEcr on, 6 in memory is 2 in the file. Unsigned
// arithmetic keeps the subtraction defined for every int.
int fileControlFlag(const PayConfig& config) {
    // The loader's addition undone in the same unsigned arithmetic.
    return config.posToEcr
               ? static_cast<int>(static_cast<unsigned>(config.controlFlag) - ControlFlag::posToEcr)
               : config.controlFlag;
}

// The leading :: is needed because the member programFolder() hides the free function inside the
// class.
SettingsModel::SettingsModel(TDM& hub, QrSettingsStore& qr)
    : hub_(hub), qr_(qr), certificate_(::programFolder(hub), qr, hub.files()) {}

// "/opt/app//" becomes "/opt/app"; the length test keeps a lone "/" from being cut to nothing.
QString programFolder(const TDM& hub) {
    QString folder = text(hub.config().exeDir);
    while (folder.size() > 1 && folder.endsWith(u'/')) {
        folder.chop(1);
    }
    return folder;
}

// Used both when a path is stored and when a dialog looks for its starting folder, so both resolve
// a typed path in the same way.
QString settingsPath(const TDM& hub, const QString& path) {
    return text(pathInProgramFolder(hub.config().exeDir, ansi(path)).string());
}

// The terminal settings come from memory as they stand, whereas the QR settings are first read
// again from their file. The two baselines are taken at the end, once every control is filled and
// that reload is done.
void SettingsModel::loadSettings(SettingsForm& f) {
    certificate_.drop(); // the window opens afresh
    const PayConfig& c = hub_.config();
    f.EditHost = text(c.host);
    f.EditInputFile = text(c.inputFile);
    f.EditPort = number(c.port);
    f.EditConnTimeout = number(c.connectTimeout);
    f.EditReadTimeout = number(c.readTimeout);
    f.EditScanTimeout = number(c.scan);
    f.EditStartTimeout = number(c.startTimeout);
    f.EditCardTimeout = number(c.cardTimeout);

    f.ComboBoxTerminal = itemIndex(c.type, 3);
    f.EditProtVersion =
        f.ComboBoxTerminal == TerminalType::GP || f.ComboBoxTerminal == TerminalType::CSOB
            ? text(hub_.protocolVersion(f.ComboBoxTerminal))
            : QString();

    // The combo has items 0 to 3, and the flag in memory carries an extra 4 while posToEcr is on:
    // 6 selects item 2, and 9 would give 5 and select nothing.
    f.ComboBoxCtrlFlag = itemIndex(c.controlFlag >= 4 ? c.controlFlag - 4 : c.controlFlag, 4);

    f.CheckBoxRefund = c.refund;
    f.CheckBoxCancel = c.cancel;
    f.CheckBoxFromPosToEcr = c.posToEcr;
    f.CheckBoxLastRefund = c.refundLast;
    f.CheckBoxJournalFile = c.journal;
    f.CheckBoxNotifyIcon = c.showNotify;
    f.CheckBoxDebug = c.debug;
    f.EditVsMask = text(c.vsMask);
    // Just the box is limited. A stored start of 55 shows as 40 and stays 55 unless the operator
    // moves the box.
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
    // Element 0 stands for CheckBoxPay2, hence the shift by one. currency[0] has no check box and
    // passes through a Save untouched.
    for (std::size_t i = 0; i < f.CheckBoxPay.size(); ++i) {
        f.CheckBoxPay[i] = c.currency[i + 1];
    }
    f.EditEsciResponse = text(c.pmIdentif);

    showQrSettings(f);
    showTerminalResponse(hub_, f);
    // Has to follow the last assignment to the form: a control filled after this copy would count
    // as changed by the operator.
    shown_ = f;
    takeInForce();
}

// Copies by value, so later button actions on the live configurations do not reach the baseline.
// Whatever is in memory at this call is what closing the window returns to.
void SettingsModel::takeInForce() {
    inForce_ = hub_.config();
    qrInForce_ = qr_.config();
}

// Returns just the groups of values that buttons change outside a Save. After a Save the copies
// already hold the saved values, so closing does not undo it; before any load there is nothing to
// return to, hence the tests.
void SettingsModel::settingsClosed() {
    if (inForce_) {
        putBackTerminal(hub_.config(), *inForce_);
    }
    if (qrInForce_) {
        putBackShownQr(qr_.config(), *qrInForce_);
        putBackButtonOnlyQr(qr_.config(), *qrInForce_);
    }
    certificate_.drop();
}

// A failed read may leave the configuration partly overwritten, so the copy taken beforehand goes
// back and the window shows the settings that were in memory.
void SettingsModel::showQrSettings(SettingsForm& f) {
    const QrConfig before = qr_.config();
    if (!qr_.reloadConfiguration()) {
        qr_.config() = before;
    }
    fillQrControls(f);
}

// Also run at the end of a Save. It does not renew shown_; the caller has to do that after it, or
// the refreshed controls would look like changes.
void SettingsModel::fillQrControls(SettingsForm& f) {
    const QrConfig& q = qr_.config();

    const QStringList ports = qr_.listComPorts();
    f.ComboBoxDspPortItems = ports;
    // The box is editable: a configured port the machine does not list (an unplugged adapter, a
    // pseudo-terminal) stays as its text and is stored again by Save.
    f.ComboBoxDspPort = text(q.pd500.port);
    const QString baud = number(q.pd500.baud);
    // A rate that is not in the list, say 14400, shows as 9600, and the configuration keeps 14400
    // until the operator picks another.
    f.ComboBoxDspBaud = baudRates.contains(baud) ? baud : baudRates.front();
    f.ComboBoxDspBaudNew = baudRates.back();

    f.CheckBoxQrCode = q.qrCode.qrEnable;
    f.CheckBoxProdukcne = q.isProduct;
    f.rgPayments = itemIndex(q.qrCode.currency, 9);
    f.NumberBoxLeft = q.dspScreen.left;
    f.NumberBoxTop = q.dspScreen.top;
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
    f.EditCertPath = certificate_.chosenName();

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
    f.ComboBoxColor = -1;
    f.ComboBoxBrightness = itemIndex(q.pd500.bright, 4);
    f.EditTimeStandby = std::clamp(q.pd500.timeStb, 0, 255);
    f.EditTimeRotation = std::clamp(q.pd500.timeInt, 0, 255);
    f.CheckBoxShowQrWindow = q.dspScreen.showWin;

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
        // Bit 0 is the first picture: a mask of 5, binary 101, checks the first and the third.
        f.CheckListBoxPict[i] = (q.pd500.picts >> i & 1) != 0;
    }
}

// Changes the configuration in memory only; writing it is left to the caller. The texts must have
// passed saveFields() beforehand, as a conversion that throws here would leave part of the values
// stored.
void SettingsModel::storeQrSettings(const SettingsForm& f) {
    QrConfig& q = qr_.config();
    // A test may have left its own values in memory. Without this step a control the operator set
    // back to what was first shown would count as unchanged, and the test's value would be saved.
    if (qrInForce_) {
        putBackShownQr(q, *qrInForce_);
    }
    const Changes changed{f, shown_};
    changed.store(&SettingsForm::CheckBoxQrCode, q.qrCode.qrEnable);
    changed.store(&SettingsForm::CheckBoxProdukcne, q.isProduct);
    if (changed(&SettingsForm::rgPayments)) {
        storeIndex(f.rgPayments, q.qrCode.currency);
    }
    changed.store(&SettingsForm::NumberBoxLeft, q.dspScreen.left);
    changed.store(&SettingsForm::NumberBoxTop, q.dspScreen.top);
    changed.store(&SettingsForm::NumberBoxWidth, q.dspScreen.width);
    changed.store(&SettingsForm::NumberBoxHeigh, q.dspScreen.heigh);
    changed.store(&SettingsForm::NumberBoxDisplay, q.dspScreen.screen);

    changed.storeText(&SettingsForm::EditBankIban, q.bank.iban);
    changed.storeText(&SettingsForm::EditBankVs, q.bank.vs);
    changed.storeText(&SettingsForm::EditBankSs, q.bank.ss);
    changed.storeText(&SettingsForm::EditBankKs, q.bank.ks);
    changed.storeText(&SettingsForm::EditBankMsg, q.bank.msg);
    changed.storeText(&SettingsForm::EditBankOwner, q.bank.firma);
    changed.storeText(&SettingsForm::EditBankMena, q.bank.mena);
    if (changed(&SettingsForm::ComboBoxPayMe)) {
        storeIndex(f.ComboBoxPayMe, q.bank.payVer);
    }

    changed.store(&SettingsForm::EditAuthSrv, q.authSrv.host);
    changed.storeNumber(&SettingsForm::EditAuthConnTimeout, q.authSrv.connTim, fieldDigits);
    changed.storeNumber(&SettingsForm::EditAuthReadTimeout, q.authSrv.readTim, fieldDigits);

    changed.store(&SettingsForm::EditNopSrv, q.nopSrv.host);
    changed.storeNumber(&SettingsForm::EditNopPort, q.nopSrv.port, fieldDigits);
    changed.storeNumber(&SettingsForm::EditNopConnTimeout, q.nopSrv.connTim, fieldDigits);
    changed.storeNumber(&SettingsForm::EditNopReadTimeout, q.nopSrv.readTim, fieldDigits);
    changed.storeNumber(&SettingsForm::EditNopPingTimeout, q.nopSrv.pingTim, fieldDigits);
    if (changed(&SettingsForm::cbbLogger)) {
        storeIndex(f.cbbLogger, q.nopSrv.log);
    }
    changed.storeNumber(&SettingsForm::EditNopBankTimeout, q.nopSrv.bankTim, fieldDigits);
    changed.store(&SettingsForm::CheckBoxMqttClose, q.nopSrv.close);
    changed.store(&SettingsForm::CheckBoxGenId, q.nopSrv.getId);
    // These two fields carry the strict rule, so they go through fieldInt, while the other
    // time-outs of this group are filtered by fieldDigits.
    changed.storeNumber(&SettingsForm::EditReconnectTimeout, q.nopSrv.reconTim, fieldInt);
    changed.storeNumber(&SettingsForm::EditKeepTimeout, q.nopSrv.keepTim, fieldInt);

    changed.store(&SettingsForm::CheckBoxDisplayEnable, q.pd500.enable);
    changed.storeText(&SettingsForm::ComboBoxDspPort, q.pd500.port);
    changed.storeNumber(&SettingsForm::ComboBoxDspBaud, q.pd500.baud, fieldDigits);
    changed.storeText(&SettingsForm::EditDspHead, q.pd500.head);
    changed.storeText(&SettingsForm::EditBodyLine1, q.pd500.line1);
    changed.storeText(&SettingsForm::EditBodyLine2, q.pd500.line2);
    changed.storeText(&SettingsForm::EditCelkom, q.pd500.celkom);
    changed.storeText(&SettingsForm::EditDspFooter, q.pd500.foot);
    changed.store(&SettingsForm::CheckBoxScroll, q.pd500.footScroll);
    if (changed(&SettingsForm::ComboBoxBrightness)) {
        storeIndex(f.ComboBoxBrightness, q.pd500.bright);
    }
    changed.store(&SettingsForm::EditTimeStandby, q.pd500.timeStb);
    changed.store(&SettingsForm::EditTimeRotation, q.pd500.timeInt);
    changed.store(&SettingsForm::CheckBoxShowQrWindow, q.dspScreen.showWin);

    storeSlipPrinterControls(f);

    // Always rebuilt from the list: pictures beyond it are not kept.
    int picts = 0;
    // Ten boxes fill bits 0 to 9; the second and the fourth checked give 2 + 8 = 10.
    for (std::size_t i = 0; i < f.CheckListBoxPict.size(); ++i) {
        if (f.CheckListBoxPict[i]) {
            picts |= 1 << i;
        }
    }
    q.pd500.picts = picts;
}

// Const holds for the model alone: the QR configuration is written through the store. It does not
// put earlier test values back, which storeQrSettings does before calling it.
void SettingsModel::storeSlipPrinterControls(const SettingsForm& f) const {
    QrCodeSettings& q = qr_.config().qrCode;
    const Changes changed{f, shown_};
    changed.storeText(&SettingsForm::ComboBoxPrinterPort, q.prnPort);
    // With nothing selected the comparison below would give false and switch to the second
    // printer, so -1 is kept out first.
    if (f.rgPrinter >= 0 && changed(&SettingsForm::rgPrinter)) {
        q.prnDirect = f.rgPrinter == 0;
    }
    changed.store(&SettingsForm::EditQrPrnPort, q.ipPort);
    changed.storeText(&SettingsForm::EditQrPrnIp, q.ipHost);
    if (changed(&SettingsForm::EditQrPrnFile)) {
        q.file = ansi(settingsPath(hub_, f.EditQrPrnFile));
    }
    changed.store(&SettingsForm::CheckBoxPrintOnIp, q.prnIp);
    changed.store(&SettingsForm::CheckBoxPrintOnLZ, q.prnFile);
    changed.store(&SettingsForm::CheckBoxPrinter, q.printOnPrn);
    changed.store(&SettingsForm::CheckBoxPotvrdenka, q.ticket);
}

// Brings the operator's changes into the hub's configuration and re-aims both links. It relies on
// the check made beforehand, since fieldInt throws, and it leaves controlFlag in the form the file
// holds, without the added 4.
void SettingsModel::storeConfig(const SettingsForm& f) {
    PayConfig& c = hub_.config();
    const Changes changed{f, shown_};
    if (changed(&SettingsForm::EditInputFile)) {
        c.inputFile = ansi(settingsPath(hub_, f.EditInputFile));
    }
    if (f.ComboBoxCtrlFlag >= 0 && changed(&SettingsForm::ComboBoxCtrlFlag)) {
        c.controlFlag = f.ComboBoxCtrlFlag;
        // Set just when the operator picks an item, so it tells a chosen 0 from other values; an
        // untouched combo leaves it as it was.
        c.controlFlagZero = f.ComboBoxCtrlFlag == 0;
    } else {
        // The file's flag: the in-memory one carries posToEcr's 4, which the reload would add a
        // second time.
        c.controlFlag = fileControlFlag(c);
    }
    changed.store(&SettingsForm::CheckBoxLastRefund, c.refundLast);
    changed.store(&SettingsForm::CheckBoxRefund, c.refund);
    changed.store(&SettingsForm::CheckBoxCancel, c.cancel);
    changed.store(&SettingsForm::CheckBoxJournalFile, c.journal);
    // Has to come after the control flag: fileControlFlag reads the old posToEcr to know whether a
    // 4 is included. With the box stored first, switching it off at flag 6 would leave 6 instead
    // of 2.
    changed.store(&SettingsForm::CheckBoxFromPosToEcr, c.posToEcr);
    changed.store(&SettingsForm::CheckBoxNotifyIcon, c.showNotify);
    changed.store(&SettingsForm::CheckBoxDebug, c.debug);
    changed.storeNumber(&SettingsForm::EditStartTimeout, c.startTimeout, fieldInt);
    changed.storeNumber(&SettingsForm::EditCardTimeout, c.cardTimeout, fieldInt);
    // The links are re-aimed with the values in force where the operator changed nothing: the
    // field still shows them, and the file's line stays as it was read.
    const PayConfig& inForce = inForce_ ? *inForce_ : c;
    // Inside this method these two lambdas hide the helpers of the same names and work the other
    // way round, from the form to a setting. An untouched field yields the value in force, not a
    // parse of its text.
    const auto text = [&](QString SettingsForm::*field, const std::string& current) {
        return changed(field) ? ansi(f.*field) : current;
    };
    const auto number = [&](QString SettingsForm::*field, int current) {
        return changed(field) ? fieldInt(f.*field) : current;
    };
    // The link takes its five values in one call, so the unchanged ones have to be supplied along
    // with the changed.
    hub_.configureTerminalLink(text(&SettingsForm::EditHost, inForce.host),
                               number(&SettingsForm::EditPort, inForce.port),
                               number(&SettingsForm::EditConnTimeout, inForce.connectTimeout),
                               number(&SettingsForm::EditReadTimeout, inForce.readTimeout),
                               number(&SettingsForm::EditScanTimeout, inForce.scan));
    hub_.configurePrintManagerLink(
        text(&SettingsForm::EditRbHost, inForce.pmHost),
        number(&SettingsForm::EditRbPort, inForce.pmPort),
        number(&SettingsForm::EditConnTimeoutRb, inForce.pmConnectTimeout),
        number(&SettingsForm::EditReadTimeoutRb, inForce.pmReadTimeout),
        number(&SettingsForm::EditInfoTimeout, inForce.info));
    if (changed(&SettingsForm::EditInfoRb)) {
        c.infoPath = ansi(settingsPath(hub_, f.EditInfoRb));
    }
    changed.store(&SettingsForm::CheckBoxRB4700, c.pmActive);
    changed.store(&SettingsForm::CheckBoxReleaseFile, c.pmReleaseFile);
    changed.store(&SettingsForm::CheckBoxPrinterEnable, c.prnEnable);
    // Compared box by box, because Changes works on whole members and one toggled box would then
    // store all of them.
    for (std::size_t i = 0; i < f.CheckBoxPay.size(); ++i) {
        if (!shown_ || f.CheckBoxPay[i] != shown_->CheckBoxPay[i]) {
            c.currency[i + 1] = f.CheckBoxPay[i];
        }
    }
    changed.storeText(&SettingsForm::EditEsciResponse, c.pmIdentif);
    // A control left as shown stands for the value in force, whatever the combo, Send or a Test
    // put into memory meanwhile.
    putBackTerminal(c, inForce);
    // Follows the put-back, which would otherwise overwrite the type just chosen. The same holds
    // for the terminal ID and the protocol version below.
    if (changed(&SettingsForm::ComboBoxTerminal)) {
        storeIndex(f.ComboBoxTerminal, c.type);
    }
    changed.storeText(&SettingsForm::EditTermID, c.terminalId);
    if (changed(&SettingsForm::EditProtVersion)) {
        hub_.setProtocolVersion(ansi(f.EditProtVersion));
    }
    changed.storeText(&SettingsForm::EditVsMask, c.vsMask);
    changed.store(&SettingsForm::EditVsStart, c.vsStart);
    changed.store(&SettingsForm::EditVsLength, c.vsLength);
    changed.store(&SettingsForm::CheckBoxIsNum, c.vsIsNum);
}

// Runs in a fixed order: check, hub settings, QR settings, credentials, new baselines. A bad field
// ends it before anything is stored and without a box; the caller gets the field back. A failure
// with one file does not stop the other, and the messages are gathered for a single box at the
// end.
SettingsModel::SaveOutcome SettingsModel::ButtonSaveConfigClick(SettingsForm& f) {
    SaveOutcome outcome;
    outcome.badField = firstBadField(f, saveFields());
    if (outcome.badField) {
        return outcome;
    }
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
    // A copy, because exeDir is part of the configuration that loadConfig is about to fill again.
    const std::string dir = hub_.config().exeDir;
    const QString payFile = text(dir) + QString::fromLatin1(payConfigFileName);
    if (!hub_.saveConfig(dir)) {
        notWritten(payFile);
        // What the reload would have made of the stored flag: the drivers expect posToEcr's 4.
        PayConfig& c = hub_.config();
        // storeConfig left the flag in the file's form and no reload follows on this path, so a
        // stored 2 becomes 6 here.
        if (c.posToEcr) {
            c.controlFlag =
                static_cast<int>(static_cast<unsigned>(c.controlFlag) + ControlFlag::posToEcr);
        }
    } else {
        const PayConfig entered = hub_.config();
        outcome.configSaved = hub_.loadConfig(dir);
        if (!outcome.configSaved) {
            hub_.config() = entered;
            notReadBack(payFile);
        }
    }

    storeQrSettings(f);
    // Brackets the writing of the QR file: the pending change of the credentials file is prepared
    // before it and settled by endSave after it, because what that file then holds decides whether
    // the change is finished or undone.
    certificate_.beginSave(failures);
    const QString qrFile = text(dir) + QString::fromLatin1(qrConfigFileName);
    // Taken after beginSave, so that a failed read-back returns to exactly the state that was
    // handed to saveConfiguration.
    const QrConfig entered = qr_.config();
    const bool qrWritten = qr_.saveConfiguration();
    if (!qrWritten) {
        notWritten(qrFile);
    } else if (!qr_.reloadConfiguration()) {
        qr_.config() = entered;
        notReadBack(qrFile);
    } else {
        outcome.qrSaved = true;
    }
    // Passes whether the file was written, not whether it could be read again: a written file
    // already holds the new settings even when the read-back fails.
    certificate_.endSave(qrWritten, failures);
    // The reload may have altered values, so the QR controls are filled again before the form
    // becomes the new baseline. A second Save without edits then finds no changed controls.
    fillQrControls(f);
    shown_ = f;
    // Done after a failed write too: the entered settings stay valid until the program ends, so
    // closing the window must not roll them back.
    takeInForce();

    if (failures.isEmpty()) {
        messageBoxService().show(owner, saveTitle, QStringLiteral("Konfigurácia programu uložená."),
                                 MB_OK | MB_ICONINFORMATION);
    } else {
        messageBoxService().show(owner, saveTitle, failures.join(QStringLiteral("\r\n")),
                                 MB_OK | MB_ICONWARNING);
    }
    return outcome;
}

// Replaces the list alone. The box's text stays, so a configured port that is no longer listed is
// not lost.
void SettingsModel::refreshPrinterPorts(SettingsForm& f) const {
    f.ComboBoxPrinterPortItems = qr_.listComPorts();
}

// The type goes into the live configuration at once, while the port and version stay in the form
// until a Save. Picking a terminal replaces a port the operator had typed.
void SettingsModel::ComboBoxTerminalChange(SettingsForm& f) {
    if (f.ComboBoxTerminal < 0) {
        return; // nothing selected: no type to take
    }
    hub_.config().type = f.ComboBoxTerminal;
    switch (f.ComboBoxTerminal) {
    case TerminalType::GP:
        f.EditProtVersion = text(hub_.protocolVersion(TerminalType::GP));
        f.EditPort = QStringLiteral("20008");
        break;
    case TerminalType::CSOB:
        f.EditProtVersion = text(hub_.protocolVersion(TerminalType::CSOB));
        f.EditPort = QStringLiteral("53535");
        break;
    // The remaining type has no protocol version to show. Its port text of "0" still passes the
    // port rule, so a Save is not refused because of it.
    default:
        f.EditProtVersion.clear();
        f.EditTermID.clear();
        f.EditPort = QStringLiteral("0");
        break;
    }
}

// A click in the mask sets the start to the caret position: 7 gives 7, and 55 is held at 40. A
// caret before the first character, 0, leaves the start as it was.
void SettingsModel::EditVsMaskMouseUp(SettingsForm& f, int caret) {
    if (caret >= 1) {
        f.EditVsStart = std::min(caret, 40); // the box's maximum
    }
}

// Shows the field that a refused Save returned, over the settings window and under the Save title.
void SettingsModel::showFieldProblem(const FieldProblem& problem) const {
    messageBoxService().show(owner, saveTitle, problem.message, MB_OK | MB_ICONWARNING);
}

// The configured file itself need not exist; its folder is enough. If that folder is gone too, or
// no path results, the dialog starts beside the program.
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

// Starts from the configured path, not from the text now in the box. The choice changes the form
// alone and reaches the configuration with the next Save; a cancelled dialog leaves the box as it
// was.
void SettingsModel::ButtonInFileClick(SettingsForm& f) {
    const auto chosen = fileDialogService().openFile(
        owner,
        OpenFileRequest{QStringLiteral("Nalistujte cestu k vstupnému súboru"), settingsFileFilter,
                        1, dialogFolder(hub_.config().inputFile), QStringLiteral("termin.json")});
    if (chosen) {
        f.EditInputFile = *chosen;
    }
}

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

// The chosen path waits in the form until storeSlipPrinterControls resolves it and stores it as
// the slip printer's file.
void SettingsModel::ButtonQrRB4700PathClick(SettingsForm& f) {
    const auto chosen = fileDialogService().openFile(
        owner,
        OpenFileRequest{QStringLiteral("Nalistujte cestu k vstupnému súboru pre RB4700"),
                        settingsFileFilter, 2, dialogFolder(hub_.config().inputFile), QString()});
    if (chosen) {
        f.EditQrPrnFile = *chosen;
    }
}
