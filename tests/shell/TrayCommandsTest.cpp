// The terminal commands of the tray menu against recording drivers, a recording print manager and
// recording windows: what reaches the terminal and the print manager, in which order, the boxes
// with their exact texts, the journal, the menu items and the busy guard.
#include "shell/TrayCommands.h"
#include "hub/Qrconfig.h"

#include "common/Conversions.h"
#include "hub/HubFixture.h"
#include "hub/RecordingDrivers.h"
#include "shared/CodePage.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"
#include "shell/TrayDialogs.h"
#include "shell/TrayDoubles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace traytest;

// For what the windows and the journal hold, which is Windows-1250 text; q() below serves the
// boxes, whose texts are Unicode.
std::string ansi(const char* utf8) {
    return codepage::utf8To1250(utf8);
}

QString q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The bytes put before and after each slip that goes to the print manager. The lengths 6 and 12
// are given by hand and have to follow any change of the bytes.
const std::string head("\x1B\x6E\x1B\x74\x12\x0D", 6);
const std::string tail("\x0D\x0A\x0A\x0A\x0A\x0A\x0A\x0A\x1B\x69\x1B\x65", 12);

// commands is empty until csobHub() has run, so each test calls it first. Each call makes a new
// hub with new recorders and new commands, whereas the boxes, the printer and the windows live
// through the whole test and keep what they have recorded.
class TrayCommandsTest : public HubFixture {
protected:
    // A CSOB hub with recording drivers; journal and printing on, slips on the print manager
    // unless `terminal` gives other [terminal] keys).
    TDM& csobHub(const std::string& terminal = "control_flag=1\n") {
        // `terminal` is put in front of the [program] header, so its keys belong to [terminal] and
        // must end with a line end. A test that passes its own keys drops the default
        // control_flag=1.
        TDM& dm = makeHub("[terminal]\ntype=2\nterminal_ID=12345678\n" + terminal +
                          "[program]\njournal=1\nprnEnable=1\n");
        drivers = installRecordingDrivers(dm);
        // Boxes and windows note whether the guard is held while they are shown, so they need the
        // lock of the hub just made.
        boxes.lock = windows.lock = &dm.operations();
        commands = std::make_unique<TrayCommands>(dm, qrSettings, printer, windows, dir / "lumira");
        return dm;
    }

    // What a subtotal or closure answer leaves: a merchant receipt of 20 characters.
    void answersWithReceipt(const std::string& receipt = "Obrat\\nSpolu 12.50\\n") {
        // Runs when the recorder is called, as an answer would arrive, and writes into the hub's
        // result. The receipt is captured by copy, since the argument is gone by then.
        drivers.csob->effect = [this, receipt] {
            hub->result.transType = ttSubtotal;
            hub->result.terminalId = "12345678";
            hub->result.receiptSeller = receipt;
        };
    }

    std::string journal() const {
        const DateTimeParts today = clock.now().parts();
        const auto file = journalPath(dir.path(), "12345678", today.year, today.month);
        // A missing file reads as empty text, so a comparison with "" means that nothing was
        // journalled.
        return std::filesystem::exists(file) ? readFileBytes(file) : std::string();
    }
    std::string journalRecord(const std::string& text) const {
        // The time in the header comes from the same clock as the command's record, so the
        // comparison holds as long as that clock does not move between them.
        return "\r\n>>> [ " + dateTimeToText(DT_NOW, clock.now()) + " ] <<<\r\n\r\n" + text;
    }

    const std::vector<std::string>& terminalCalls() const { return drivers.csob->calls; }

    RecordingBoxes boxes{IDOK};
    RecordingPrinter printer;
    QrConfig qrSettings;
    RecordingWindows windows;
    RecordingTray tray;
    RecordingDrivers drivers{};
    std::unique_ptr<TrayCommands> commands;
};

void expectBox(const ShownBox& box, const char* caption, const QString& text, unsigned flags) {
    EXPECT_EQ(box.caption, q(caption));
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.flags, flags);
}

payException noTerminal() {
    return payException("Socket Error:  no terminal RESPONSE", PAY_ERR_NO_TERMINAL);
}

TEST_F(TrayCommandsTest, TurnoverIsShownInTheReportWindow) {
    csobHub();
    commands->TrayMnuSalesClick();
    EXPECT_EQ(terminalCalls(), std::vector<std::string>{"totalsReport(1)"});
    ASSERT_EQ(windows.windows.size(), 1u);
    EXPECT_EQ(windows.windows[0].window, "report");
    EXPECT_EQ(windows.windows[0].caption, ansi("Obraty terminálu"));
    EXPECT_EQ(windows.windows[0].text, "CSOB totals");
    // The guard is released before the window opens, so a report left on the screen does not block
    // the poller or other commands.
    EXPECT_FALSE(windows.guardHeldWhileShown);
    EXPECT_EQ(tray.images, std::vector<int>{TRAY_IDLE});
    EXPECT_TRUE(boxes.shown().empty());
    // A minus marks an item switched off and a plus one switched on. Both queries are off while
    // either runs, and both come back.
    EXPECT_EQ(windows.items, (std::vector<std::string>{"-TrayMnuSales", "-LastTransaction",
                                                       "+TrayMnuSales", "+LastTransaction"}));
}

TEST_F(TrayCommandsTest, TurnoverThatFailsShowsTheErrorThenTheConnectionBox) {
    // The host and port given here are the ones the connection box has to show.
    csobHub("host=10.0.0.7\nport=53535\n");
    drivers.csob->fail = [] {
        throw noTerminal();
    };
    commands->TrayMnuSalesClick();
    // One failed query gives two boxes, and their order is fixed: the error itself, then the
    // terminal's connection data.
    ASSERT_EQ(boxes.shown().size(), 2u);
    expectBox(boxes.shown()[0], "Chyba pri vrátení platby",
              q("Socket Error:  no terminal RESPONSE"), MB_OK | MB_ICONWARNING);
    expectBox(boxes.shown()[1], "Platobný terminál",
              q("Terminal ID:\t12345678\r\nTerminal IP:\t10.0.0.7 : 53535\r\n\nConnecting Error"),
              MB_CANCELONLY | MB_ICONWARNING);
    EXPECT_TRUE(windows.windows.empty());
    EXPECT_EQ(tray.images, std::vector<int>{TRAY_ERROR});
}

TEST_F(TrayCommandsTest, LastTransactionWithoutAnySlipAsksTheTerminalThenGivesUp) {
    csobHub();
    // There is no slip in the hub and the recorder leaves none, so after one query the command
    // gives up with a box and opens no window.
    commands->LastTransactionClick();
    EXPECT_EQ(terminalCalls(), std::vector<std::string>{"getTransactionData(0)"});
    ASSERT_EQ(boxes.shown().size(), 1u);
    expectBox(boxes.shown()[0], "Platobný terminál", q("Posledná transakcia nenačítaná"),
              MB_OK | MB_ICONWARNING);
    EXPECT_TRUE(windows.windows.empty());
}

TEST_F(TrayCommandsTest, LastTransactionErrorEndsTheCommandWithItsItemsEnabled) {
    csobHub();
    drivers.csob->fail = [] {
        throw noTerminal();
    };
    // Unlike the turnover, this command lets the driver's error out to its caller. The items and
    // the guard must be restored on the way out, or the menu would stay disabled and the hub busy.
    EXPECT_THROW(commands->LastTransactionClick(), payException);
    EXPECT_EQ(windows.items, (std::vector<std::string>{"-LastTransaction", "-TrayMnuSales",
                                                       "+LastTransaction", "+TrayMnuSales"}));
    EXPECT_FALSE(hub->operations().busy());
}

TEST_F(TrayCommandsTest, TotalsPrintedByTheTerminalOrThroughThePrintManager) {
    // The receipt's two-character \n sequences become CR LF, and the slip is framed by head and
    // tail.
    const std::string receiptFrame = head + "Obrat\r\nSpolu 12.50\r\n" + tail;
    // In subtotalOrClosure the first argument is 1 for a turnover and 0 for a closure; the second
    // is 1 when the terminal prints. So (1,0) then (0,1) is a silent turnover followed by a
    // closure printed on the terminal. A closure is journalled in each case, a turnover on its own
    // is not, and only slips for the print manager leave a document.
    const struct {
        const char* name;
        void (TrayCommands::*command)();
        std::string terminal; // extra [terminal] keys
        std::vector<std::string> printerCalls;
        std::vector<std::string> terminalCalls;
        bool journalled;
        std::vector<std::string> documents;
    } cases[] = {
        {"turnover on the terminal",
         &TrayCommands::VytlaobratyterminaluPosClick,
         "control_flag=1\n",
         {},
         {"subtotalOrClosure(1,1)"},
         false,
         {}},
        // The turnover before the closure is journalled; the closure prints on the terminal.
        {"closure on the terminal",
         &TrayCommands::VytlauzvierkuterminluPosClick,
         "control_flag=1\n",
         {},
         {"subtotalOrClosure(1,0)", "subtotalOrClosure(0,1)"},
         true,
         {}},
        {"turnover on the printer",
         &TrayCommands::VytlaobratterminluLzClick,
         "control_flag=1\n",
         {"checkPrinter(1,1)", "handOverDocument"},
         {"subtotalOrClosure(1,0)"},
         false,
         {receiptFrame}},
        {"closure on the printer",
         &TrayCommands::VytlauzvierkuterminluLzClick,
         "control_flag=1\n",
         {"checkPrinter(1,1)", "handOverDocument"},
         {"subtotalOrClosure(0,0)"},
         true,
         {receiptFrame}},
        // control_flag 0: the print manager is checked, then the terminal prints.
        {"closure on the printer with control_flag 0",
         &TrayCommands::VytlauzvierkuterminluLzClick,
         "control_flag=0\n",
         {"checkPrinter(1,1)"},
         {"subtotalOrClosure(1,0)", "subtotalOrClosure(0,1)"},
         true,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        csobHub(c.terminal);
        // The printer's lists and the journal outlive a case and are emptied by hand; the
        // terminal's calls start afresh with the drivers that csobHub installs.
        printer.calls.clear();
        printer.documents.clear();
        std::filesystem::remove_all(dir / "Journal");
        // Has to follow csobHub, because it sets the effect on the drivers of the current hub.
        answersWithReceipt();
        ((*commands).*c.command)();
        EXPECT_EQ(printer.calls, c.printerCalls);
        EXPECT_EQ(terminalCalls(), c.terminalCalls);
        EXPECT_EQ(printer.documents, c.documents);
        EXPECT_EQ(journal(), c.journalled ? journalRecord("Obrat\r\nSpolu 12.50\r\n") : "");
        EXPECT_TRUE(boxes.shown().empty());
    }
}

TEST_F(TrayCommandsTest, TotalsOnThePrinterStopWhereTheyMust) {
    csobHub();
    printer.checkAnswer = false;
    // The print manager is asked before the terminal. A closure sent first could end with a slip
    // that has nowhere to go.
    commands->VytlaobratterminluLzClick();
    EXPECT_TRUE(terminalCalls().empty()) << "no print manager: nothing goes to the terminal";

    printer.checkAnswer = true;
    drivers.csob->answer = false; // the terminal refused the subtotal
    commands->VytlaobratterminluLzClick();
    // The one call is from the second click, as the first did not get this far. A refused subtotal
    // ends the command quietly, with no slip and no box.
    EXPECT_EQ(terminalCalls(), std::vector<std::string>{"subtotalOrClosure(1,0)"});
    EXPECT_TRUE(printer.documents.empty());
    EXPECT_TRUE(boxes.shown().empty());
}

// CR LF, a lone CR and a lone LF each come out as one LF, and the byte E1 is read as Windows-1250,
// where it is á.
TEST(WindowText, DecodedWithLineFeedsOnly) {
    EXPECT_EQ(windowText("Obraty termin\xE1lu\r\nVISA\rMC\n"),
              QString::fromUtf8("Obraty terminálu\nVISA\nMC\n"));
}

TEST_F(TrayCommandsTest, TotalsSlipIsMadeSafeAndAnEmptyOneStillFeedsThePaper) {
    csobHub();
    // The literal is split after \x1B because e and B are hex digits and would be taken into the
    // escape. The zero byte is added as a string of length 1, since it would end a plain literal.
    answersWithReceipt(std::string("A\x1B") + "eB\\n" + std::string(1, '\0') + "C");
    commands->VytlaobratterminluLzClick();
    answersWithReceipt("");
    commands->VytlaobratterminluLzClick();
    // The control bytes inside the receipt turn into question marks, one for ESC and one for the
    // zero byte, while those of the frame stay. An empty receipt gives the bare frame.
    EXPECT_EQ(printer.documents,
              (std::vector<std::string>{head + "A?eB\r\n?C" + tail, head + tail}));
}

TEST_F(TrayCommandsTest, TotalsErrorIsShownUnderTheTerminalsCaption) {
    csobHub();
    drivers.csob->fail = [] {
        throw noTerminal();
    };
    commands->VytlauzvierkuterminluPosClick();
    ASSERT_EQ(boxes.shown().size(), 1u);
    expectBox(boxes.shown()[0], "Platobný terminál", q("Socket Error:  no terminal RESPONSE"),
              0x40030);
    // The error comes from the turnover that precedes the closure, so the closure itself is not
    // sent.
    EXPECT_EQ(terminalCalls(), std::vector<std::string>{"subtotalOrClosure(1,0)"});
}

TEST_F(TrayCommandsTest, SlipCopiesForTheMerchantAndTheCustomer) {
    TDM& dm = csobHub();
    // The result is filled in beforehand, as after a purchase, so each copy finds its receipt in
    // the hub: the seller's for the merchant, the customer's for the customer.
    dm.result.transType = ttPurchase;
    dm.result.receiptSeller = "Obchodnik\\nVISA\\n";
    dm.result.receiptCustomer = "Zakaznik\\nVISA\\n";
    commands->PrintMerchantClick();
    commands->PrintCustomerClick();
    // Each copy asks for the print manager twice before it hands the slip over, first with (1,1)
    // and then with (0,0).
    EXPECT_EQ(printer.calls, (std::vector<std::string>{"checkPrinter(1,1)", "checkPrinter(0,0)",
                                                       "handOverDocument", "checkPrinter(1,1)",
                                                       "checkPrinter(0,0)", "handOverDocument"}));
    EXPECT_EQ(printer.documents, (std::vector<std::string>{head + "Obchodnik\r\nVISA\r\n" + tail,
                                                           head + "Zakaznik\r\nVISA\r\n" + tail}));
    EXPECT_TRUE(terminalCalls().empty()) << "the held receipts need no query";
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(TrayCommandsTest, SlipCopyWithoutASlipOrWithoutThePrintManager) {
    csobHub();
    commands->PrintMerchantClick(); // the terminal's query gives no receipt either
    EXPECT_EQ(terminalCalls(), std::vector<std::string>{"getTransactionData(0)"});
    ASSERT_EQ(boxes.shown().size(), 1u);
    expectBox(boxes.shown()[0], "Tlač potvrdenky zlyhala.",
              q("Nepodarilo sa načítať z platobného terminálu\r\núdaje poslednej transakcie."),
              MB_OK | MB_ICONWARNING);

    // Found by the first check, missing at the second: a box, nothing printed, no failure box.
    printer.checkAnswers = {true, false};
    commands->PrintCustomerClick();
    // The first box is still from the merchant's copy above; the missing print manager adds
    // exactly one more.
    ASSERT_EQ(boxes.shown().size(), 2u);
    expectBox(boxes.shown()[1], "Chyba detekcie tlačiarne alebo tlačového manažéra",
              q("Aplikácia RB4700 - eKASA nenájdená\r\n\r\nVytlačiť doklad na platobnom "
                "termináli?"),
              0x40030);
    EXPECT_TRUE(printer.documents.empty());
}

// Starts each test with a hub and a driver whose reversal leaves a cancellation receipt. The
// receipt appears in the hub only when the driver is called, so a journal with text in it means
// that the reversal was made.
class LastStorno : public TrayCommandsTest {
protected:
    void SetUp() override {
        // The 3 reaches the driver as 7, with 4 added by the facade.
        csobHub("control_flag=3\n");
        // The reversal's answer: a receipt the journal takes.
        drivers.csob->effect = [this] {
            hub->result.transType = ttCancellation;
            hub->result.terminalId = "12345678";
            hub->result.receiptSeller = "STORNO\\n12.50 EUR\\n";
        };
    }
};

TEST_F(LastStorno, AskedWithNoAsDefaultAndRefusedSendsNothing) {
    boxes.queue(IDNO);
    commands->LastStornoClick();
    ASSERT_EQ(boxes.shown().size(), 1u);
    expectBox(boxes.shown()[0], "Storno poslednej transakcie",
              q("Ste si istý že chcete vystornovať poslednú platbu?"),
              MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_TRUE(terminalCalls().empty());
    // The print manager is checked before the question is asked, so this one call is there even
    // when the answer is No.
    EXPECT_EQ(printer.calls, std::vector<std::string>{"checkPrinter(0,1)"});
    EXPECT_EQ(journal(), "");
}

TEST_F(LastStorno, ConfirmedReversesPrintsAndJournals) {
    boxes.queue(IDYES);
    commands->LastStornoClick();
    // Held across the question: a request processed meanwhile would be what Yes reverses.
    EXPECT_EQ(boxes.guardHeld, std::vector<bool>{true});
    // control_flag with posToEcr's 4 (on by default), as the facade passes it.
    EXPECT_EQ(terminalCalls(), std::vector<std::string>{"reverseLast(7)"});
    // A second printer call follows the reversal: the receipts are printed only after the terminal
    // has answered.
    EXPECT_EQ(printer.calls,
              (std::vector<std::string>{"checkPrinter(0,1)", "printCardReceipts(1,1)"}));
    EXPECT_EQ(journal(), journalRecord("STORNO\r\n12.50 EUR\r\n"));
    EXPECT_EQ(boxes.shown().size(), 1u);
}

TEST_F(LastStorno, FailedPrintingAfterTheReversalIsJournalledAndNotCalledAFailedStorno) {
    // The reversal is already done when printing fails, so the payment is returned whatever
    // happens next. The journal must hold it, and the box must speak of the printing, or the user
    // might try the storno again.
    printer.printFailure = [] {
        throw payException("tcpWrite() - not connected", -2002);
    };
    boxes.queue(IDYES);
    commands->LastStornoClick();
    EXPECT_EQ(journal(), journalRecord("STORNO\r\n12.50 EUR\r\n"));
    ASSERT_EQ(boxes.shown().size(), 2u);
    expectBox(boxes.shown()[1], "Tlač potvrdenky zlyhala.", q("tcpWrite() - not connected"),
              MB_OK | MB_ICONWARNING);
    // The question was asked with the guard held; the failure box comes after its release, so it
    // blocks nothing while it waits.
    EXPECT_FALSE(boxes.guardHeld[1]);
}

TEST_F(LastStorno, FailedReversalIsShownAndNothingPrinted) {
    drivers.csob->fail = [] {
        throw noTerminal();
    };
    boxes.queue(IDYES);
    commands->LastStornoClick();
    ASSERT_EQ(boxes.shown().size(), 2u);
    expectBox(boxes.shown()[1], "Chyba pri vrátení platby",
              q("Socket Error:  no terminal RESPONSE"), MB_OK | MB_ICONWARNING);
    // Only the check from before the question is there; printCardReceipts is not reached after an
    // error from the terminal.
    EXPECT_EQ(printer.calls, std::vector<std::string>{"checkPrinter(0,1)"});
    EXPECT_EQ(journal(), "");
}

TEST_F(LastStorno, WithoutThePrintManagerNothingIsAsked) {
    printer.checkAnswer = false;
    commands->LastStornoClick();
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_TRUE(terminalCalls().empty());
}

TEST_F(TrayCommandsTest, StornoAndRefundWindowsThenTheJournal) {
    TDM& dm = csobHub();
    // The slip that the window would leave is put into the result in advance, because the
    // recording window makes no transaction of its own.
    dm.result.transType = ttRefund;
    dm.result.terminalId = "12345678";
    dm.result.receiptSeller = "REFUND\\nslip\\n";
    std::vector<bool> openWhileShown;
    // Runs while the window is open, which is the moment when a second click can arrive.
    windows.onCancelation = [&](int) {
        openWhileShown.push_back(commands->dialogOpen());
        // A second click while the window is open shows no second window.
        commands->VrateniePlatbyClick();
    };
    commands->CancelationClick();
    EXPECT_FALSE(commands->dialogOpen());
    ASSERT_EQ(windows.windows.size(), 1u);
    EXPECT_EQ(windows.windows[0].caption, "0");
    EXPECT_EQ(openWhileShown, std::vector<bool>{true});
    EXPECT_FALSE(windows.guardHeldWhileShown);
    // Journalled by the inner click and again after the window.
    EXPECT_EQ(journal(), journalRecord("REFUND\r\nslip\r\n") + journalRecord("REFUND\r\nslip\r\n"));
    // The four entries in the middle belong to the inner click, which switches the items off and
    // on again inside the outer one. The outer click then enables them once more at its end.
    EXPECT_EQ(windows.items,
              (std::vector<std::string>{"-Cancelation", "-VrateniePlatby", "-VrateniePlatby",
                                        "-Cancelation", "+VrateniePlatby", "+Cancelation",
                                        "+Cancelation", "+VrateniePlatby"}));

    // Without the handler no inner click happens, so this window is the second in the list. The
    // recorder keeps the window's number as its caption: 0 for the storno, 1 for the refund.
    windows.onCancelation = nullptr;
    commands->VrateniePlatbyClick();
    EXPECT_EQ(windows.windows.back().caption, "1");

    printer.checkAnswer = false;
    commands->CancelationClick();
    EXPECT_EQ(windows.windows.size(), 2u) << "no print manager: no window";
}

TEST_F(TrayCommandsTest, InformationWindowGetsAFreshReport) {
    csobHub();
    commands->TrayMnuInfoClick();
    EXPECT_EQ(terminalCalls(), std::vector<std::string>{"totalsReport(1)"});
    ASSERT_EQ(windows.windows.size(), 1u);
    // The caption carries the program's name, lumira, from the path given to TrayCommands.
    EXPECT_EQ(windows.windows[0].caption, "Info lumira");
    const std::string& report = windows.windows[0].text;
    const std::string end = ansi("\r\n[ Obraty terminálu ]\r\n\r\nCSOB totals\r\n");
    // Must hold before the next line: for a shorter report the subtraction would wrap round and
    // substr would throw.
    ASSERT_GE(report.size(), end.size());
    EXPECT_EQ(report.substr(report.size() - end.size()), end);
    EXPECT_NE(report.find("ID: 12345678\r\n"), std::string::npos);
    EXPECT_FALSE(windows.guardHeldWhileShown);

    drivers.csob->fail = [] {
        throw noTerminal();
    };
    commands->TrayMnuInfoClick();
    // The one window is still the first click's. The failed query shows a box instead, and by then
    // the guard is free again.
    EXPECT_EQ(windows.windows.size(), 1u) << "no window after a failed query";
    ASSERT_EQ(boxes.shown().size(), 1u);
    expectBox(boxes.shown()[0], "Chyba pri vyčítaní stavov",
              q("Socket Error:  no terminal RESPONSE"), MB_OK | MB_ICONWARNING);
    EXPECT_FALSE(boxes.guardHeld[0]);
}

TEST_F(TrayCommandsTest, EveryCommandFindingTheGuardHeldOnlySaysSo) {
    csobHub();
    // The names are those of the menu items, since the loop compares them with the item that the
    // command switches off first.
    const struct {
        const char* name;
        void (TrayCommands::*command)();
    } cases[] = {
        {"TrayMnuSales", &TrayCommands::TrayMnuSalesClick},
        {"LastTransaction", &TrayCommands::LastTransactionClick},
        {"VytlaobratyterminaluPos", &TrayCommands::VytlaobratyterminaluPosClick},
        {"VytlauzvierkuterminluPos", &TrayCommands::VytlauzvierkuterminluPosClick},
        {"VytlaobratterminluLz", &TrayCommands::VytlaobratterminluLzClick},
        {"VytlauzvierkuterminluLz", &TrayCommands::VytlauzvierkuterminluLzClick},
        {"PrintMerchant", &TrayCommands::PrintMerchantClick},
        {"PrintCustomer", &TrayCommands::PrintCustomerClick},
        {"LastStorno", &TrayCommands::LastStornoClick},
        {"Cancelation", &TrayCommands::CancelationClick},
        {"VrateniePlatby", &TrayCommands::VrateniePlatbyClick},
        {"PripojTerminal", &TrayCommands::PripojTerminalClick},
        {"TrayMnuInfo", &TrayCommands::TrayMnuInfoClick},
    };
    // Held for the whole loop. If it were not acquired, the commands would run for real, so that
    // is checked before the first one.
    OperationGuard running(hub->operations());
    ASSERT_TRUE(running.acquired());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The boxes add up over the cases, so each command is measured from here and must add
        // exactly one.
        const std::size_t before = boxes.shown().size();
        windows.items.clear();
        ((*commands).*c.command)();
        ASSERT_EQ(boxes.shown().size(), before + 1);
        expectBox(boxes.shown().back(), "Platobný terminál",
                  q("Prebieha iná operácia s terminálom.\r\nSkúste to neskôr."),
                  MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
        ASSERT_FALSE(windows.items.empty());
        // The command's own item is switched off first, even when the guard is taken, and the last
        // entry must be a plus, so a refused command does not end by disabling its menu items.
        EXPECT_EQ(windows.items.front(), std::string("-") + c.name);
        EXPECT_EQ(windows.items.back().front(), '+');
    }
    // Checked after all the commands: not one of them got as far as the terminal, the printer or a
    // window.
    EXPECT_TRUE(terminalCalls().empty());
    EXPECT_TRUE(printer.calls.empty());
    EXPECT_TRUE(windows.windows.empty());
}

} // namespace
