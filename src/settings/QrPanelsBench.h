#pragma once
// The buttons and selectors of the settings window's "Display" and "Banka" panels without the
// window: the PD500 display's set-up, single commands and the test picture for the pole display,
// and the on-screen display's monitor and its test payments (the client certificate of the
// "Miravo" panel is CertificateChoice's). They act at once on the devices and on the QR settings
// in memory; only Save writes miravo.ini, and a close without Save puts the values in memory back
// (SettingsModel). Every call goes through the QR-service module (QrSettingsStore).
//
// Main thread only.
#include "settings/QrSettingsStore.h"
#include "settings/SettingsForm.h"

#include <QString>

#include <utility>
#include <vector>

// One monitor of the machine, in the platform's order.
struct MonitorSize {
    int width = 0;
    int height = 0;
};

class QrPanelsBench {
public:
    // `programFolder`: where the picture dialog opens (see programFolder()).
    QrPanelsBench(QString programFolder, QrSettingsStore& qr)
        : programFolder_(std::move(programFolder)), qr_(qr) {}

    // Boxes and dialogs belong to this window (the settings window).
    void* owner = nullptr;

    // ---- "Display" page ----
    // The display's rate from ComboBoxDspBaud to ComboBoxDspBaudNew; [PD500] BAUD follows the
    // first box with the next Save.
    void ButtonSetBaudClick(const SettingsForm& form);
    void ButtonRestartClick();
    void ButtonDspClearClick();
    // The code-page command (a failure is silent), then the character set "Czech" for 1250.
    void ButtonSetCPClick();
    // 1F 58 and the level 1 .. 4 of the chosen brightness; nothing when none is chosen.
    void ButtonSetBrightClick(const SettingsForm& form);
    // The test picture on the port typed or chosen in ComboBoxDspPort (not saved first).
    void ButtonDspTestClick(const SettingsForm& form);

    // ---- "Text" page ----
    // The texts of the page with the other stored [PD500] values; the QR settings are not changed.
    void ButtonSetLinesClick(const SettingsForm& form);
    // The default texts into the fields and the default colours onto the display; neither is
    // kept in the QR settings.
    void ButtonDspDefaultClick(SettingsForm& form);

    // ---- "Font Color" page (area 0 header, 1 body, 2 footer; none selected: nothing) ----
    void ComboBoxColorChange(SettingsForm& form);
    static void ColorBoxTextChange(SettingsForm& form);
    static void ColorBoxBkgChange(SettingsForm& form);
    // The area's two colours from the number boxes into the QR settings, then all six to the
    // display.
    void ButtonColorClick(const SettingsForm& form);

    // ---- "Pictures" page (picture number = cbbPicture + 1) ----
    void ButtonGetPictureClick(SettingsForm& form);
    void ButtonSavePictureClick(const SettingsForm& form);
    void ButtonShowPictureClick(const SettingsForm& form);
    // Standby and rotation times and the pictures' mask into the QR settings, then the slide show.
    void ButtonSetPictureClick(const SettingsForm& form);

    // ---- "WinDisplay" page ----
    // The monitor list, and the item of NumberBoxDisplay (the first one when that monitor is
    // not there).
    static void tsFormDisplayShow(SettingsForm& form, const std::vector<MonitorSize>& monitors);
    static void ComboBoxDisplayChange(SettingsForm& form);
    // A 0.50 EUR test payment with a new payment identifier on both customer displays, for 10 s.
    void ButtonDspFormTestClick(const SettingsForm& form);

    // ---- "Banka" ----
    // A 0.50 EUR PayMe test from the bank fields on the customer displays, for 3 s (the pole
    // display when [PD500] ENABLE is set); no service is called.
    void ButtonBankTestClick(const SettingsForm& form);

    // The window geometry of the two display tests into the QR settings.
    void storeDisplayGeometry(const SettingsForm& form);

private:
    QrPaymentRequest testRequest(const SettingsForm& form) const;
    void showOnCustomerDisplays(const std::string& qrId, const QrPaymentRequest& request,
                                int timeMs, bool toPole);

    QString programFolder_;
    QrSettingsStore& qr_;
};

// The file dialog filter of the picture and certificate buttons.
extern const QString pictureCertFilter;
