/*
 * Starts the real program with QR payments against local peers, then drives its dialog through
 * xdotool and reads window frames back from the X server. The configuration needs the peers' ports
 * and device, so start brings the peers up first, then the display, window manager, tray host and
 * program. openFramedDialog leaves the dialog in dialogWindow, which closeDialog and
 * expectTheTrayPanelFree rely on. A failed ASSERT leaves only the function it stands in, so
 * callers check HasFatalFailure before they go on.
 */
#include "QrDialogFixture.h"

#include <thread>

namespace {

// At least one leading space is required, so a window titled exactly "Lumira" does not match.
const std::string dialogName = "^ +Lumira$";

} // namespace

QrDialogFixture::QrDialogFixture() : certs(qrCertificates()) {}

std::string QrDialogFixture::config(const std::string& placeLines) {
    // placeLines has no section header of its own, so its keys fall under [program]; each line
    // must bring its own CRLF.
    return "[program]\r\ndebug=1\r\nprnEnable=0\r\nstartTimeout=3600000\r\n" + placeLines;
}

void QrDialogFixture::start(const std::string& configPay) {
    pole = std::make_unique<SocatPty>(runtimeDir.path());
    rest = std::make_unique<HttpsFake>(certs.serverCert, certs.serverKey, certs.caPem);
    rest->answer("/api/v1/generateNewTransactionId",
                 R"({"transaction_id":")" + qrId + R"(","created_at":"2025-03-05T14:25:30Z"})");
    ASSERT_TRUE(broker.running());
    service = std::make_unique<ServiceMqttClient>(broker.port());
    ASSERT_TRUE(service->connected());

    startX(screenWidth, screenHeight);
    if (underWindowManager) {
        startWindowManager();
    }
    startTray(trayHost);
    // Has to come before the writes below: it lays down an installation.ini of its own, which the
    // next write replaces. The settings_password in that one is what saveSettingsUnedited types.
    prepareProgram(configPay);
    // The client certificate's password comes with the installation.
    writeFileBytes(programDir / "installation.ini",
                   "[security]\r\nsettings_password=abcdefg\r\nscramble_key=0123456789abcdef\r\n"
                   "cert_password=" +
                       certs.password + "\r\n");
    std::filesystem::create_directories(programDir / "CERT");
    writeFileBytes(programDir / "CERT" / "clientAuthData.xml", certs.clientAuthXml);
    writeFileBytes(programDir / "CERT" / "dastrel-ca-bundle.pem", readFileBytes(certs.caPem));
    writeFileBytes(programDir / "miravo.ini",
                   "[QR_CODE]\r\nQR_ENABLE=1\r\nPRINTONPRN=0\r\nIS_PRODUCT=0\r\n"
                   "[AUTHSRV]\r\nHOST=" +
                       rest->apiBase() +
                       "\r\nREAD_TIM=10000\r\nCONN_TIM=10000\r\n"
                       "[NOPSRV]\r\nHOST=localhost\r\nPORT=" +
                       std::to_string(broker.port()) +
                       "\r\nCONN_TIM=10000\r\nBANK_TIM=90000\r\nGET_ID=0\r\nCLOSE=0\r\n"
                       "[BANK]\r\nIBAN=" +
                       iban +
                       "\r\nMSG=Doklad 1\r\nFIRMA=Obchod\r\n"
                       "[DSPSCREEN]\r\nSHOW_WIN=1\r\n"
                       "[PD500]\r\nENABLE=1\r\nBAUD=115200\r\nPORT=" +
                       pole->device() + "\r\n");
    startProgram(lumira);
    ASSERT_TRUE(eventually([this] { return trayIconWindow().has_value(); }, patience))
        << "no tray icon";
}

void QrDialogFixture::restart(const std::optional<std::string>& configPay) {
    // The old copy must be gone first, or the single-instance check would refuse the new one. The
    // peers keep running, so the ports in miravo.ini stay valid. Without configPay, the file stays
    // as the program last saved it.
    lumira.stop();
    ASSERT_FALSE(lumira.running());
    if (configPay) {
        writeFileBytes(programDir / "config_pay.ini", *configPay);
    }
    startProgram(lumira, "lumira-restarted.out");
    ASSERT_TRUE(eventually([this] { return trayIconWindow().has_value(); }, patience))
        << "no tray icon after the restart";
}

void QrDialogFixture::startUnderTheTrayPanel(int width, int height, TrayHost panel,
                                             const std::string& configPay) {
    // start reads these four fields, so they are set before the call.
    underWindowManager = true;
    trayHost = panel;
    screenWidth = width;
    screenHeight = height;
    start(configPay);
}

std::string QrDialogFixture::screen() const {
    return ":" + std::to_string(display);
}

void QrDialogFixture::openDialogFromMenu() {
    ASSERT_TRUE(rightClickTrayIcon(patience)) << "no tray icon";
    ASSERT_TRUE(eventually([this] { return menuOpen(); }, patience)) << "no tray menu";
    // The first Up selects the last item, and three more climb to the fourth from the bottom, the
    // QR payment.
    xdotool({"key", "--delay", "100", "Up", "Up", "Up", "Up", "Return"});
}

void QrDialogFixture::openDialogByDoubleClick() {
    const std::optional<Window> found = awaitTrayIcon(patience);
    ASSERT_TRUE(found.has_value()) << "no tray icon";
    const Window icon = *found;
    xdotool({"mousemove", std::to_string(icon.x + icon.width / 2),
             std::to_string(icon.y + icon.height / 2), "click", "--repeat", "2", "--delay", "80",
             "1"});
}

// Reports a timeout with EXPECT, since ASSERT cannot be used in a function that returns a value.
// The caller gets a Window with an empty id, which HasFatalFailure does not reveal;
// openFramedDialog therefore tests both.
ProgramFixture::Window QrDialogFixture::dialog() {
    std::vector<Window> windows;
    EXPECT_TRUE(eventually(
        [&] {
            windows = visibleWindows("--name", dialogName);
            return !windows.empty();
        },
        patience))
        << "no QR payment dialog\n"
        << debugLog();
    return windows.empty() ? Window{} : windows[0];
}

std::optional<ScreenRect> QrDialogFixture::openFramedDialog() {
    openDialogFromMenu();
    dialogWindow = dialog();
    if (HasFatalFailure() || dialogWindow.id.empty()) {
        return std::nullopt;
    }
    return settledFrame(dialogWindow);
}

std::optional<ScreenRect> QrDialogFixture::settledFrame(const Window& window) {
    std::optional<ScreenRect> last;
    std::optional<ScreenRect> framed;
    // With looks at y = 24, 29 and 29, the third ends the wait; the first never can, having
    // nothing to compare with. On a timeout the last reading is returned, settled or not.
    eventually(
        [&] {
            last = framed;
            framed = framedWindowOnScreen(screen(), window.id, std::chrono::seconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return framed && last && framed->x == last->x && framed->y == last->y &&
                   framed->width == last->width && framed->height == last->height;
        },
        patience);
    return framed;
}

void QrDialogFixture::expectTheTrayPanelFree(const ScreenRect& framed) {
    const std::optional<ScreenRect> area = workArea(screen());
    ASSERT_TRUE(area.has_value());
    EXPECT_GE(framed.x, area->x);
    EXPECT_GE(framed.y, area->y);
    EXPECT_LE(framed.x + framed.width, area->x + area->width);
    EXPECT_LE(framed.y + framed.height, area->y + area->height);
    const std::optional<Window> icon = awaitTrayIcon(patience);
    ASSERT_TRUE(icon.has_value()) << "no tray icon";
    // Clear means wholly above, below, right or left of the frame. Touching edges pass: an icon
    // from y = 0, 24 high, is clear of a frame at y = 24.
    EXPECT_TRUE(icon->y + icon->height <= framed.y || icon->y >= framed.y + framed.height ||
                icon->x >= framed.x + framed.width || icon->x + icon->width <= framed.x)
        << "the dialog covers the tray icon";

    ASSERT_TRUE(rightClickTrayIcon(patience)) << "no tray icon";
    // The dialog is itself a program window taller than the icon, so without its id it would be
    // taken for the menu.
    EXPECT_TRUE(eventually([this] { return menuOpen(dialogWindow.id); }, std::chrono::seconds(20)))
        << "no tray menu while the dialog is open";
    xdotool({"key", "Escape"});
    EXPECT_TRUE(eventually([this] { return !menuOpen(dialogWindow.id); }, patience));
}

void QrDialogFixture::closeDialog() {
    ASSERT_TRUE(askWindowToClose(screen(), dialogWindow.id));
    // Waits until the window is gone, so that a later dialog() cannot find the old one.
    ASSERT_TRUE(
        eventually([this] { return visibleWindows("--name", dialogName).empty(); }, patience))
        << "the dialog stayed open";
}

void QrDialogFixture::saveSettingsUnedited() {
    const Window settings = openSettings(patience);
    ASSERT_FALSE(settings.id.empty());
    xdotool({"type", "--delay", "50", "abcdefg"});
    xdotool({"key", "Return"});
    // The unlocking is not polled for; this fixed pause gives it time before the Save shortcut is
    // sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const auto saveBox = [this] {
        return visibleWindows("--name", "^Uloženie parametrov");
    };
    xdotool({"key", "alt+s"});
    ASSERT_TRUE(eventually([&] { return !saveBox().empty(); }, patience)) << "no save box";
    // The keys go to whichever window has the focus, so the box gets it before Return, and the
    // settings window before Escape.
    xdotool({"windowfocus", "--sync", saveBox()[0].id});
    xdotool({"key", "Return"});
    ASSERT_TRUE(eventually([&] { return saveBox().empty(); }, patience));
    xdotool({"windowfocus", "--sync", settings.id});
    xdotool({"key", "Escape"});
    ASSERT_TRUE(eventually(
        [this] { return visibleWindows("--name", "^Konfigurácia programu$").empty(); }, patience))
        << "the settings window stayed open";
}
