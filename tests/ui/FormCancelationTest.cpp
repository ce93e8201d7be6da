// The storno/refund window as the operator works it: keys typed into its fields, its button, the
// terminal reached through recording drivers. What its fields make of the typing is what these
// tests look at: the amount's range, the transaction ID's length, the expiry's mask, Tab that
// always moves on, and the sequence number's length checked when the operator asks to process.
#include "shell/windows/FormCancelation.h"

#include "EnterKeys.h"
#include "ModalDriver.h"
#include "hub/InstallationSettings.h"
#include "hub/RecordingDrivers.h"
#include "hub/UnitDM.h"
#include "platform/Files.h"
#include "shell/TrayDoubles.h"
#include "support/FakeClock.h"
#include "support/ScriptedMessageBox.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class FormCancelationTest : public ::testing::Test {
protected:
    ~FormCancelationTest() override {
        form.reset();
        hub.reset();
    }

    // A hub of terminal `type` (1 GP, 2 CSOB) with recording drivers, its last answer `last`,
    // and the window over it.
    void make(int type, const std::function<void(TransactionResult&)>& last = {}) {
        writeFileBytes(dir / "config_pay.ini",
                       "[terminal]\ntype=" + std::to_string(type) +
                           "\ncontrol_flag=1\n[program]\nprnEnable=0\nposToEcr=0\n");
        hub = std::make_unique<TDM>(dir.path(), clock, InstallationSettings{});
        drivers = installRecordingDrivers(*hub);
        if (last) {
            last(hub->result);
        }
        form = std::make_unique<TFormCancelation>(*hub, printer);
    }

    template <typename T = QLineEdit> T* field(const char* name) const {
        T* widget = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Shows the window in `mode` and runs `operate` inside it once it is up.
    void operate(int mode, const std::function<void()>& whileOpen) {
        whenModal([this](QWidget* w) { return w == form.get(); },
                  [&whileOpen, this](QWidget*) {
                      // Focus moves only inside the active window.
                      form->activateWindow();
                      EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
                      whileOpen();
                      if (form->isVisible()) {
                          form->reject();
                      }
                  });
        form->showMode(mode);
    }
    void press() { field<QPushButton>("ButtonSpracujTransakciu")->click(); }
    // Waits for the focus changes and the rule's deferred focus to be done.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
    }

    TempDir dir;
    FakeClock clock;
    ScriptedMessageBox boxes{IDYES};
    traytest::RecordingPrinter printer;
    std::unique_ptr<TDM> hub;
    RecordingDrivers drivers{};
    std::unique_ptr<TFormCancelation> form;
};

// Typed amounts are brought into 0..1500 when the operator leaves the box or confirms: a typed
// 2000 is 1500, never a truncated 200; amounts within the range are kept as typed.
TEST_F(FormCancelationTest, TypedAmountsAreClampedOnCommitNotCut) {
    struct Case {
        const char* typed;
        const char* shown;
        const char* refunded;
    };
    const std::vector<Case> cases = {
        {"2000", "1500", "refund(0,1500,1,)"},
        {"1500.01", "1500", "refund(0,1500,1,)"},
        {"12.5", "12.5", "refund(0,12.5,1,)"},
        {"999999", "1500", "refund(0,1500,1,)"},
    };
    make(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        drivers.csob->calls.clear();
        QString afterEnter;
        QString question;
        operate(1, [&] {
            QLineEdit* amount = field("EditAmount");
            amount->setFocus();
            amount->selectAll();
            QTest::keyClicks(amount, QString::fromLatin1(c.typed));
            QTest::keyClick(amount, Qt::Key_Return); // moves on: the amount is committed
            settle();
            afterEnter = amount->text();
            press();
        });
        EXPECT_EQ(afterEnter, QString::fromLatin1(c.shown));
        ASSERT_FALSE(boxes.shown().empty());
        EXPECT_TRUE(boxes.shown().back().text.endsWith(
            QStringLiteral("Suma: ") + QString::fromLatin1(c.shown) + QStringLiteral(" EUR")))
            << boxes.shown().back().text.toStdString();
        EXPECT_EQ(drivers.csob->calls, std::vector<std::string>{c.refunded});
    }
}

// A transaction ID prefilled from the last answer keeps all its digits (IDs reach ten digits;
// the form's nine-character limit would cut them) and reaches the terminal whole.
TEST_F(FormCancelationTest, APrefilledTransactionIdIsNeverCut) {
    make(2, [](TransactionResult& r) {
        r.transId = 1234567890;
        r.amount = 10;
        r.authCode = "A1";
    });
    QString shown;
    operate(0, [&] {
        shown = field("EditTransID")->text();
        press();
    });
    EXPECT_EQ(shown, QStringLiteral("1234567890"));
    ASSERT_EQ(drivers.csob->calls.size(), 1u);
    EXPECT_EQ(drivers.csob->calls[0], "cancel(1234567890,1,10,A1)");
}

// The expiry is typed as MM/YY; the slash is the mask's and not part of the value: 12/27 reaches
// the terminal as 2712. An incomplete expiry keeps the focus on Enter.
TEST_F(FormCancelationTest, TheExpiryMaskSlashIsNotPartOfTheValue) {
    make(1, [](TransactionResult& r) {
        r.amount = 10;
        r.seqNumber = "000012345";
    });
    QString shownText;
    bool stayedOnIncomplete = false;
    operate(0, [&] {
        QLineEdit* expiry = field("MaskEditExpiration");
        expiry->setFocus();
        settle();
        QTest::keyClicks(expiry, QStringLiteral("12"));
        QTest::keyClick(expiry, Qt::Key_Return);
        settle();
        stayedOnIncomplete = expiry->hasFocus();
        QTest::keyClicks(expiry, QStringLiteral("27"));
        shownText = expiry->displayText();
        press();
    });
    EXPECT_EQ(shownText, QStringLiteral("12/27"));
    EXPECT_TRUE(stayedOnIncomplete);
    ASSERT_EQ(drivers.gp->calls.size(), 1u);
    const std::string today =
        QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString();
    EXPECT_EQ(drivers.gp->calls[0], "cancel(10,2712,000012345," + today + ",1)")
        << drivers.gp->calls[0];
}

// The operator works the window by keyboard alone: the amount, Enter, the authorisation code,
// Enter, the transaction ID, Enter (each Enter moves on, the last one to the button), and Enter
// once more presses the button: the question comes up, once. Return and the keypad's Enter alike.
TEST_F(FormCancelationTest, KeyboardAloneEnterOnTheButtonAsksOnce) {
    make(2);
    for (const EnterKey& enter : enterKeys) {
        SCOPED_TRACE(enter.name);
        const std::size_t before = boxes.shown().size();
        boxes.queue(IDNO);
        QWidget* focusBeforeLastEnter = nullptr;
        operate(0, [&] {
            // Each key goes where the focus is, as the operator's keyboard sends it.
            const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
                ASSERT_NE(QApplication::focusWidget(), nullptr);
                QTest::keyClick(QApplication::focusWidget(), k, m);
                settle();
            };
            const auto type = [&key](const char* text) {
                key(Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(text));
            };
            settle();
            type("3.5");
            key(enter.key, enter.modifier);
            type("AUTH1");
            key(enter.key, enter.modifier);
            type("42");
            key(enter.key, enter.modifier);
            focusBeforeLastEnter = QApplication::focusWidget();
            key(enter.key, enter.modifier);
        });
        EXPECT_EQ(focusBeforeLastEnter, field<QPushButton>("ButtonSpracujTransakciu"));
        ASSERT_EQ(boxes.shown().size(), before + 1) << "the question, exactly once";
        EXPECT_EQ(boxes.shown().back().caption, QStringLiteral("Spracovanie transakcie"));
        EXPECT_TRUE(drivers.csob->calls.empty()) << "answered No";
    }
}

// Tab and Shift+Tab always move on, from every field of the GP storno window whatever it holds:
// the sequence number prefilled from the terminal ("000042", shorter than the 9 characters a
// storno needs), an expiry half typed, the date (whose parts are no stops of their own). Enter
// moves on from the sequence number too.
TEST_F(FormCancelationTest, TabAndShiftTabAlwaysMoveOn) {
    make(1, [](TransactionResult& r) {
        r.amount = 10;
        r.seqNumber = "000042";
    });
    const struct {
        const char* name;
        const char* field;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {"Tab from the sequence number", "EditSeqNumber", Qt::Key_Tab, Qt::NoModifier},
        {"Shift+Tab from the sequence number", "EditSeqNumber", Qt::Key_Backtab, Qt::ShiftModifier},
        {"Enter from the sequence number", "EditSeqNumber", Qt::Key_Return, Qt::NoModifier},
        {"Tab from a half-typed expiry", "MaskEditExpiration", Qt::Key_Tab, Qt::NoModifier},
        {"Shift+Tab from a half-typed expiry", "MaskEditExpiration", Qt::Key_Backtab,
         Qt::ShiftModifier},
        {"Tab from the date", "DateOrig", Qt::Key_Tab, Qt::NoModifier},
        {"Shift+Tab from the date", "DateOrig", Qt::Key_Backtab, Qt::ShiftModifier},
    };
    operate(0, [&] {
        EXPECT_EQ(field("EditSeqNumber")->text(), QStringLiteral("000042"));
        QTest::keyClicks(field("MaskEditExpiration"), QStringLiteral("12"));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            QWidget* from = field<QWidget>(c.field);
            from->setFocus();
            settle();
            ASSERT_EQ(QApplication::focusWidget(), from);
            QTest::keyClick(from, c.key, c.modifiers);
            settle();
            EXPECT_NE(QApplication::focusWidget(), from);
            EXPECT_NE(QApplication::focusWidget(), nullptr);
        }
    });
    EXPECT_TRUE(boxes.shown().empty());
}

// The sequence number's length is checked once, when the operator asks to process, the same way
// for the mouse and the keyboard: the box names the field, the focus goes back into it, nothing
// reaches the terminal.
TEST_F(FormCancelationTest, AShortSequenceNumberIsRefusedWhenProcessedByMouseOrKeyboard) {
    make(1, [](TransactionResult& r) {
        r.amount = 10;
        r.seqNumber = "000042";
    });
    for (const bool keyboard : {false, true}) {
        SCOPED_TRACE(keyboard ? "Enter on the button" : "a click on the button");
        const std::size_t before = boxes.shown().size();
        QWidget* focusAfter = nullptr;
        operate(0, [&] {
            QTest::keyClicks(field("MaskEditExpiration"), QStringLiteral("1227"));
            auto* button = field<QPushButton>("ButtonSpracujTransakciu");
            if (keyboard) {
                field("EditSeqNumber")->setFocus();
                settle();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                settle();
                ASSERT_EQ(QApplication::focusWidget(), button);
                QTest::keyClick(button, Qt::Key_Return);
            } else {
                QTest::mouseClick(button, Qt::LeftButton);
            }
            settle();
            focusAfter = QApplication::focusWidget();
        });
        ASSERT_EQ(boxes.shown().size(), before + 1) << "the refusal, and no question";
        EXPECT_EQ(boxes.shown().back().caption, QString::fromUtf8("Nesprávne sekvenčné číslo."));
        EXPECT_TRUE(
            boxes.shown().back().text.startsWith(QString::fromUtf8("Sekvenčné číslo '000042'")))
            << boxes.shown().back().text.toStdString();
        EXPECT_EQ(focusAfter, field("EditSeqNumber"));
        EXPECT_TRUE(drivers.gp->calls.empty());
    }
}

} // namespace
