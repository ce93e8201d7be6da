// The terminal test bench: detection and the operations through the hub's facade, against the
// fake PRSK05 terminal and against recording drivers, and the result pages.
#include "settings/TerminalBench.h"

#include "fakes/LoopbackServer.h"
#include "hub/OperationGuard.h"
#include "hub/RecordingDrivers.h"
#include "platform/ConvertError.h"
#include "shared/Exceptioncorvane.h"
#include "support/CommaLocale.h"
#include "terminals/prsk05/Prsk05Fixture.h"

#include <functional>
#include <vector>

namespace prsk05test {
namespace {

// Shared by the success box and the "not detected" box; a failed TCP connection has a caption of
// its own, so the caption alone tells whether the link came up.
const QString detectionCaption = QString::fromUtf8("Detekcia terminálu");

// Fixture that joins a bench to the hub and the fake terminal of the base class. The form starts
// with valid connection fields pointing at that terminal, so a test only changes the field it is
// about.
class Bench : public Prsk05 {
protected:
    Bench() {
        // Records each switch of the connect button in order. One completed attempt must leave
        // {false, true}: disabled while it runs, enabled again at the end. An empty vector means
        // the click was turned away before the button was touched.
        bench.setConnectEnabled = [this](bool on) {
            enabled.push_back(on);
        };
        form.EditHost = QStringLiteral("127.0.0.1");
        form.EditPort = QString::number(terminal.port());
        form.EditConnTimeout = QStringLiteral("2000");
        form.EditReadTimeout = QString::number(patientReadMs);
        form.EditScanTimeout = QStringLiteral("500");
    }

    // Checks both ends: the hub's client must report no connection, and the terminal must have
    // seen the close. Either check alone could pass while the other side still held the socket.
    void expectLinkClosed() {
        EXPECT_FALSE(hub.isConnected(hub.IdTCPClientTerm));
        EXPECT_TRUE(terminal.waitUntilClosed());
    }

    TerminalBench bench{hub};
    SettingsForm form;
    std::vector<bool> enabled;
};

TEST_F(Bench, DetectionShowsTheTerminalsLastTransaction) {
    // Two answers, because one click sends two queries: the first is the detection itself, the
    // second fetches the last transaction. Their numbers differ, 17 and 16, so the 16 expected in
    // EditTransId proves that the page is filled from the second answer.
    script({{.answer = fs("0|DT555|t2025-01-15T09:59:00|I17")},
            {.answer = fs("0|DT555|t2025-01-15T09:58:00|I16|A777001|BVISA")}});
    form.MemoReceipt = QStringLiteral("old");
    // The click returns a problem only when a field is refused, so a false result here means the
    // fields were accepted, not that detection failed.
    EXPECT_FALSE(bench.BtnConnectClick(form));

    EXPECT_EQ(terminal.frames(), (std::vector<std::string>{wire('D', "|V1.00|zKELTI|M0"),
                                                           wire('D', "|V1.00|zKELTI|M0")}));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, detectionCaption);
    EXPECT_EQ(boxes.shown()[0].text, QString::fromUtf8("Terminál zdetekovaný na adrese 127.0.0.1"));
    EXPECT_EQ(form.EditTransId, QStringLiteral("16"));
    // The tag letter is stripped: A777001 in the answer becomes 777001 here, just as BVISA becomes
    // VISA in the card type.
    EXPECT_EQ(form.EditLastIdentifier, QStringLiteral("777001")) << "PRSK05: the authorization";
    EXPECT_EQ(form.EditCardType, QStringLiteral("VISA"));
    EXPECT_EQ(enabled, (std::vector<bool>{false, true}));
    EXPECT_EQ(hub.terminalLinkSettings().readTimeout, patientReadMs);
    EXPECT_EQ(hub.config().scan, 500);
    expectLinkClosed();
}

TEST_F(Bench, DetectionFailuresEachHaveTheirBox) {
    {
        // Nothing listens on this port, so the attempt fails at the TCP level, before any terminal
        // protocol is spoken.
        const ClosedPort closed;
        form.EditPort = QString::number(closed.port());
        bench.BtnConnectClick(form);
    }
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, QString::fromUtf8("Zariadenie nepripojené"));
    EXPECT_EQ(boxes.shown()[0].text,
              QString::fromUtf8("Nebolo vytvorené TCP spojenie so zariadením na adrese 127.0.0.1"));
    // The flags also carry the button bits, so the icon bits are masked out before the comparison.
    EXPECT_EQ(boxes.shown()[0].flags & MB_ICONMASK, MB_ICONWARNING);

    form.EditPort = QString::number(terminal.port());
    // Short waits keep the silent terminal from holding up the test. The connection itself
    // succeeds here, which is what separates this box from the one before.
    form.EditReadTimeout = QString::number(shortReadMs);
    hub.config().cardTimeout = shortReadMs;
    script({{.silent = true}});
    bench.BtnConnectClick(form);
    // At least two rather than exactly two: only the last box is judged, and the assertion guards
    // the call to back().
    ASSERT_GE(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown().back().caption, detectionCaption);
    EXPECT_EQ(boxes.shown().back().text,
              QString::fromUtf8("TCP spojenie vytvorené\r\nTerminál nezdetekovaný"));
    // Both attempts failed in different ways, yet each one gave the button back.
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, false, true}));
    expectLinkClosed();
}

TEST_F(Bench, WithoutATerminalTypeTheTerminalCountsAsDetected) {
    // With no type configured there is nobody to ask, so the success box appears without a
    // connection; the zero count at the end proves it.
    hub.config().type = TerminalType::NONE;
    bench.BtnConnectClick(form);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, QString::fromUtf8("Terminál zdetekovaný na adrese 127.0.0.1"));
    EXPECT_EQ(terminal.connections(), 0);
}

TEST_F(Bench, AnErrorOfTheLastTransactionQueryStillClosesAndEnables) {
    RecordingDrivers drivers = installRecordingDrivers(hub);
    // The driver notes a call before it runs this hook, so a size of 2 means the second call is in
    // progress. detect() therefore passes at size 1 and getTransactionData(0) throws.
    drivers.csob->fail = [&drivers] {
        if (drivers.csob->calls.size() == 2) {
            throw payException("tcpRead() - timeout", PAY_ERR_TCP_READ);
        }
    };
    // The exception leaves the click, so no box is shown here; the button, the guard and the link
    // must all have been restored while it unwound.
    EXPECT_THROW(bench.BtnConnectClick(form), payException);
    EXPECT_EQ(drivers.csob->calls, (std::vector<std::string>{"detect()", "getTransactionData(0)"}));
    EXPECT_EQ(enabled, (std::vector<bool>{false, true}));
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_FALSE(hub.operations().busy());
    expectLinkClosed();
}

TEST_F(Bench, BadFieldsAndABusyGuardTouchNoLink) {
    const LinkSettings before = hub.terminalLinkSettings();
    form.EditPort.clear();
    const auto problem = bench.BtnConnectClick(form);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->place.control, QStringLiteral("EditPort"));
    form.EditPort = QString::number(terminal.port());
    form.EditScanTimeout = QStringLiteral("0");
    // Asserted first because the next line dereferences the result of an identical click, which is
    // undefined on an empty one. A scan timeout of 0 is refused even though it is a number.
    ASSERT_TRUE(bench.BtnConnectClick(form));
    EXPECT_EQ(bench.BtnConnectClick(form)->place.control, QStringLiteral("EditScanTimeout"));
    // The fields are checked before the button is disabled, so a refused form leaves no trace in
    // the recorder.
    EXPECT_TRUE(enabled.empty());
    EXPECT_EQ(hub.terminalLinkSettings().port, before.port);

    form.EditScanTimeout = QStringLiteral("500");
    RecordingDrivers drivers = installRecordingDrivers(hub);
    {
        // The guard must be a named object: it holds the operation slot until the end of this
        // block, so both clicks below find the hub busy.
        const OperationGuard someoneElse(hub.operations());
        bench.BtnConnectClick(form);
        bench.ButtonSendPacketClick(form);
    }
    EXPECT_TRUE(drivers.csob->calls.empty());
    EXPECT_TRUE(enabled.empty());
    // One box for each of the two busy clicks. The refused fields earlier added none, since they
    // are reported through the return value.
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].text, QString::fromUtf8(operationBusyText));
    EXPECT_EQ(terminal.connections(), 0);
}

// The link in force goes elsewhere (nothing listens there); the window names the terminal. The
// test and Send reach the terminal, and the link is back in force afterwards.
TEST_F(Bench, TestAndSendRunOnTheWindowsAddressAndLeaveTheLinkInForce) {
    const ClosedPort inForce;
    // These values differ from the window's, for example 1500 against 2000 for the connect timeout
    // and 700 against 500 for the scan, so a window setting left behind would show in the checks
    // below.
    hub.configureTerminalLink("127.0.0.1", inForce.port(), 1500, 3000, 700);
    const struct {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        {"Test",
         [this] {
             EXPECT_FALSE(bench.BtnConnectClick(form));
         }},
        {"Send",
         [this] {
             form.ComboBoxTrans = benchResendInfo;
             bench.ButtonSendPacketClick(form);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script({{.answer = fs("0|DT555|t2025-01-15T09:59:00|I17")},
                {.answer = fs("0|DT555|t2025-01-15T09:58:00|I16")}});
        // Frames accumulate over both cases, so the count is taken anew before each run and only
        // growth is checked.
        const std::size_t before = terminal.frames().size();
        c.run();
        EXPECT_GT(terminal.frames().size(), before) << "the window's terminal was not reached";
        const LinkSettings link = hub.terminalLinkSettings();
        EXPECT_EQ(link.port, inForce.port());
        EXPECT_EQ(link.connectTimeout, 1500);
        EXPECT_EQ(link.readTimeout, 3000);
        EXPECT_EQ(hub.config().port, inForce.port());
        EXPECT_EQ(hub.config().scan, 700);
        expectLinkClosed();
    }
}

TEST_F(Bench, EachOperationGoesThroughTheFacade) {
    RecordingDrivers drivers = installRecordingDrivers(hub);
    // The two sources of flags must stay apart: the purchases and the withdrawal below expect 5,
    // while reversal, cancelation and refund expect the configured 2.
    hub.config().controlFlag = 2; // configured; the bench's own flags are index 1 + 4
    form.ComboBoxCtrlFlag = 1;
    form.CheckBoxFromPosToEcr = true;
    // A comma and a point are both accepted as the decimal sign: 12,50 arrives as 12.5, 2.00 as 2
    // and 1.5 unchanged.
    form.EditAmount = QStringLiteral("12,50");
    form.EditCash = QStringLiteral("2.00");
    form.EditMeal = QStringLiteral("1.5");
    form.EditVarSymbol = QStringLiteral("VS1");
    form.EditExpiration = QStringLiteral("2512");
    form.EditLastInfo = QStringLiteral("3");
    // Each row gives the terminal type, the selected operation and the one driver call expected.
    // The item -1, nothing selected, behaves like benchResendInfo. The same item can lead to
    // different calls: benchTransData uses EditLastInfo for CSOB, giving getTransactionData(3),
    // but not for GP.
    const struct {
        int type;
        int item;
        std::string call;
    } cases[] = {
        {TerminalType::CSOB, benchSubtotal, "subtotalOrClosure(1,0)"},
        {TerminalType::CSOB, benchClosure, "subtotalOrClosure(0,0)"},
        {TerminalType::CSOB, benchResendInfo, "getTransactionData(0)"},
        {TerminalType::CSOB, benchPurchase, "purchase(12.5,0,5,VS1,1.5,)"},
        {TerminalType::CSOB, benchWithdrawal, "withdrawal(12.5,0,5,VS1,)"},
        {TerminalType::CSOB, benchPurchaseCashback, "purchaseWithCashback(12.5,0,5,VS1,2,1.5,)"},
        {TerminalType::CSOB, benchReversalLast, "reverseLast(2)"},
        {TerminalType::CSOB, benchCancelation, "cancel(4711,2,12.5,AUTH9)"},
        {TerminalType::CSOB, benchRefund, "refund(4711,12.5,2,)"},
        {TerminalType::CSOB, benchTransData, "getTransactionData(3)"},
        {TerminalType::CSOB, benchTransCount, "getTransactionCount()"},
        {TerminalType::CSOB, -1, "getTransactionData(0)"},
        {TerminalType::GP, benchResendInfo, "getLastInfo(100)"},
        {TerminalType::GP, benchCancelation, "cancel(12.5,2512,AUTH9,20231004,2)"},
        {TerminalType::GP, benchRefund, "refund(12.5,VS1,2)"},
        {TerminalType::GP, benchTransData, "doTransaction(4,4,0,,,,,,0,0)"},
    };
    for (const auto& c : cases) {
        hub.config().type = c.type;
        // The two drivers have different types, so both branches are cast to their common recorder
        // base to give the conditional a single type.
        CallRecorder& driver = c.type == TerminalType::GP
                                   ? static_cast<CallRecorder&>(*drivers.gp)
                                   : static_cast<CallRecorder&>(*drivers.csob);
        driver.calls.clear();
        // The response display of the previous operation filled these.
        form.EditTransId = QStringLiteral("4711");
        form.EditLastIdentifier = QStringLiteral("AUTH9");
        // Reaches the GP cancelation as 20231004; the CSOB one takes the transaction number 4711
        // instead.
        form.OrigDate = *DateTime::fromParts({2023, 10, 4, 0, 0, 0, 0});
        form.ComboBoxTrans = c.item;
        // Set back to the send page each time, so that finding tsOutput afterwards proves that
        // this very click switched the page.
        form.pgcConfig = tsSend;
        bench.ButtonSendPacketClick(form);
        EXPECT_EQ(driver.calls, std::vector<std::string>{c.call}) << "item " << c.item;
        EXPECT_EQ(form.pgcConfig, tsOutput);
    }
    form.EditProtVersion = QStringLiteral("v117");
    bench.ButtonSendPacketClick(form);
    EXPECT_EQ(hub.config().protocol, "v117") << "taken at once for the configured type";
}

TEST_F(Bench, ATextThatIsNoNumberStopsBeforeAnythingIsSent) {
    RecordingDrivers drivers = installRecordingDrivers(hub);
    form.ComboBoxTrans = benchPurchase;
    form.EditRespMsg = QStringLiteral("before");
    // A purchase passes on neither the cash amount nor the transaction number, yet an empty text
    // in either still stops it: the fields are converted whether or not the chosen operation needs
    // them.
    for (auto field :
         {&SettingsForm::EditAmount, &SettingsForm::EditCash, &SettingsForm::EditTransId}) {
        // A fresh copy for each round, so just one field is blanked at a time.
        SettingsForm f = form;
        f.*field = QString();
        EXPECT_THROW(bench.ButtonSendPacketClick(f), EConvertError);
        EXPECT_EQ(f.EditRespMsg, QStringLiteral("before"));
    }
    SettingsForm f = form;
    // Exponent notation is refused, although a general floating-point parser would read it as
    // 1000.
    f.EditAmount = QStringLiteral("1e3");
    EXPECT_THROW(bench.ButtonSendPacketClick(f), EConvertError);
    f = form;
    f.ComboBoxTrans = benchTransData;
    f.EditLastInfo = QStringLiteral("x");
    EXPECT_THROW(bench.ButtonSendPacketClick(f), EConvertError);
    {
        // The fields are converted before the guard is looked at: the operator learns of the
        // bad field, not of the other operation.
        const OperationGuard someoneElse(hub.operations());
        f = form;
        f.EditAmount = QStringLiteral("x");
        EXPECT_THROW(bench.ButtonSendPacketClick(f), EConvertError);
        EXPECT_TRUE(boxes.shown().empty());
    }
    EXPECT_TRUE(drivers.csob->calls.empty());
    EXPECT_FALSE(hub.operations().busy());
}

TEST_F(Bench, APurchaseAgainstTheTerminalFillsThePages) {
    // The doubled backslashes put a literal backslash and n on the wire, not a line feed. The
    // display turns each pair into a CRLF, as the receipt expected below shows.
    script({{.answer = fs("0|I1234|A654321|c1250|PY|TSchvalene|DT9876543|t2025-01-15T10:01:02|"
                          "uZakaznik\\n 12.50 EUR\\n|vObchodnik\\n")}});
    form.ComboBoxTrans = benchPurchase;
    form.EditAmount = QStringLiteral("12.50");
    form.EditVarSymbol = QStringLiteral("VS123");
    form.ComboBoxCtrlFlag = 1;
    bench.ButtonSendPacketClick(form);
    // The amount goes out in hundredths without a separator: 12.50 becomes 1250. Only the start is
    // compared, the rest of the sent data is left open.
    EXPECT_TRUE(form.EditSendData.startsWith(QStringLiteral("S1250")))
        << form.EditSendData.toStdString();
    EXPECT_EQ(form.EditTransId, QStringLiteral("1234"));
    EXPECT_EQ(form.EditAuthCode, QStringLiteral("654321"));
    EXPECT_EQ(form.EditRespMsg, QStringLiteral("Schvalene"));
    EXPECT_EQ(form.LabelResponseMessage, QStringLiteral("Schvalene"));
    EXPECT_EQ(form.ComboBoxAuthorized, 1);
    EXPECT_EQ(form.ComboBoxPin, 1);
    EXPECT_EQ(form.EditTransTime, QStringLiteral("15.01.2025 10:01:02"));
    // The text tagged u comes first, then the separator line, then the text tagged v.
    EXPECT_EQ(form.MemoReceipt, QStringLiteral("Zakaznik\r\n 12.50 EUR\r\n\r\n******** [ Seller ] "
                                               "********\r\nObchodnik\r\n"));
    EXPECT_EQ(form.pgcConfig, tsOutput);
}

TEST_F(Bench, ResponseDisplayOfAFreshRecord) {
    hub.config().terminalId = "T42";
    // The record is filled by hand and shown directly, so this test covers the display alone, with
    // no link or driver involved.
    hub.result = freshTransactionResult(ttSubtotal, "T42", startTime);
    hub.result.acceptSts = 2;
    hub.result.pinSts = 3;
    hub.result.close.amount1 = 12.5;
    showTerminalResponse(hub, form);
    // The separator is written even when both receipts are empty.
    EXPECT_EQ(form.MemoReceipt, QStringLiteral("\r\n******** [ Seller ] ********\r\n"));
    EXPECT_EQ(form.MemoClosure, QStringLiteral("From Date: 15.01.2025 10:00:00\r\n"
                                               "To Date: 15.01.2025 10:00:00\r\n"
                                               "Number: \r\n"
                                               "Cash count: 0\r\n"
                                               "Cash amount: 12.5\r\n"
                                               "CashLess count: 0\r\n"
                                               "CashLess amount: 0"));
    EXPECT_EQ(form.ComboBoxAuthorized, 1) << "part of the payment approved";
    EXPECT_EQ(form.ComboBoxPin, -1) << "signature: no item";
    EXPECT_EQ(form.EditTermID, QStringLiteral("T42"));
    EXPECT_EQ(form.LabelTerminal_ID, QStringLiteral("T42"));
    {
        // A desktop with a decimal comma: the totals keep their point.
        const CommaLocale comma;
        // If the locale could not be set, the comparison below would pass without testing
        // anything, so the test stops here instead.
        ASSERT_TRUE(comma.active()) << comma.error();
        // Large enough to reveal a grouping sign as well: 1234.75 must come out with neither a
        // decimal comma nor a thousands separator.
        hub.result.close.billAmount = 1234.75;
        showTerminalResponse(hub, form);
        EXPECT_TRUE(form.MemoClosure.endsWith(QStringLiteral("Cash amount: 12.5\r\n"
                                                             "CashLess count: 0\r\n"
                                                             "CashLess amount: 1234.75")))
            << form.MemoClosure.toStdString();
    }
    // The signed maximum is 2147483647; passed through a signed 32-bit type, this number would
    // appear as -294967296.
    hub.result.transId = 4000000000u; // beyond a signed 32-bit number
    showTerminalResponse(hub, form);
    EXPECT_EQ(form.EditTransId, QStringLiteral("4000000000"));
    hub.config().type = TerminalType::GP;
    // Kept as text, so the leading zeros survive. The type set just above decides which value of
    // the record fills EditLastIdentifier.
    hub.result.seqNumber = "000123";
    showTerminalResponse(hub, form);
    EXPECT_EQ(form.EditLastIdentifier, QStringLiteral("000123")) << "ECR2: the sequence number";
}

} // namespace
} // namespace prsk05test
