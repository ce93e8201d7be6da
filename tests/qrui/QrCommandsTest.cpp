// The tray commands of the QR windows: when the payment dialog opens, stays single and keeps its
// item off, and how the status and recent-payments windows are opened or brought forward.
#include "qrui/QrCommands.h"

#include "hub/Qrconfig.h"
#include "shared/Exceptioncorvane.h"
#include "support/ScriptedMessageBox.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Stands in for the real windows: the shown flags tell the commands what is open, calls keeps the
// order of actions, and item keeps the menu item's changes apart from them. Only runPaymentDialog
// changes a flag itself; for the other two windows the test sets statusShown or paymentsShown.
class ScriptedWindows final : public QrWindows {
public:
    bool dialogShown = false;
    bool statusShown = false;
    bool paymentsShown = false;
    std::function<void()> whileDialogRuns = [] {
    };
    std::vector<std::string> calls;
    std::vector<bool> item; // every change of the payment item

    bool paymentDialogShown() const override { return dialogShown; }
    void focusPaymentDialog() override { calls.push_back("focus dialog"); }
    // Acts as a modal dialog: whileDialogRuns is called synchronously, so whatever it does happens
    // while dialogShown is true and the outer click has not returned. If the callback throws, the
    // last assignment is skipped and dialogShown stays true until the test resets it.
    void runPaymentDialog() override {
        calls.push_back("run dialog");
        dialogShown = true;
        whileDialogRuns();
        dialogShown = false;
    }
    bool statusWindowShown() const override { return statusShown; }
    void raiseStatusWindow() override { calls.push_back("raise status"); }
    void showStatusWindow() override { calls.push_back("show status"); }
    bool paymentsWindowShown() const override { return paymentsShown; }
    void focusPaymentsWindow() override { calls.push_back("focus payments"); }
    void showPaymentsWindow() override { calls.push_back("show payments"); }
    void setPaymentItemEnabled(bool enabled) override { item.push_back(enabled); }
};

class QrCommandsTest : public ::testing::Test {
protected:
    // Grants both conditions for a payment, so each test starts from the allowed case and takes
    // away only what it examines.
    QrCommandsTest() {
        config.qrCode.qrEnable = true;
        config.certLoaded = true;
    }

    QrConfig config;
    ScriptedMessageBox boxes;
    ScriptedWindows windows;
    // Declared last because members are built in declaration order and this one takes config and
    // windows.
    QrCommands commands{config, windows};
};

TEST_F(QrCommandsTest, SwitchedOffOrWithoutCertificate) {
    config.qrCode.qrEnable = false;
    commands.QrPlatbaClick();
    EXPECT_TRUE(windows.calls.empty());
    EXPECT_TRUE(windows.item.empty());
    EXPECT_TRUE(boxes.shown().empty());

    // With QR switched on, the missing certificate is the only obstacle left. Two clicks must give
    // two boxes, so the warning is not a one-time notice.
    config.qrCode.qrEnable = true;
    config.certLoaded = false;
    commands.QrPlatbaClick();
    commands.QrPlatbaClick();
    ASSERT_EQ(boxes.shown().size(), 2u) << "the certificate dialog each time";
    EXPECT_EQ(boxes.shown()[0].caption, "Certifikát ku QR platbám nenačítaný.");
    EXPECT_EQ(boxes.shown()[0].text,
              "V konfigurácii aplikácie načítajte\r\nVaše autentifikačné údaje ku eKase.");
    EXPECT_TRUE(windows.calls.empty());
}

TEST_F(QrCommandsTest, TheDialogRunsOnceWithItsItemOff) {
    // The checks run inside the dialog: by then the item has had exactly one change, to off. The
    // nested click must end in focusPaymentDialog and must not turn the item on when it returns.
    windows.whileDialogRuns = [this] {
        EXPECT_TRUE(commands.paymentRunning());
        EXPECT_EQ(windows.item, std::vector<bool>{false});
        // A double click on the tray icon while the dialog is open.
        commands.QrPlatbaClick();
        EXPECT_FALSE(windows.item.back()) << "still off";
    };
    commands.QrPlatbaClick();
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"run dialog", "focus dialog"}));
    EXPECT_EQ(windows.item.back(), true);
    EXPECT_FALSE(commands.paymentRunning());
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(QrCommandsTest, APayExceptionIsShownAndTheItemComesBack) {
    // The throw passes out of runPaymentDialog into QrPlatbaClick, which turns it into a box. The
    // item list {false, true} proves that it was enabled again on this path too.
    windows.whileDialogRuns = [] {
        throw payException(QStringLiteral("Terminál je obsadený"), 5);
    };
    commands.QrPlatbaClick();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, "Chyba pri spracovaní QR platby");
    EXPECT_EQ(boxes.shown()[0].text, "Terminál je obsadený");
    EXPECT_EQ(windows.item, (std::vector<bool>{false, true}));

    // Other errors reach the program's error box, the item enabled all the same.
    windows.item.clear();
    windows.dialogShown = false; // the dialog closed as the exception left it
    windows.whileDialogRuns = [] {
        throw Exception(QStringLiteral("x"));
    };
    EXPECT_THROW(commands.QrPlatbaClick(), Exception);
    EXPECT_EQ(windows.item, (std::vector<bool>{false, true}));
}

TEST_F(QrCommandsTest, StatusAndRecentPaymentsOpenOnceThenComeForward) {
    // The fake's show methods leave the flags alone, so the test sets each one between the two
    // clicks to make the second click find the window open.
    commands.Overenieplatby1Click();
    windows.statusShown = true;
    commands.Overenieplatby1Click();
    commands.PoslednePlatbyClick();
    windows.paymentsShown = true;
    commands.PoslednePlatbyClick();
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"show status", "raise status",
                                                       "show payments", "focus payments"}));
}

} // namespace
