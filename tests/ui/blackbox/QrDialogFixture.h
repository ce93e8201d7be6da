#pragma once
// The real program with QR payments on, as the QR dialog's tests need it: the REST fake, the
// mosquitto broker, the pole display (a pseudo-terminal) and the register's certificate; the
// dialog opened from the tray menu, its frame read once the window manager has framed it,
// closed by its frame's close button; the settings saved as the operator saves them.
#include "ProgramFixture.h"
#include "WindowProperties.h"
#include "fakes/HttpsFake.h"
#include "fakes/MosquittoBroker.h"
#include "fakes/QrCertificates.h"
#include "fakes/ServiceMqttClient.h"
#include "support/SocatPty.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

class QrDialogFixture : public ProgramFixture {
protected:
    QrDialogFixture();

    // No terminal and no print manager: the start-up sequence is held back, which the QR
    // payment does not need. `placeLines`: the dialog's saved place.
    static std::string config(const std::string& placeLines = "");

    // The peers, the display (under openbox with `underWindowManager`, the tray host as
    // `trayHost` says) and the program with `configPay`, until its tray icon shows.
    void start(const std::string& configPay = config());
    // The program ended and started again in its folder, with `configPay` when one is given.
    void restart(const std::optional<std::string>& configPay = std::nullopt);
    // The program under a window manager, on a screen `width` × `height` with the tray host as
    // a panel at its top or bottom edge.
    void startUnderTheTrayPanel(int width, int height, TrayHost panel = TrayHost::topPanel,
                                const std::string& configPay = config());
    std::string screen() const;

    // The tray menu's QR payment item: fourth from the bottom when no terminal is configured
    // (above "Miravo", "Ukončenie programu" and "Konfigurácia programu").
    void openDialogFromMenu();
    void openDialogByDoubleClick();
    // The dialog, once it is on screen.
    Window dialog();
    // The dialog opened from the tray menu; its frame once it has settled.
    std::optional<ScreenRect> openFramedDialog();
    // The window's frame once the window manager has framed it and the program has put it in
    // its place: the same on two looks half a second apart.
    std::optional<ScreenRect> settledFrame(const Window& window);
    // The frame lies in the work area and clear of the tray icon, and the tray menu opens while
    // the dialog is open (over the icon, the click would land on the dialog).
    void expectTheTrayPanelFree(const ScreenRect& framed);
    // The dialog closed by its frame's close button.
    void closeDialog();
    // The settings opened from the tray menu's last item, unlocked and saved with nothing edited.
    void saveSettingsUnedited();

    static constexpr std::chrono::seconds patience{60};
    static inline const std::string iban = "SK8975000000000012345671";
    static inline const std::string qrId = "QR-7f3a9c";

    const QrCertificates& certs;
    MosquittoBroker broker;
    std::unique_ptr<HttpsFake> rest;
    std::unique_ptr<ServiceMqttClient> service;
    std::unique_ptr<SocatPty> pole;
    Window dialogWindow;
    bool underWindowManager = false;
    TrayHost trayHost = TrayHost::inCorner;
    int screenWidth = 1024;
    int screenHeight = 768;
};
