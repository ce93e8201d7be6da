// A QR payment in the real program, as the operator and the customer see it: the dialog opened
// from the tray, the amount typed, the customer display window and the pole display (a
// pseudo-terminal) showing the payment, and the bank's answer coming through a real mosquitto
// broker after the identifier came from the HTTPS fake of the REST API.
#include "QrDialogFixture.h"
#include "Utils/QrNotificationSupport.h"
#include "support/QrDecode.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>

namespace {

// The topic prefix the register's test certificate gives.
const std::string topicBase = "VAT-SK2020123456/POKL-88812345678";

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

class QrPaymentBlackbox : public QrDialogFixture {
protected:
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

    std::unique_ptr<Publisher> publisher;
    std::size_t paymentShownAt = 0;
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

} // namespace
