// The QR payment dialog's flow against a scripted window and scripted services: new QR payments
// (confirmed, refused, cancelled, without identifier or slip), the re-check, PayMe, the amount
// box's rules and the guards that keep a running payment single.
#include "qrui/QrDialogFlow.h"

#include "qrui/ScriptedQrDialogServices.h"

#include "hub/Qrconfig.h"
#include "platform/TrayStatus.h"
#include "shared/CodePage.h"
#include "shared/Exceptioncorvane.h"
#include "support/CommaLocale.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Plays the dialog window: tests edit in as the user would, and the flow reads it through input().
// Only the latest presented state is kept in last, so a state that exists during a wait has to be
// copied from inside a service callback.
class ScriptedView final : public QrDialogView {
public:
    QrDialogInput in;
    QrDialogState last;
    std::vector<std::string> qrSymbols;
    int amountFocus = 0;
    int payFocus = 0;
    QrPaymentRequest resetWith;

    QrDialogInput input() const override { return in; }
    void present(const QrDialogState& state) override { last = state; }
    // Fills the boxes from the request as a window would, so that later payments read the
    // settings' values back through input(). The payment mode returns to QR and the amount to "0";
    // paymeVersion is left as it was.
    void resetBoxes(const QrPaymentRequest& request) override {
        resetWith = request;
        in.amountText = "0";
        in.vs = request.vs;
        in.ss = request.ss;
        in.ks = request.ks;
        in.iban = request.iban;
        in.message = request.message;
        in.qrMode = true;
    }
    void showQrSymbol(const std::string& data) override { qrSymbols.push_back(data); }
    void focusAmount() override { ++amountFocus; }
    void focusPayButton() override { ++payFocus; }
};

// The idle entry as ScriptedServices::setTrayStatus records it: the icon index, a space, then the
// hint, which the flow hands over in code page 1250 and not in UTF-8.
const std::string idleHint = "0 " + codepage::utf8To1250("Platba ukončená");

class QrDialogFlowTest : public ::testing::Test {
protected:
    // The settings must be complete before formShow, which copies them into the boxes. Every test
    // therefore starts with a dialog that has been shown and reset, and with amountFocus already
    // at 1.
    QrDialogFlowTest() {
        config.bank.vs = "1234";
        config.bank.ss = "55";
        config.bank.ks = "0308";
        config.bank.iban = "SK8975000000000012345671";
        config.bank.msg = "Doklad 7";
        config.bank.firma = "Obchod";
        config.pd500.enable = true;
        config.pd500.celkom = "Celkom EUR";
        config.nopSrv.bankTim = 5000;
        flow.formShow();
    }

    // Types an amount and presses the payment button.
    void pay(const std::string& amount) {
        view.in.amountText = amount;
        flow.paymentClick();
    }
    const QrDialogState& shown() const { return view.last; }

    QrConfig config;
    ScriptedView view;
    ScriptedServices services;
    // Comes after config, view and services because it is constructed from them, and members are
    // built in declaration order.
    QrDialogFlow flow{config, view, services};
};

// One typed text with its expected outcome. In refused rows text is not compared, while value
// still is.
struct AmountCase {
    std::string typed;
    bool accepted;
    std::string text; // as the box then holds it
    double value;
};

// A decimal comma becomes a point, so "12,5" is held as "12.5". Two decimals pass and three do
// not; signs, exponents, spaces and a second separator are refused. An empty box or a lone point
// is accepted, since the user may still be typing, and counts as 0.
TEST(QrDialogAmount, TheBoxRules) {
    const AmountCase cases[] = {
        {"", true, "", 0.0},
        {"0", true, "0", 0.0},
        {"12", true, "12", 12.0},
        {"12,5", true, "12.5", 12.5},
        {"12.50", true, "12.50", 12.5},
        {",5", true, ".5", 0.5},
        {".", true, ".", 0.0},
        {"12345678", true, "12345678", 12345678.0},
        {"99999.99", true, "99999.99", 99999.99},
        {"123456789", false, "", 0.0},
        {"12.505", false, "", 0.0},
        {"1.2,3", false, "", 0.0},
        {"-1", false, "", 0.0},
        {"+1", false, "", 0.0},
        {"1e3", false, "", 0.0},
        {"1 2", false, "", 0.0},
        {"12\xe2\x82\xac", false, "", 0.0},
    };
    for (const AmountCase& c : cases) {
        const std::optional<std::string> text = acceptedAmountText(c.typed);
        EXPECT_EQ(text.has_value(), c.accepted) << c.typed;
        if (text) {
            EXPECT_EQ(*text, c.text) << c.typed;
        }
        // Checked for refused texts as well: they must read as 0.0, so "12.505" cannot turn into
        // an amount of 12.5 or 12.
        EXPECT_DOUBLE_EQ(amountBoxValue(c.typed), c.value) << c.typed;
    }
}

TEST(QrDialogAmount, ReadInTheCLocaleUnderADecimalCommaLocale) {
    CommaLocale comma;
    // Without an active decimal-comma locale the two checks below would pass and prove nothing, so
    // the test stops here if it could not be set.
    ASSERT_TRUE(comma.active()) << comma.error();
    EXPECT_DOUBLE_EQ(amountBoxValue("12.34"), 12.34);
    EXPECT_DOUBLE_EQ(amountBoxValue("12,34"), 12.34);
}

// Nothing is called at first, because the fixture's constructor has already run formShow; the
// checks look at what that left in the view.
TEST_F(QrDialogFlowTest, ShowingResetsFromTheSettings) {
    EXPECT_EQ(view.resetWith.vs, "1234");
    EXPECT_EQ(view.resetWith.iban, "SK8975000000000012345671");
    EXPECT_EQ(view.resetWith.message, "Doklad 7");
    EXPECT_DOUBLE_EQ(view.resetWith.amount, 0.0);
    EXPECT_TRUE(view.resetWith.paymeV2);
    EXPECT_TRUE(flow.shown());
    EXPECT_EQ(shown().status, "");
    // The bar's range is bankTim from the settings, 5000 in the fixture.
    EXPECT_EQ(shown().barMaximum, 5000);
    EXPECT_EQ(shown().payCaption, "Spracuj platbu");
    EXPECT_FALSE(shown().cancelEnabled);
    EXPECT_FALSE(shown().bankBoxesEnabled);
    EXPECT_EQ(view.amountFocus, 1);

    // The bank boxes can be edited only with QR mode off, so toggling the check box both ways must
    // open and close them again.
    flow.checkBoxQrClick(false);
    EXPECT_TRUE(shown().bankBoxesEnabled);
    flow.checkBoxQrClick(true);
    EXPECT_FALSE(shown().bankBoxesEnabled);
}

TEST_F(QrDialogFlowTest, AConfirmedQrPayment) {
    // Edited after the reset, so the payment must carry "77" from the box and not "55" from the
    // settings. In the same way paymeVersion 0 has to arrive as paymeV2 false.
    view.in.ss = "77";
    view.in.paymeVersion = 0;
    QrDialogState duringWait;
    // Runs inside payByQr, the only moment when the waiting state can be seen; it is copied
    // because the verdict soon overwrites view.last.
    services.onPay = [&] {
        duringWait = view.last;
        return true;
    };
    pay("25,50");

    // The full order of a confirmed payment: identifier, to-pay slip, wait, result slip. The typed
    // "25,50" shows up as 25.500000 because std::to_string writes six decimals.
    EXPECT_EQ(services.calls,
              (std::vector<std::string>{"prepareQr 25.500000", "toPaySlip 25.500000",
                                        "payByQr QR-1", "resultSlip 25.500000 yes"}));
    EXPECT_EQ(view.qrSymbols, std::vector<std::string>{"https://payme.example/QR-1"});
    EXPECT_EQ(services.paidWith.ss, "77");
    EXPECT_EQ(services.paidWith.message, "Doklad 7");
    EXPECT_EQ(services.paidWith.creditorName, "Obchod");
    EXPECT_FALSE(services.paidWith.paymeV2);
    EXPECT_TRUE(services.paidToPole);

    EXPECT_EQ(duringWait.status, "Overujem QR platbu...");
    EXPECT_EQ(duringWait.statusColour, StatusColour::windowText);
    EXPECT_TRUE(duringWait.timerRunning);
    EXPECT_FALSE(duringWait.payEnabled);
    EXPECT_TRUE(duringWait.cancelEnabled);
    EXPECT_EQ(duringWait.qrIdText, "QR-1");

    EXPECT_EQ(shown().status, "QR platba potvrdená");
    EXPECT_EQ(shown().statusColour, StatusColour::green);
    // No timer tick was sent in this test, so the full bar comes from the confirmation itself.
    EXPECT_EQ(shown().barPosition, 5000);
    EXPECT_FALSE(shown().timerRunning);
    EXPECT_EQ(shown().payCaption, "Spracuj platbu");
    EXPECT_TRUE(shown().payEnabled);
    EXPECT_FALSE(shown().cancelEnabled);
    EXPECT_EQ(services.tray,
              (std::vector<std::string>{"1 Prebieha spracovanie QR platby", idleHint}));
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_FALSE(flow.busy());
}

TEST_F(QrDialogFlowTest, ARefusedPaymentThenItsReChecks) {
    services.onPay = [] {
        return false;
    };
    // When the wait fails, the flow asks the services for state and error and builds the box from
    // both. The error is given in code page 1250 and must be readable again in the box.
    services.state = QR_ERR_NO_NOTIFICATION;
    services.error = codepage::utf8To1250("Notifikácia nedoručená");
    pay("10");

    EXPECT_EQ(shown().status, "QR platba zamietnutá");
    EXPECT_EQ(shown().statusColour, StatusColour::red);
    EXPECT_EQ(shown().barPosition, 0);
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].first, "Nepodarilo sa overiť QR platbu");
    EXPECT_EQ(services.boxes[0].second, "ErrorCode: -1501 - Notifikácia nedoručená");
    // A refusal without Cancel is printed as well, with confirmed false.
    EXPECT_TRUE(services.called("resultSlip 10.000000 no"));
    EXPECT_EQ(shown().payCaption, "Over platbu");
    EXPECT_TRUE(shown().cancelEnabled);
    EXPECT_TRUE(shown().payEnabled);

    // The re-check waits once more for the identifier shown; still nothing.
    services.calls.clear();
    // Copied inside notifyPayment, since the "Čakajte..." state is replaced as soon as the call
    // returns. Cancel is off here, unlike in the first wait.
    QrDialogState duringCheck;
    services.onNotify = [&] {
        duringCheck = view.last;
    };
    flow.paymentClick();
    // The exact list matters: a re-check keeps the identifier QR-1, so it fetches no new one and
    // prints no slip while the payment is still unconfirmed.
    EXPECT_EQ(services.calls, std::vector<std::string>{"notifyPayment QR-1 10.000000"});
    EXPECT_EQ(duringCheck.status, "Čakajte...");
    EXPECT_FALSE(duringCheck.payEnabled);
    EXPECT_FALSE(duringCheck.cancelEnabled);
    EXPECT_EQ(shown().status, "QR platba zamietnutá Over platbu");
    EXPECT_EQ(shown().statusColour, StatusColour::red);
    EXPECT_EQ(shown().payCaption, "Over platbu");
    EXPECT_EQ(services.boxes.size(), 1u) << "no box for a re-check";

    // The notification has come: confirmed, the confirmation slip, ready again.
    services.calls.clear();
    // notifyPayment returns nothing, so the verdict of a re-check is read from the payment state;
    // changing this one value is enough to turn the result.
    services.state = QR_STATE_OK;
    flow.paymentClick();
    EXPECT_EQ(services.calls, (std::vector<std::string>{"notifyPayment QR-1 10.000000",
                                                        "resultSlip 10.000000 yes"}));
    EXPECT_EQ(shown().status, "QR platba potvrdená");
    EXPECT_EQ(shown().statusColour, StatusColour::green);
    EXPECT_EQ(shown().payCaption, "Spracuj platbu");
    EXPECT_FALSE(shown().cancelEnabled);
}

TEST_F(QrDialogFlowTest, CancelDuringTheWaitAndInTheReCheckState) {
    // Cancel arrives from inside the wait, which then ends with false, as a stopped wait would.
    services.onPay = [&] {
        flow.cancelClick();
        EXPECT_TRUE(flow.cancelRequested());
        return false;
    };
    services.state = QR_ERR_NO_NOTIFICATION;
    pay("10");
    // The state still says that no notification came, yet a cancelled wait must show no error box
    // and print no result slip. The status text is emptied while its colour stays red.
    EXPECT_TRUE(services.called("stopWaiting"));
    EXPECT_FALSE(services.called("resultSlip"));
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_EQ(shown().status, "");
    EXPECT_EQ(shown().statusColour, StatusColour::red);
    EXPECT_EQ(shown().payCaption, "Spracuj platbu");
    EXPECT_FALSE(shown().cancelEnabled);
    EXPECT_TRUE(flow.newPaymentMode());

    // Refused without Cancel, then Cancel while idle: back to a new payment.
    services.onPay = [] {
        return false;
    };
    pay("10");
    // The idle Cancel below means something only in the re-check state, so the test stops if the
    // refusal did not lead there.
    ASSERT_EQ(shown().payCaption, "Over platbu");
    flow.cancelClick();
    EXPECT_EQ(shown().payCaption, "Spracuj platbu");
    EXPECT_EQ(shown().status, "");
    EXPECT_TRUE(shown().payEnabled);
    EXPECT_FALSE(shown().cancelEnabled);
    // An idle Cancel has no running wait to stop and must leave no request behind that could end
    // the next payment.
    EXPECT_FALSE(flow.cancelRequested());
    EXPECT_FALSE(services.called("closeDisplayForm")) << "QR mode leaves the display alone";
}

// Cancel can come in the last poll of a wait whose notification has already arrived: the
// payment is then confirmed, and its result slip is the cashier's record of it.
TEST_F(QrDialogFlowTest, ACancelThatLosesTheRaceToTheConfirmationStillPrintsTheResult) {
    // The wait reports success although Cancel was pressed during it. The returned true decides:
    // compare the cancelled wait above, where the same click followed by false prints nothing.
    services.onPay = [&] {
        flow.cancelClick();
        return true;
    };
    pay("10");
    EXPECT_TRUE(flow.paymentConfirmed());
    EXPECT_EQ(shown().status, QString::fromUtf8("QR platba potvrdená"));
    EXPECT_EQ(shown().statusColour, StatusColour::green);
    EXPECT_TRUE(services.called("resultSlip 10.000000 yes"));
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_EQ(shown().payCaption, "Spracuj platbu");
}

// Cancel pressed before the wait has begun (while the identifier is fetched, or while the to-pay
// slip prints) must not be lost to the wait, which would otherwise run its whole time.
TEST_F(QrDialogFlowTest, CancelBeforeTheWaitEndsThePaymentAsACancelledWaitDoes) {
    // duringPrepare chooses the hook in which Cancel is pressed, and calls is the complete list
    // expected. The row with an empty nextId checks precedence: both a Cancel and a missing
    // identifier are present, and the Cancel wins, so the box about the identifier stays away.
    struct Case {
        const char* where;
        bool duringPrepare;
        std::string nextId;
        std::vector<std::string> calls;
    } cases[] = {
        {"identifier", true, "QR-1", {"prepareQr 10.000000", "stopWaiting"}},
        {"no identifier", true, "", {"prepareQr 10.000000", "stopWaiting"}},
        {"to-pay slip",
         false,
         "QR-1",
         {"prepareQr 10.000000", "toPaySlip 10.000000", "stopWaiting"}},
    };
    for (const Case& c : cases) {
        // The services are shared by all rows, so the records are emptied to let each row compare
        // exact lists.
        services.calls.clear();
        services.boxes.clear();
        services.tray.clear();
        services.nextId = c.nextId;
        // Cancel has to be offered already at this early stage, so the hook checks the button
        // before pressing it.
        const auto cancel = [this] {
            EXPECT_TRUE(view.last.cancelEnabled) << "Cancel is offered";
            flow.cancelClick();
        };
        // Exactly one hook presses Cancel and the other does nothing. The explicit std::function
        // is needed because two different lambda types have no common type for the conditional
        // operator.
        services.onPrepare = c.duringPrepare ? std::function<void()>(cancel) : [] {
        };
        services.onToPaySlip = c.duringPrepare ? std::function<void()>([] {}) : cancel;
        pay("10");

        // stopWaiting follows the step during which Cancel was pressed, because the fake records
        // the step before it runs the hook. No payByQr may appear after it.
        EXPECT_EQ(services.calls, c.calls) << c.where << ": no wait, no result slip";
        EXPECT_TRUE(services.boxes.empty()) << c.where;
        EXPECT_EQ(shown().status, "") << c.where;
        EXPECT_EQ(shown().payCaption, "Spracuj platbu") << c.where;
        EXPECT_TRUE(shown().payEnabled) << c.where;
        EXPECT_FALSE(shown().cancelEnabled) << c.where;
        EXPECT_FALSE(shown().timerRunning) << c.where;
        EXPECT_TRUE(flow.newPaymentMode()) << c.where;
        EXPECT_FALSE(flow.busy()) << c.where;
        EXPECT_EQ(services.tray.back(), idleHint) << c.where;
    }

    // The next payment is not cancelled by the earlier Cancel.
    services.onPrepare = [] {
    };
    services.onToPaySlip = [] {
    };
    // A new identifier makes the check below unambiguous: only a payment that really reached its
    // wait records "payByQr QR-2".
    services.nextId = "QR-2";
    services.calls.clear();
    pay("10");
    EXPECT_TRUE(services.called("payByQr QR-2"));
    EXPECT_EQ(shown().status, "QR platba potvrdená");
}

TEST_F(QrDialogFlowTest, NoIdentifierOrNoSlipStopsBeforeTheWait) {
    // A confirmed payment first: its green verdict must not stay beside the next one.
    pay("10");
    ASSERT_EQ(shown().status, "QR platba potvrdená");

    services.calls.clear();
    // An empty nextId makes prepareQr leave both the identifier and the QR content empty, which is
    // how the module reports a failed fetch here.
    services.nextId.clear();
    pay("10");
    // The flow stops right after the fetch: without an identifier there is neither a slip nor a
    // wait.
    EXPECT_EQ(services.calls, std::vector<std::string>{"prepareQr 10.000000"});
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].first, "Nepodarilo sa získať identifikátor QR platby");
    EXPECT_EQ(services.boxes[0].second,
              "- API server nedostupný\r\n- neplatný (nesprávny) certifikát");
    EXPECT_EQ(shown().status, "");
    EXPECT_EQ(shown().payCaption, "Spracuj platbu");
    EXPECT_EQ(services.tray.back(), idleHint);

    services.calls.clear();
    services.tray.clear();
    services.nextId = "QR-2";
    // The identifier is there but the to-pay slip reports failure, so payByQr must not be reached.
    // The tray still has to go from busy to idle.
    services.slipPrinted = false;
    pay("10");
    EXPECT_EQ(services.calls,
              (std::vector<std::string>{"prepareQr 10.000000", "toPaySlip 10.000000"}));
    EXPECT_EQ(services.tray,
              (std::vector<std::string>{"1 Prebieha spracovanie QR platby", idleHint}));
    EXPECT_FALSE(shown().timerRunning);
    EXPECT_EQ(shown().payCaption, "Spracuj platbu");
}

TEST_F(QrDialogFlowTest, AnAmountOfZeroOnlyReturnsTheFocus) {
    // All three texts are accepted by the box but have the value 0, so the click must reach no
    // service. The focus counter is read anew on each turn because it keeps growing.
    for (const char* amount : {"0", "", "0.00"}) {
        const int focus = view.amountFocus;
        pay(amount);
        EXPECT_TRUE(services.calls.empty()) << amount;
        EXPECT_EQ(view.amountFocus, focus + 1) << amount;
        EXPECT_FALSE(flow.busy());
    }
}

TEST_F(QrDialogFlowTest, APaymePaymentPrintsItsOwnSlipAndLeavesTheQrPaymentAlone) {
    // Turns off the QR mode that the reset had set. Only vs is edited, so ss and ks must still
    // come from the settings, as the expected VS999 SS55 KS0308 shows.
    view.in.qrMode = false;
    view.in.vs = "999";
    pay("3.20");

    // PayMe builds its link locally, shows it on the customer display and prints a slip, with no
    // prepareQr and no payByQr. In the qrDisplay entry the two bars enclose an empty text, 30000
    // is the time in milliseconds, and the missing " async" means that flag was false.
    EXPECT_EQ(services.calls,
              (std::vector<std::string>{
                  "buildPaymeLink VS999 SS55 KS0308 v2",
                  "qrDisplay https://payme.example/own 3.200000 Celkom EUR||30000 pole",
                  "paymeSlip 3.200000"}));
    ASSERT_EQ(services.paymeSlips.size(), 1u);
    const QrSlipPayment& slip = services.paymeSlips[0];
    // Empty because a PayMe link has no identifier from the module; the slip carries the link as
    // its content, and its date and time come from the fixed now().
    EXPECT_EQ(slip.qrId, "");
    EXPECT_EQ(slip.qrContent, "https://payme.example/own");
    EXPECT_EQ(slip.documentId, "Doklad 7");
    EXPECT_EQ(slip.iban, "SK8975000000000012345671");
    EXPECT_EQ(slip.qrIdDate, "05.03.2025");
    EXPECT_EQ(slip.qrIdTime, "14:25:30");
    EXPECT_EQ(view.qrSymbols, std::vector<std::string>{"https://payme.example/own"});
    EXPECT_EQ(services.tray,
              (std::vector<std::string>{"1 Prebieha spracovanie payme platby", idleHint}));

    EXPECT_EQ(shown().status, "Payme platba");
    EXPECT_TRUE(shown().timerRunning) << "the bar runs on after the handler";
    EXPECT_EQ(shown().payCaption, "Over platbu");
    EXPECT_TRUE(shown().cancelEnabled);

    // The bar fills: the button is enabled, the timer stops.
    for (int i = 0; i < 5; ++i) {
        flow.timerTick();
    }
    EXPECT_EQ(shown().barPosition, 5000);
    EXPECT_FALSE(shown().timerRunning);
    EXPECT_TRUE(shown().payEnabled);

    // Cancel in PayMe mode closes the customer display at once.
    pay("3.20");
    // Emptied after the payment so that the list below holds only what the tick and Cancel cause.
    services.calls.clear();
    flow.timerTick();
    ASSERT_TRUE(shown().timerRunning);
    flow.cancelClick();
    EXPECT_EQ(services.calls, (std::vector<std::string>{"stopWaiting", "closeDisplayForm"}));
    EXPECT_FALSE(shown().timerRunning);
    EXPECT_EQ(shown().barPosition, 0);
    EXPECT_EQ(shown().payCaption, "Spracuj platbu");
}

TEST_F(QrDialogFlowTest, NothingStartsASecondPaymentWhileOneRuns) {
    int pays = 0;
    // Everything in this callback happens while the outer paymentClick is still waiting. If the
    // nested click got through, onPay would run again and pays would pass 1.
    services.onPay = [&] {
        ++pays;
        // Enter, a full bar and a second click all arrive inside the wait.
        view.in.amountText = "99";
        EXPECT_TRUE(flow.enterPressed());
        EXPECT_FALSE(view.last.payEnabled) << "Enter";
        // Six ticks are one more than it takes to fill the bar. Outside a payment a full bar
        // enables the button, as the PayMe test shows; here it may only stop the timer.
        for (int i = 0; i < 6; ++i) {
            flow.timerTick();
        }
        EXPECT_FALSE(view.last.payEnabled) << "full bar";
        EXPECT_FALSE(view.last.timerRunning);
        flow.paymentClick();
        return true;
    };
    pay("10");
    EXPECT_EQ(pays, 1);
    EXPECT_EQ(services.calls.front(), "prepareQr 10.000000");
    EXPECT_EQ(std::count(services.calls.begin(), services.calls.end(), "prepareQr 10.000000"), 1);
    EXPECT_TRUE(shown().payEnabled);

    // Outside a payment Enter enables the button when the amount is above 0.
    view.last.payEnabled = false;
    view.in.amountText = "0";
    const int focus = view.payFocus;
    EXPECT_TRUE(flow.enterPressed());
    EXPECT_FALSE(view.last.payEnabled);
    view.in.amountText = "1,5";
    EXPECT_TRUE(flow.enterPressed());
    EXPECT_TRUE(view.last.payEnabled);
    EXPECT_EQ(view.payFocus, focus) << "the window moves the focus";
}

TEST_F(QrDialogFlowTest, AnExceptionEndsThePaymentInsteadOfLeavingItBusy) {
    // The return type is spelled out because a lambda that only throws would be deduced as void
    // and would not fit std::function<bool()>.
    services.onPay = []() -> bool {
        throw Exception(QStringLiteral("Certifikát nenačítaný."));
    };
    // The exception must reach the caller, and the clean-up has to happen on the way: busy flag,
    // timer, button and tray are checked as after a normal end, but no result slip is printed.
    EXPECT_THROW(pay("10"), Exception);
    EXPECT_FALSE(flow.busy());
    EXPECT_FALSE(shown().timerRunning);
    EXPECT_TRUE(shown().payEnabled);
    EXPECT_EQ(services.tray.back(), idleHint);
    EXPECT_FALSE(services.called("resultSlip"));

    // The dialog takes the next payment.
    services.onPay = [] {
        // The hook is replaced first, as the old one would throw again.
        return true;
    };
    services.calls.clear();
    pay("10");
    EXPECT_TRUE(services.called("payByQr"));
}

} // namespace
