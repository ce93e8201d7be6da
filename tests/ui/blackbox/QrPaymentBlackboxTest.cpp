// A QR payment in the real program, as the operator and the customer see it: the dialog opened
// from the tray, the amount typed, the customer display window and the pole display (a
// pseudo-terminal) showing the payment, and the bank's answer coming through a real mosquitto
// broker after the identifier came from the HTTPS fake of the REST API.
#include "ProgramFixture.h"
#include "Utils/QrNotificationSupport.h"
#include "WindowProperties.h"
#include "fakes/HttpsFake.h"
#include "fakes/MosquittoBroker.h"
#include "fakes/QrCertificates.h"
#include "fakes/ServiceMqttClient.h"
#include "support/QrDecode.h"
#include "support/SocatPty.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>

namespace {

constexpr auto patience = std::chrono::seconds(60);
const std::string iban = "SK8975000000000012345671";
const std::string qrId = "QR-7f3a9c";
// The topic prefix the register's test certificate gives.
const std::string topicBase = "VAT-SK2020123456/POKL-88812345678";

const std::string dialogName = "^ +Lumira$";
const std::string displayName = "^Zákaznícky displej$";
const std::string refusalBoxName = "^Nepodarilo sa overiť QR platbu$";

// What the pole display is sent while the customer pays: the display cleared, the cursor to line
// 1 (twice: once by the message, once by its text), the caption, the cursor to line 2, the amount
// right-aligned under the caption, then the QR command followed by the link.
const std::string clearScreen = "\x0c";
const std::string toLine1 = "\x1f\x24\x01\x01";
const std::string toLine2 = "\x1f\x24\x01\x02";
const std::string qrCommand = std::string("\x02\x07\x1d\x03\x00", 5);
const std::string paymentLines =
    clearScreen + toLine1 + toLine1 + "Celkom EUR\r\n" + toLine2 + "     25.00";

// Pixels of a screenshot by their dominant colour.
struct Colours {
    int green = 0;
    int red = 0;
};

class QrPaymentBlackbox : public ProgramFixture {
protected:
    QrPaymentBlackbox() : certs(qrCertificates()) {}

    // No terminal and no print manager: the start-up sequence is held back, which the QR
    // payment does not need. `placeLines`: the dialog's saved place.
    static std::string config(const std::string& placeLines = "") {
        return "[program]\r\ndebug=1\r\nprnEnable=0\r\nstartTimeout=3600000\r\n" + placeLines;
    }

    void start() {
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
        startTray(trayAsPanel);
        prepareProgram(config());
        // The client certificate's password comes with the installation.
        writeFileBytes(
            programDir / "installation.ini",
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
    // The program ended and started again in its folder, with `configPay` when one is given.
    void restart(const std::optional<std::string>& configPay = std::nullopt) {
        lumira.stop();
        ASSERT_FALSE(lumira.running());
        if (configPay) {
            writeFileBytes(programDir / "config_pay.ini", *configPay);
        }
        startProgram(lumira, "lumira-restarted.out");
        ASSERT_TRUE(eventually([this] { return trayIconWindow().has_value(); }, patience))
            << "no tray icon after the restart";
    }
    std::string screen() const { return ":" + std::to_string(display); }

    // The tray menu's QR payment item: fourth from the bottom when no terminal is configured
    // (above "Miravo", "Ukončenie programu" and "Konfigurácia programu").
    void openDialogFromMenu() {
        ASSERT_TRUE(rightClickTrayIcon(patience)) << "no tray icon";
        ASSERT_TRUE(eventually([this] { return menuOpen(); }, patience)) << "no tray menu";
        xdotool({"key", "--delay", "100", "Up", "Up", "Up", "Up", "Return"});
    }
    void openDialogByDoubleClick() {
        const std::optional<Window> found = awaitTrayIcon(patience);
        ASSERT_TRUE(found.has_value()) << "no tray icon";
        const Window icon = *found;
        xdotool({"mousemove", std::to_string(icon.x + icon.width / 2),
                 std::to_string(icon.y + icon.height / 2), "click", "--repeat", "2", "--delay",
                 "80", "1"});
    }

    // The program under a window manager, with the tray host as a panel at the top of a screen
    // `width` × `height`.
    void startUnderTheTrayPanel(int width, int height) {
        underWindowManager = true;
        trayAsPanel = true;
        screenWidth = width;
        screenHeight = height;
        start();
    }
    // The dialog opened from the tray menu; its frame once it has settled.
    std::optional<ScreenRect> openFramedDialog() {
        openDialogFromMenu();
        dialogWindow = dialog();
        if (HasFatalFailure() || dialogWindow.id.empty()) {
            return std::nullopt;
        }
        return settledFrame(dialogWindow);
    }
    // The dialog's frame once the window manager has framed it and the program has put it in
    // its place: the same on two looks half a second apart.
    std::optional<ScreenRect> settledFrame(const Window& window) {
        std::optional<ScreenRect> last;
        std::optional<ScreenRect> framed;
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
    // The frame lies in the work area and clear of the tray icon, and the tray menu opens while
    // the dialog is open (over the icon, the click would land on the dialog).
    void expectTheTrayPanelFree(const ScreenRect& framed) {
        const std::optional<ScreenRect> area = workArea(screen());
        ASSERT_TRUE(area.has_value());
        EXPECT_GE(framed.x, area->x);
        EXPECT_GE(framed.y, area->y);
        EXPECT_LE(framed.x + framed.width, area->x + area->width);
        EXPECT_LE(framed.y + framed.height, area->y + area->height);
        const std::optional<Window> icon = awaitTrayIcon(patience);
        ASSERT_TRUE(icon.has_value()) << "no tray icon";
        EXPECT_TRUE(icon->y + icon->height <= framed.y || icon->x >= framed.x + framed.width ||
                    icon->x + icon->width <= framed.x)
            << "the dialog covers the tray icon";

        ASSERT_TRUE(rightClickTrayIcon(patience)) << "no tray icon";
        EXPECT_TRUE(
            eventually([this] { return menuOpen(dialogWindow.id); }, std::chrono::seconds(20)))
            << "no tray menu while the dialog is open";
        xdotool({"key", "Escape"});
        EXPECT_TRUE(eventually([this] { return !menuOpen(dialogWindow.id); }, patience));
    }
    // The dialog closed by its frame's close button.
    void closeDialog() {
        ASSERT_TRUE(askWindowToClose(screen(), dialogWindow.id));
        ASSERT_TRUE(
            eventually([this] { return visibleWindows("--name", dialogName).empty(); }, patience))
            << "the dialog stayed open";
    }
    // The settings opened from the tray menu's last item, unlocked and saved with nothing edited.
    void saveSettingsUnedited() {
        const Window settings = openSettings(patience);
        ASSERT_FALSE(settings.id.empty());
        xdotool({"type", "--delay", "50", "abcdefg"});
        xdotool({"key", "Return"});
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const auto saveBox = [this] {
            return visibleWindows("--name", "^Uloženie parametrov");
        };
        xdotool({"key", "alt+s"});
        ASSERT_TRUE(eventually([&] { return !saveBox().empty(); }, patience)) << "no save box";
        xdotool({"windowfocus", "--sync", saveBox()[0].id});
        xdotool({"key", "Return"});
        ASSERT_TRUE(eventually([&] { return saveBox().empty(); }, patience));
        xdotool({"windowfocus", "--sync", settings.id});
        xdotool({"key", "Escape"});
        ASSERT_TRUE(eventually(
            [this] { return visibleWindows("--name", "^Konfigurácia programu$").empty(); },
            patience))
            << "the settings window stayed open";
    }

    // The dialog, once it is on screen.
    Window dialog() {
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

    // The amount into the focused amount box, Enter (which moves on to the payment button) and
    // the button pressed with `pressKey` (the operator's second Enter, or the space bar).
    void pay(const Window& window, const std::string& amount, const std::string& pressKey) {
        xdotool({"windowfocus", "--sync", window.id});
        // The dialog selects the amount box's text when it is shown; select it again in case
        // the focus arrived late.
        xdotool({"key", "ctrl+a"});
        xdotool({"type", "--delay", "80", amount});
        xdotool({"key", "--delay", "200", "Return", pressKey});
    }

    // The QR code the customer display window shows: nullopt while the window is not on
    // screen, "" when it shows none.
    std::optional<std::string> displayedCode() {
        const auto windows = visibleWindows("--name", displayName);
        if (windows.empty()) {
            return std::nullopt;
        }
        const auto picture = runtimeDir / "display.png";
        std::filesystem::remove(picture);
        commandOutput({findProgram("import"), "-window", windows[0].id, picture.string()},
                      environment());
        std::string code = std::filesystem::exists(picture) ? decodeQrPicture(picture) : "";
        while (!code.empty() && (code.back() == '\n' || code.back() == '\r')) {
            code.pop_back();
        }
        return code;
    }
    // The window is up and shows a QR code; its content.
    std::string displayedLink() {
        std::string link;
        eventually(
            [&] {
                link = displayedCode().value_or("");
                return !link.empty();
            },
            patience);
        return link;
    }
    // After the payment's answer the window comes back with the result in words, no QR code (it
    // stays for seven seconds).
    bool displayShowsResult() {
        return eventually(
            [&] {
                const auto code = displayedCode();
                return code && code->empty();
            },
            patience);
    }

    // The link the pole display was given after the QR command (up to its CR LF).
    std::string poleLink() const {
        const std::string& bytes = pole->received();
        const auto from = bytes.find(qrCommand);
        if (from == std::string::npos) {
            return {};
        }
        const auto to = bytes.find("\r\n", from);
        return to == std::string::npos
                   ? std::string()
                   : bytes.substr(from + qrCommand.size(), to - from - qrCommand.size());
    }

    // The colours of the dialog's status line (its place in the dialog: 8, 124, 281 x 28).
    Colours statusColours(const Window& window) const {
        // The window as a picture first: import crops a window's picture unreliably.
        const auto picture = runtimeDir / "dialog.png";
        std::filesystem::remove(picture);
        commandOutput({findProgram("import"), "-window", window.id, picture.string()},
                      environment());
        const std::string ppm = commandOutput({findProgram("convert"), picture.string(), "-crop",
                                               "281x28+8+124", "+repage", "-depth", "8", "ppm:-"},
                                              environment());
        Colours colours;
        // "P6", width, height, maximum, each followed by one white-space character.
        std::size_t at = 0;
        for (int field = 0; field < 4; ++field) {
            at = ppm.find_first_of(" \n", at);
            if (at == std::string::npos) {
                return colours;
            }
            ++at;
        }
        for (; at + 2 < ppm.size(); at += 3) {
            const int r = static_cast<unsigned char>(ppm[at]);
            const int g = static_cast<unsigned char>(ppm[at + 1]);
            const int b = static_cast<unsigned char>(ppm[at + 2]);
            if (g >= 100 && r < 60 && b < 60) {
                ++colours.green;
            } else if (r >= 200 && g < 60 && b < 60) {
                ++colours.red;
            }
        }
        return colours;
    }

    // Everything up to the moment the customer is asked to pay: the dialog from the tray, the
    // amount, the identifier from the REST fake, both customer displays showing the payment.
    void upToTheCustomer(bool byMenu, const std::string& pressKey) {
        start();
        if (byMenu) {
            openDialogFromMenu();
        } else {
            openDialogByDoubleClick();
        }
        dialogWindow = dialog();
        ASSERT_FALSE(dialogWindow.id.empty());
        pay(dialogWindow, "25,00", pressKey);

        // The pole display: cleared, the caption and the amount, then the QR code's link.
        ASSERT_TRUE(pole->readUntilContains(paymentLines + qrCommand, patience))
            << "pole display got: " << pole->received() << "\nlog:\n"
            << debugLog();
        ASSERT_TRUE(eventually(
            [this] {
                pole->readUntilQuiet(std::chrono::milliseconds(50), std::chrono::milliseconds(500));
                return !poleLink().empty();
            },
            patience));
        const std::string link = poleLink();
        EXPECT_NE(link.find("IBAN=" + iban), std::string::npos) << link;
        EXPECT_NE(link.find("AM=25.00"), std::string::npos) << link;

        // The window shows the same link as a QR code.
        EXPECT_EQ(displayedLink(), link);

        // The identifier was asked for with the register's certificate.
        const auto requests = rest->requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().path.rfind("/api/v1/generateNewTransactionId", 0), 0u)
            << requests.back().path;
        EXPECT_TRUE(requests.back().clientCertificate);
        paymentShownAt = pole->received().size();
    }

    // The bank's notification of the payment, sent until the test ends (the program subscribes
    // at a moment the test does not see).
    void bankAnswers(const std::string& hash) {
        publisher =
            std::make_unique<Publisher>(*service, topicBase + "/" + qrId, notification(qrId, hash));
    }

    // What reached the pole display after the payment was shown.
    bool poleShowsAfterPayment(const std::string& text) {
        return eventually(
            [&] {
                pole->readUntilQuiet(std::chrono::milliseconds(50), std::chrono::milliseconds(500));
                return pole->received().find(text, paymentShownAt) != std::string::npos;
            },
            patience);
    }

    const QrCertificates& certs;
    MosquittoBroker broker;
    std::unique_ptr<HttpsFake> rest;
    std::unique_ptr<ServiceMqttClient> service;
    std::unique_ptr<SocatPty> pole;
    std::unique_ptr<Publisher> publisher;
    Window dialogWindow;
    std::size_t paymentShownAt = 0;
    bool underWindowManager = false;
    bool trayAsPanel = false;
    int screenWidth = 1024;
    int screenHeight = 768;
};

TEST_F(QrPaymentBlackbox, APaymentFromTheTrayMenuIsConfirmedByTheBank) {
    // The amount, Enter, Enter: the second Enter presses the focused payment button.
    upToTheCustomer(true, "Return");
    ASSERT_FALSE(HasFatalFailure());
    bankAnswers(serviceHash(iban + "|25.00|EUR|" + qrId));
    EXPECT_TRUE(displayShowsResult());

    // The result on the pole display, on a cleared screen.
    EXPECT_TRUE(poleShowsAfterPayment(clearScreen + toLine1 + " Platba  POTVRDENA\r\n"))
        << pole->received().substr(paymentShownAt);
    // The dialog's status line turns green, and no refusal box comes.
    EXPECT_TRUE(eventually([&] { return statusColours(dialogWindow).green > 20; }, patience))
        << debugLog();
    EXPECT_EQ(statusColours(dialogWindow).red, 0);
    EXPECT_TRUE(visibleWindows("--name", refusalBoxName).empty());
    EXPECT_TRUE(lumira.running());
}

TEST_F(QrPaymentBlackbox, APaymentWithAForgedHashIsRefused) {
    upToTheCustomer(false, "space");
    ASSERT_FALSE(HasFatalFailure());
    // A notification whose integrity hash does not cover what it says.
    bankAnswers(serviceHash(iban + "|52.00|EUR|" + qrId));
    EXPECT_TRUE(displayShowsResult());

    EXPECT_TRUE(poleShowsAfterPayment(clearScreen + toLine1 + " Platba ZAMIETNUTA\r\n"))
        << pole->received().substr(paymentShownAt);
    std::vector<Window> boxes;
    ASSERT_TRUE(eventually(
        [&] {
            boxes = visibleWindows("--name", refusalBoxName);
            return !boxes.empty();
        },
        patience))
        << "no refusal box\n"
        << debugLog();
    EXPECT_EQ(pole->received().find("POTVRDENA"), std::string::npos);
    xdotool({"key", "--window", boxes[0].id, "Return"});
    EXPECT_TRUE(
        eventually([&] { return visibleWindows("--name", refusalBoxName).empty(); }, patience));
    // The dialog's status line is red.
    EXPECT_TRUE(eventually([&] { return statusColours(dialogWindow).red > 20; }, patience))
        << debugLog();
    EXPECT_EQ(statusColours(dialogWindow).green, 0);
    EXPECT_TRUE(lumira.running());
}

// The customer display comes up on top while the cashier's keyboard stays in the dialog, also
// under a window manager that gives new windows the focus: Tab reaches "Preruš platbu" (past the
// QR check box, the protocol version and the message, the fields a payment leaves enabled) and
// Enter stops the payment at once, without the bank's 90 seconds waited out.
TEST_F(QrPaymentBlackbox, TheCashierStopsThePaymentByKeyboardWhileTheCustomerLooks) {
    underWindowManager = true;
    upToTheCustomer(true, "Return");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(xdotool({"getwindowfocus"}), dialogWindow.id + "\n")
        << "the keyboard left the dialog";

    xdotool({"key", "--delay", "200", "Tab", "Tab", "Tab", "Return"});
    EXPECT_TRUE(poleShowsAfterPayment(clearScreen + toLine1 + " Platba ZAMIETNUTA\r\n"))
        << "the payment was not stopped";
    EXPECT_TRUE(visibleWindows("--name", refusalBoxName).empty()) << "a stop is no refusal";
    EXPECT_TRUE(lumira.running());
}

// With a panel at the top of the screen that holds the tray icon, the dialog opens in the work
// area the panel leaves free, its frame clear of the icon: the operator still reaches the tray
// menu while the dialog is open (over the icon, the click would land on the dialog).
TEST_F(QrPaymentBlackbox, TheDialogLeavesTheTrayPanelFree) {
    startUnderTheTrayPanel(1024, 768);
    ASSERT_FALSE(HasFatalFailure());
    const std::optional<ScreenRect> area = workArea(screen());
    ASSERT_TRUE(area.has_value());
    ASSERT_GE(area->y, 24) << "the panel's strip is no part of the work area";
    const std::optional<ScreenRect> framed = openFramedDialog();
    ASSERT_TRUE(framed.has_value()) << "no frame";
    // At the area's top right, the frame 5 pixels from its edges.
    EXPECT_EQ(framed->y, area->y + 5);
    EXPECT_EQ(framed->x + framed->width, area->x + area->width - 5);
    expectTheTrayPanelFree(*framed);
    EXPECT_TRUE(lumira.running());
}

// The place the dialog was closed at is written by a Save of the settings with nothing edited,
// and after a restart the dialog opens there again: the frame's place, on a 1280 × 800 screen
// with the tray panel at the top. (Put back at its inside, each cycle took the dialog up by its
// title bar, over the panel.)
TEST_F(QrPaymentBlackbox, SavedAndRestartedTheDialogOpensWhereItWas) {
    startUnderTheTrayPanel(1280, 800);
    ASSERT_FALSE(HasFatalFailure());
    const std::optional<ScreenRect> first = openFramedDialog();
    ASSERT_TRUE(first.has_value()) << "no frame";
    closeDialog();
    ASSERT_FALSE(HasFatalFailure());
    saveSettingsUnedited();
    ASSERT_FALSE(HasFatalFailure());
    const std::string saved = readFileBytes(programDir / "config_pay.ini");
    EXPECT_NE(saved.find("winTop=" + std::to_string(first->y) + "\r\n"), std::string::npos)
        << saved;
    EXPECT_NE(saved.find("winLeft=" + std::to_string(first->x) + "\r\n"), std::string::npos)
        << saved;

    for (int cycle = 1; cycle <= 2; ++cycle) {
        restart();
        ASSERT_FALSE(HasFatalFailure());
        const std::optional<ScreenRect> again = openFramedDialog();
        ASSERT_TRUE(again.has_value()) << "no frame";
        EXPECT_EQ(again->x, first->x) << "cycle " << cycle;
        EXPECT_EQ(again->y, first->y) << "cycle " << cycle;
        expectTheTrayPanelFree(*again);
        closeDialog();
        ASSERT_FALSE(HasFatalFailure());
        if (cycle == 1) {
            saveSettingsUnedited();
            ASSERT_FALSE(HasFatalFailure());
        }
    }
    EXPECT_TRUE(lumira.running());
}

// Saved places over the panel, past the work area's bottom and past its right edge: the whole
// frame opens in the work area, clear of the tray icon.
TEST_F(QrPaymentBlackbox, ASavedPlaceOffTheWorkAreaKeepsTheFrameInIt) {
    startUnderTheTrayPanel(1280, 800);
    ASSERT_FALSE(HasFatalFailure());
    const std::optional<ScreenRect> area = workArea(screen());
    ASSERT_TRUE(area.has_value());
    ASSERT_GE(area->y, 24) << "the panel's strip is no part of the work area";
    const long areaRight = area->x + area->width;
    const long areaBottom = area->y + area->height;
    // Where the frame stands: a place on the panel is none, and the dialog opens at its default
    // place, 5 pixels from the area's top right; a frame that would pass the area's bottom or
    // right edge ends 5 pixels before it.
    struct Case {
        const char* what;
        int top, left;
        bool atTopRight, atBottom, atRight;
    } cases[] = {
        {"over the panel", 9, 976, true, false, false},
        {"past the bottom", 600, 976, false, true, false},
        {"past the bottom and the right", 700, 1200, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart(config("winTop=" + std::to_string(c.top) + "\r\nwinLeft=" + std::to_string(c.left) +
                       "\r\n"));
        ASSERT_FALSE(HasFatalFailure());
        const std::optional<ScreenRect> framed = openFramedDialog();
        ASSERT_TRUE(framed.has_value()) << "no frame";
        if (c.atTopRight) {
            EXPECT_EQ(framed->y, area->y + 5);
            EXPECT_EQ(framed->x + framed->width, areaRight - 5);
        }
        if (c.atBottom) {
            EXPECT_EQ(framed->y + framed->height, areaBottom - 5);
        }
        if (c.atRight) {
            EXPECT_EQ(framed->x + framed->width, areaRight - 5);
        } else if (!c.atTopRight) {
            EXPECT_EQ(framed->x, c.left);
        }
        expectTheTrayPanelFree(*framed);
        closeDialog();
        ASSERT_FALSE(HasFatalFailure());
    }
    EXPECT_TRUE(lumira.running());
}

} // namespace
