// The QR payment dialog as a window: its controls, the amount box, Enter, a payment as the
// operator sees it, a close during a payment, an error in the payment handler, the QR picture,
// and its own event loop that leaves other windows usable.
#include "qrui/windows/FormMiravo.h"

#include "DrawnColours.h"

#include "hub/Qrconfig.h"
#include "qrui/ScriptedQrDialogServices.h"
#include "shared/Exceptioncorvane.h"
#include "support/QrDecode.h"
#include "support/ScriptedMessageBox.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Keeps one dialog object per test and shows it as often as needed. Payments go to
// ScriptedServices, which records the calls and runs onPay while a payment waits, so a test can
// act in the middle of one.
class FormMiravoTest : public ::testing::Test {
protected:
    // The dialog member is already built when this body runs. The values reach its boxes only
    // because each showing reads config again, which the tests of the first showing rely on.
    FormMiravoTest() {
        config.bank.vs = "1234";
        config.bank.iban = "SK8975000000000012345671";
        config.bank.msg = "Doklad 7";
        config.nopSrv.bankTim = 5000;
    }

    // Focus checks need an active window, so this waits for activation and not just for
    // visibility. The ASSERT leaves only this function: after a failure here the test itself goes
    // on.
    void open() {
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    // Sends single key presses instead of setting the text, so that the box's filtering of each
    // key takes part.
    void typeAmount(const QString& keys) {
        dialog.EditAmount->clear();
        QTest::keyClicks(dialog.EditAmount, keys);
    }
    QString statusColour() const { return dialog.lblStatus->styleSheet(); }

    // The dialog is declared last since it is built from config and services; it is also destroyed
    // first, while both still exist.
    QrConfig config;
    ScriptedMessageBox boxes;
    ScriptedServices services;
    TFormMiravo dialog{config, services};
};

TEST_F(FormMiravoTest, TheWindowAndWhatAShowingResets) {
    // Searched as plain QObject because the list also holds a timer, which is no widget.
    for (const char* name :
         {"TimerMiravo", "EditAmount", "EditBankVs", "EditBankSs", "EditBankKs", "EditBankIban",
          "EditBankMsg", "EditQrId", "ComboBoxPayMe", "ButtonCancel", "ButtonSpracujPlatbu",
          "CheckBoxQr", "ProgressBarMiravo", "lblStatus", "panelQr", "imgQr"}) {
        EXPECT_NE(dialog.findChild<QObject*>(QString::fromUtf8(name)), nullptr) << name;
    }
    EXPECT_EQ(dialog.windowTitle(), QString(30, QLatin1Char(' ')) + "Lumira");
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(dialog.isWindow());
    EXPECT_EQ(dialog.size(), QSize(297, 428));
    {
        // Before the first payment the picture holds the placeholder code.
        TempDir dir;
        const auto picture = dir / "placeholder.png";
        ASSERT_TRUE(dialog.imgQr->pixmap().save(QString::fromStdString(picture.string())));
        EXPECT_EQ(decodeQrPicture(picture), "https://lumira.example");
    }

    open();
    EXPECT_TRUE(dialog.shown());
    EXPECT_EQ(dialog.EditAmount->text(), "0");
    EXPECT_EQ(dialog.EditBankVs->text(), "1234");
    EXPECT_EQ(dialog.EditBankIban->text(), "SK8975000000000012345671");
    EXPECT_FALSE(dialog.EditBankVs->isEnabled());
    EXPECT_TRUE(dialog.EditBankMsg->isEnabled());
    // The version preselected at first; the test later picks index 0, so the second showing can
    // tell a kept choice from a reset one.
    EXPECT_EQ(dialog.ComboBoxPayMe->currentIndex(), 1);
    EXPECT_FALSE(dialog.ButtonCancel->isEnabled());
    EXPECT_EQ(dialog.lblStatus->text(), "");

    // A payment, then a new showing: everything but the PayMe version and the picture resets.
    typeAmount("5");
    dialog.ButtonSpracujPlatbu->click();
    ASSERT_EQ(dialog.EditQrId->text(), "QR-1");
    ASSERT_FALSE(dialog.imgQr->pixmap().isNull());
    dialog.ComboBoxPayMe->setCurrentIndex(0);
    // Unticks the box and so leaves QR mode for PayMe mode, where the variable symbol can be
    // edited; the next showing must tick it again and lock the field.
    dialog.CheckBoxQr->click();
    EXPECT_TRUE(dialog.EditBankVs->isEnabled()) << "PayMe mode";
    dialog.close();
    EXPECT_FALSE(dialog.shown());
    EXPECT_TRUE(services.called("closeDisplayForm"));
    // The same dialog object is shown a second time, so whatever is empty or back at its default
    // now was reset by the showing.
    open();
    EXPECT_EQ(dialog.EditAmount->text(), "0");
    EXPECT_TRUE(dialog.CheckBoxQr->isChecked());
    EXPECT_FALSE(dialog.EditBankVs->isEnabled());
    EXPECT_EQ(dialog.EditQrId->text(), "");
    EXPECT_EQ(dialog.ComboBoxPayMe->currentIndex(), 0);
    EXPECT_FALSE(dialog.imgQr->pixmap().isNull());
    EXPECT_EQ(dialog.ButtonSpracujPlatbu->text(), "Spracuj platbu");
}

// The cancel button, disabled until a payment runs, does not look like the payment button
// beside it.
TEST_F(FormMiravoTest, TheDisabledCancelButtonIsDrawnGreyed) {
    open();
    ASSERT_FALSE(dialog.ButtonCancel->isEnabled());
    ASSERT_TRUE(dialog.ButtonSpracujPlatbu->isEnabled());
    // Compares the darkest colour each button is drawn with, which is what the eye gets, rather
    // than the enabled flag. With lightness from 0 to 255, a payment button at 0 needs a cancel
    // button of at least 41.
    const QColor cancel = darkestDrawnColour(dialog.ButtonCancel);
    const QColor pay = darkestDrawnColour(dialog.ButtonSpracujPlatbu);
    EXPECT_GT(cancel.lightness(), pay.lightness() + 40)
        << cancel.name().toStdString() << " " << pay.name().toStdString();
}

TEST_F(FormMiravoTest, TheAmountBoxAndEnter) {
    open();
    // Keys are filtered one by one as typed. In "12,345" the comma becomes a point and the third
    // decimal is dropped, not rounded: 12.34. "+1e3" loses the sign and the letter and leaves 13,
    // the ninth digit of "123456789" is refused, and in "1.5.5" the second point is, which gives
    // 1.55.
    const struct {
        const char* keys;
        const char* text;
    } cases[] = {
        {"12,345", "12.34"},       {"-5", "5"},       {"+1e3", "13"},
        {"123456789", "12345678"}, {"1.5.5", "1.55"}, {"", ""},
    };
    for (const auto& c : cases) {
        typeAmount(QString::fromUtf8(c.keys));
        EXPECT_EQ(dialog.EditAmount->text(), QString::fromUtf8(c.text)) << c.keys;
    }

    // Enter with an amount of 0 moves no focus to a disabled button and enables nothing.
    dialog.ButtonSpracujPlatbu->setEnabled(false);
    typeAmount("0");
    QTest::keyClick(dialog.EditAmount, Qt::Key_Return);
    EXPECT_FALSE(dialog.ButtonSpracujPlatbu->isEnabled());
    // Enter in another box with an amount above 0 enables and focuses the payment button.
    typeAmount("2,5");
    dialog.EditBankMsg->setFocus();
    QTest::keyClick(dialog.EditBankMsg, Qt::Key_Return);
    EXPECT_TRUE(dialog.ButtonSpracujPlatbu->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), dialog.ButtonSpracujPlatbu);
    EXPECT_TRUE(services.calls.empty()) << "Enter starts no payment";
}

TEST_F(FormMiravoTest, TheAmountEnterAndEnterAgainPays) {
    // Each key goes where the focus is, as the operator's keyboard sends it.
    const auto press = [](Qt::Key key) {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), key);
    };
    for (const Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(enter == Qt::Key_Return ? "Return" : "keypad Enter");
        // The services live through both rounds, so the calls of the first would otherwise count
        // in the second.
        services.calls.clear();
        open();
        ASSERT_EQ(QApplication::focusWidget(), dialog.EditAmount);
        typeAmount("25,00");
        // Return in both rounds; only the second key, which starts the payment, changes to the
        // keypad Enter.
        press(Qt::Key_Return);
        ASSERT_EQ(QApplication::focusWidget(), dialog.ButtonSpracujPlatbu);
        EXPECT_TRUE(services.calls.empty()) << "the first Enter only moves the focus";

        // While the payment waits, Enter in the amount box and on the button starts nothing.
        services.onPay = [&] {
            QTest::keyClick(dialog.EditAmount, Qt::Key_Return);
            QTest::keyClick(dialog.ButtonSpracujPlatbu, enter);
            return true;
        };
        press(enter);
        ASSERT_FALSE(services.calls.empty()) << "the second Enter starts the payment";
        EXPECT_EQ(services.calls[0], "prepareQr 25.000000");
        EXPECT_EQ(std::count(services.calls.begin(), services.calls.end(), "payByQr QR-1"), 1);
        EXPECT_EQ(dialog.lblStatus->text(), "QR platba potvrdená");
        dialog.close();
    }
}

TEST_F(FormMiravoTest, APaymentAndACloseDuringIt) {
    open();
    typeAmount("25,5");
    bool timerDuringWait = false;
    services.onPay = [&] {
        timerDuringWait = dialog.TimerMiravo->isActive();
        EXPECT_EQ(dialog.lblStatus->text(), "Overujem QR platbu...");
        EXPECT_FALSE(dialog.ButtonSpracujPlatbu->isEnabled());
        EXPECT_TRUE(dialog.ButtonCancel->isEnabled());
        // The operator closes the dialog while the payment waits.
        dialog.close();
        EXPECT_TRUE(dialog.isVisible()) << "the close waits for the payment";
        return true;
    };
    // The click returns only when the payment has ended, so the close requested inside onPay has
    // been carried out by then. The payment is still finished first: confirmed status, full
    // progress bar and result slip.
    dialog.ButtonSpracujPlatbu->click();
    EXPECT_TRUE(timerDuringWait);
    EXPECT_EQ(dialog.lblStatus->text(), "QR platba potvrdená");
    EXPECT_NE(statusColour().indexOf("#008000"), -1);
    EXPECT_EQ(dialog.ProgressBarMiravo->value(), dialog.ProgressBarMiravo->maximum());
    EXPECT_FALSE(dialog.TimerMiravo->isActive());
    EXPECT_TRUE(services.called("resultSlip 25.500000 yes"));
    EXPECT_FALSE(dialog.isVisible()) << "closed once the payment ended";
    EXPECT_FALSE(dialog.shown());
}

// Restoring a minimized window shows it again, and a showing normally clears the boxes. During a
// payment that must not happen: the amount 7 and the waiting status have to survive.
TEST_F(FormMiravoTest, RestoringTheWindowDuringAPaymentResetsNothing) {
    open();
    typeAmount("7");
    services.onPay = [&] {
        dialog.showMinimized();
        // Lets the window's state change be processed before the next one, and again before the
        // texts are read.
        QTest::qWait(50);
        dialog.showNormal();
        QTest::qWait(50);
        EXPECT_EQ(dialog.EditAmount->text(), "7");
        EXPECT_EQ(dialog.lblStatus->text(), "Overujem QR platbu...");
        return false;
    };
    dialog.ButtonSpracujPlatbu->click();
    // onPay returned false, so the payment is unconfirmed and the button now offers to verify it
    // instead of starting a new one.
    EXPECT_EQ(dialog.ButtonSpracujPlatbu->text(), "Over platbu");
}

TEST_F(FormMiravoTest, AnErrorInThePaymentIsShownAndTheDialogStaysUsable) {
    open();
    typeAmount("10");
    // The return type is spelled out because a body that only throws would be deduced as returning
    // void.
    services.onPay = []() -> bool {
        throw Exception(QStringLiteral("Certifikát nenačítaný."));
    };
    dialog.ButtonSpracujPlatbu->click();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Certifikát nenačítaný.");
    EXPECT_TRUE(dialog.ButtonSpracujPlatbu->isEnabled());
    EXPECT_FALSE(dialog.TimerMiravo->isActive());
    // The exception must also end the flow's busy state; the enabled button and stopped timer
    // alone would not show that.
    EXPECT_FALSE(dialog.flow().busy());
}

TEST_F(FormMiravoTest, APaymeLinkThatCannotBeEncodedClearsThePicture) {
    open();
    typeAmount("1");
    // A normal payment first, so that there is a picture to lose; the empty one further down then
    // proves it was cleared.
    dialog.ButtonSpracujPlatbu->click();
    ASSERT_FALSE(dialog.imgQr->pixmap().isNull());

    dialog.CheckBoxQr->click();
    // The largest QR symbol, version 40 at level L, holds 4296 alphanumeric characters, so 8000
    // cannot be encoded at any error correction level.
    services.paymeLink = std::string(8000, 'A'); // beyond the largest symbol
    dialog.ButtonSpracujPlatbu->click();
    EXPECT_TRUE(dialog.imgQr->pixmap().isNull());
    EXPECT_EQ(dialog.lblStatus->text(), "Payme platba");
    // The missing picture does not stop the PayMe payment: status and timer go on as usual until
    // the operator cancels, which stops the timer and empties the progress bar.
    EXPECT_TRUE(dialog.TimerMiravo->isActive());
    dialog.ButtonCancel->click();
    EXPECT_FALSE(dialog.TimerMiravo->isActive());
    EXPECT_EQ(dialog.ProgressBarMiravo->value(), 0);
}

TEST_F(FormMiravoTest, ItsOwnLoopLeavesOtherWindowsUsable) {
    QWidget other;
    auto* button = new QPushButton(QStringLiteral("other"), &other);
    other.resize(200, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });

    bool checked = false;
    // Scheduled before showModal(), which blocks in its own event loop; that loop runs this
    // callback, and the close at its end lets showModal() return.
    QTimer::singleShot(50, [&] {
        EXPECT_TRUE(dialog.isVisible());
        // Despite the method's name no modal widget may be active, or Qt would keep input from the
        // other window.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        checked = true;
        dialog.close();
    });
    dialog.showModal();
    EXPECT_TRUE(checked);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
