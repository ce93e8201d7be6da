/*
 * Turns the settings form's display and bank fields into device commands and test payments. Input
 * flows from SettingsForm through small conversions (Unicode to ANSI bytes, list index to device
 * number) to the QR-service module, which talks to the displays. Some handlers change the QR
 * settings in memory before they call the device, others send a modified copy and leave the
 * settings alone, so which of the two a handler uses decides what a later Save can write. Both
 * test payments share one path: store the window geometry, build a request, make the link from it,
 * then show it.
 */
#include "settings/QrPanelsBench.h"

#include "displays/Pd500Display.h"
#include "hub/Qrconfig.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "settings/SettingsChecks.h"
#include "shared/CodePage.h"
#include "shared/Define.h"

#include <utility>

// The order of the entries matters: dialogs preselect one by its position counted from 1, so BMP
// is 1 here and XML is 2 for the certificate dialog. A new entry put in front would shift both.
const QString pictureCertFilter =
    QStringLiteral("BMP Files (*.bmp);;XML Files (*.xml);;všetky súbory (*)");

namespace {

// The text and background colours of display area 0 (header), 1 (central area) or 2 (footer);
// two null pointers for any other index.
std::pair<int*, int*> areaColours(Pd500Settings& d, int area) {
    // The pointers lead into `d` itself, so writing through them changes the caller's settings,
    // and they must not outlive it. Callers test only the first, since both are null together.
    switch (area) {
    case 0:
        return {&d.ctHead, &d.cbHead};
    case 1:
        return {&d.ctBody, &d.cbBody};
    case 2:
        return {&d.ctFoot, &d.cbFoot};
    default:
        return {nullptr, nullptr};
    }
}

constexpr int bmpFilter = 1;

// Used for the link and for the amount shown beside it, so the two can't differ.
constexpr double testAmount = 0.5;

std::string ansi(const QString& text) {
    return codepage::qStringToAnsi(text);
}

QString text(const std::string& ansi) {
    return codepage::ansiToQString(ansi);
}

} // namespace

void QrPanelsBench::ButtonSetBaudClick(const SettingsForm& f) {
    qr_.pd500().setBaudrate(fieldDigits(f.ComboBoxDspBaud), fieldDigits(f.ComboBoxDspBaudNew));
}

void QrPanelsBench::ButtonRestartClick() {
    qr_.sendToPoleDisplay(HeaderConstants::poleCmdRestart, true);
}

void QrPanelsBench::ButtonDspClearClick() {
    qr_.sendToPoleDisplay(HeaderConstants::poleCmdClear, true);
}

void QrPanelsBench::ButtonSetCPClick() {
    qr_.sendToPoleDisplay(HeaderConstants::poleCmdCodePage, false);
    qr_.pd500().setCharset(1250, "Czech");
}

void QrPanelsBench::ButtonSetBrightClick(const SettingsForm& f) {
    if (f.ComboBoxBrightness < 0 || f.ComboBoxBrightness > 3) {
        return; // no level chosen: a level byte 0 is no brightness the display knows
    }
    // The level follows the command as one raw byte, not as a digit: list index 2 sends byte 03.
    qr_.sendToPoleDisplay(HeaderConstants::poleCmdUsX + static_cast<char>(f.ComboBoxBrightness + 1),
                          true);
}

void QrPanelsBench::ButtonDspTestClick(const SettingsForm& f) {
    qr_.poleDisplayTest(ansi(f.ComboBoxDspPort));
}

void QrPanelsBench::ButtonSetLinesClick(const SettingsForm& f) {
    Pd500Settings copy = qr_.config().pd500;
    copy.head = ansi(f.EditDspHead);
    copy.foot = ansi(f.EditDspFooter);
    copy.celkom = ansi(f.EditCelkom);
    copy.line1 = ansi(f.EditBodyLine1);
    copy.line2 = ansi(f.EditBodyLine2);
    copy.footScroll = f.CheckBoxScroll;
    qr_.pd500().setTexts(copy);
}

void QrPanelsBench::ButtonDspDefaultClick(SettingsForm& f) {
    using namespace HeaderConstants;
    f.EditDspHead = text(qrDefaultHead);
    f.EditBodyLine1 = text(qrDefaultLine1);
    f.EditBodyLine2 = text(qrDefaultLine2);
    f.EditDspFooter = text(qrDefaultFoot);
    f.EditCelkom = text(qrDefaultTotal);
    Pd500Settings copy = qr_.config().pd500;
    copy.head = qrDefaultHead;
    copy.line1 = qrDefaultLine1;
    copy.line2 = qrDefaultLine2;
    copy.foot = qrDefaultFoot;
    copy.celkom = qrDefaultTotal;
    // Only the copy gets these colours, so ComboBoxColorChange goes on showing the stored ones
    // afterwards.
    copy.ctHead = copy.ctBody = copy.ctFoot = 0xffffff;
    copy.cbHead = copy.cbFoot = 0xff0000;
    copy.cbBody = 0;
    qr_.pd500().setColors(copy);
}

void QrPanelsBench::ComboBoxColorChange(SettingsForm& f) {
    // `text` is a colour pointer here and hides the conversion helper of the same name.
    const auto [text, background] = areaColours(qr_.config().pd500, f.ComboBoxColor);
    if (text == nullptr) {
        return;
    }
    f.ColorBoxText = *text;
    f.ColorBoxBkg = *background;
    f.EditColorText = f.ColorBoxText;
    f.EditColorBkg = f.ColorBoxBkg;
}

// ButtonColorClick reads the number boxes, not the colour boxes, so a picked colour takes effect
// only because it is copied across here.
void QrPanelsBench::ColorBoxTextChange(SettingsForm& f) {
    f.EditColorText = f.ColorBoxText;
}

void QrPanelsBench::ColorBoxBkgChange(SettingsForm& f) {
    f.EditColorBkg = f.ColorBoxBkg;
}

void QrPanelsBench::ButtonColorClick(const SettingsForm& f) {
    // A reference, unlike the copy in ButtonSetLinesClick: the new colours stay in the settings in
    // memory.
    Pd500Settings& d = qr_.config().pd500;
    const auto [text, background] = areaColours(d, f.ComboBoxColor);
    if (text == nullptr) {
        return;
    }
    *text = f.EditColorText;
    *background = f.EditColorBkg;
    qr_.pd500().setColors(d);
}

void QrPanelsBench::ButtonGetPictureClick(SettingsForm& f) {
    const auto chosen = fileDialogService().openFile(
        owner, OpenFileRequest{QStringLiteral("Nalistujte súbor s obrázkom."), pictureCertFilter,
                               bmpFilter, programFolder_, QString()});
    if (chosen) {
        f.EditPicture = *chosen;
    }
}

void QrPanelsBench::ButtonSavePictureClick(const SettingsForm& f) {
    // With nothing selected the index is -1, which would otherwise become picture number 0.
    if (f.cbbPicture < 0) {
        return;
    }
    qr_.pd500().uploadPicture(f.cbbPicture + 1, ansi(f.EditPicture));
}

void QrPanelsBench::ButtonShowPictureClick(const SettingsForm& f) {
    if (f.cbbPicture < 0) {
        return;
    }
    qr_.pd500().showPicture(f.cbbPicture + 1, false);
}

void QrPanelsBench::ButtonSetPictureClick(const SettingsForm& f) {
    Pd500Settings& d = qr_.config().pd500;
    d.timeStb = f.EditTimeStandby;
    d.timeInt = f.EditTimeRotation;
    int picts = 0;
    // Bit i stands for list item i: items 0 and 2 ticked give 1 | 4 = 5. The shift is done in an
    // int, so the list must stay below 32 items.
    for (std::size_t i = 0; i < f.CheckListBoxPict.size(); ++i) {
        if (f.CheckListBoxPict[i]) {
            picts |= 1 << i;
        }
    }
    d.picts = picts;
    qr_.pd500().setSlideShow(d);
}

void QrPanelsBench::tsFormDisplayShow(SettingsForm& f, const std::vector<MonitorSize>& monitors) {
    f.ComboBoxDisplayItems.clear();
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        // Numbering starts at 0, as in NumberBoxDisplay, so the first entry reads like "0 - 1920 x
        // 1080".
        f.ComboBoxDisplayItems
            << QStringLiteral("%1 - %2 x %3").arg(i).arg(monitors[i].width).arg(monitors[i].height);
    }
    const int count = static_cast<int>(monitors.size());
    if (count == 0) {
        f.ComboBoxDisplay = -1;
    } else {
        // A stored number 2 with two monitors present selects entry 0, but NumberBoxDisplay keeps
        // its 2 until the operator picks an entry. The tests use that number, not the list's
        // selection.
        f.ComboBoxDisplay =
            f.NumberBoxDisplay >= 0 && f.NumberBoxDisplay < count ? f.NumberBoxDisplay : 0;
    }
}

void QrPanelsBench::ComboBoxDisplayChange(SettingsForm& f) {
    if (f.ComboBoxDisplay >= 0) {
        f.NumberBoxDisplay = f.ComboBoxDisplay;
    }
}

void QrPanelsBench::storeDisplayGeometry(const SettingsForm& f) {
    DspScreenSettings& s = qr_.config().dspScreen;
    s.left = f.NumberBoxLeft;
    s.top = f.NumberBoxTop;
    s.width = f.NumberBoxWidth;
    s.heigh = f.NumberBoxHeigh;
    s.screen = f.NumberBoxDisplay;
}

// Fills in what both tests have in common; the message and the payment symbols are left to the
// caller.
QrPaymentRequest QrPanelsBench::testRequest(const SettingsForm& f) const {
    QrPaymentRequest request;
    request.iban = ansi(f.EditBankIban);
    request.creditorName = ansi(f.EditBankOwner);
    request.amount = testAmount;
    // The link version the "Banka" panel shows (the operator can try both before saving).
    request.paymeV2 = f.ComboBoxPayMe == 1;
    return request;
}

void QrPanelsBench::showOnCustomerDisplays(const std::string& qrId, const QrPaymentRequest& request,
                                           int timeMs, bool toPole) {
    // The link is built before the timer starts and the displays change. The total's caption comes
    // from the settings in memory, so text typed in EditCelkom but not yet stored there is not
    // what appears.
    const std::string link = qr_.buildPaymeLink(qrId, testAmount, request, false);
    qr_.startDisplayTimer();
    qr_.qrDisplay(link, testAmount, qr_.config().pd500.celkom, std::string(), timeMs, toPole,
                  false);
}

void QrPanelsBench::ButtonDspFormTestClick(const SettingsForm& f) {
    // A new identifier would be asked on the session a running payment listens on, and the test
    // would take the customer displays from that payment.
    if (qr_.qrWaitRunning()) {
        messageBoxService().show(owner, QStringLiteral("Test displeja"), qrPaymentRunningText(),
                                 MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
        return;
    }
    // Comes after the check for a running payment, so a refused test leaves the geometry in memory
    // unchanged.
    storeDisplayGeometry(f);
    QrPaymentRequest request = testRequest(f);
    request.message = "Testovacia platba";
    // Without an identifier the test goes on: the link then carries an empty one.
    request.vs = qr_.acquireQrId();
    // The pole display is asked for here whatever its enable setting says, whereas the bank test
    // follows that setting.
    showOnCustomerDisplays(request.vs, request, 10000, true);
}

void QrPanelsBench::ButtonBankTestClick(const SettingsForm& f) {
    storeDisplayGeometry(f);
    QrPaymentRequest request = testRequest(f);
    request.message = ansi(f.EditBankMsg);
    // The typed variable symbol also serves as the payment identifier in the link, in place of one
    // acquired from the service.
    request.vs = ansi(f.EditBankVs);
    request.ss = ansi(f.EditBankSs);
    request.ks = ansi(f.EditBankKs);
    showOnCustomerDisplays(request.vs, request, 3000, qr_.config().pd500.enable);
}
