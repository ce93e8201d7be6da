// The storno/refund window's logic: its layout per mode and terminal type, the checks of the
// operator's entries, and the confirmation with the terminal operation and the receipts.
#include "shell/Cancelation.h"

#include "hub/HubFixture.h"
#include "hub/RecordingDrivers.h"
#include "shared/CodePage.h"
#include "shared/Exceptioncorvane.h"
#include "shell/TrayDoubles.h"
#include "terminals/prsk05/Prsk05Fixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using namespace traytest;

// The window's captions and labels are Windows-1250, the literals here UTF-8.
std::string ansi(const char* utf8) {
    return codepage::utf8To1250(utf8);
}

// A text that is a number always gives an amount, clamped to 0 to 1500: "2000" becomes 1500 and
// "-5" becomes 0. Text that is no number gives nullopt, which the confirmation reports with a
// different box than a zero. Comma and point both work as the decimal sign and outer blanks are
// ignored, but an exponent such as "1e3" is refused.
TEST(CancelationEntries, AmountTexts) {
    const struct {
        const char* text;
        std::optional<double> amount;
    } cases[] = {
        {"12.5", 12.5},
        {"12,50", 12.5},
        {" 7 ", 7.0},
        {"0", 0.0},
        {"1500", 1500.0},
        {"2000", 1500.0},
        {"1500.01", 1500.0},
        {"-5", 0.0},
        {".5", 0.5},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"abc", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1e3", std::nullopt},
        {"12 50", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseCancelationAmount(c.text), c.amount);
    }
}

// The ID covers the whole unsigned 32-bit range. 4294967296 is one too many and must be refused,
// since cut to 32 bits it would turn into ID 0, a valid one. Signs are refused even where the
// value would fit ("+5"), and leading zeros do not change the value: "000042" is 42.
TEST(CancelationEntries, TransactionIdTexts) {
    const struct {
        const char* text;
        std::optional<std::uint32_t> id;
    } cases[] = {
        {"0", 0u},
        {"42", 42u},
        {" 42 ", 42u},
        {"000042", 42u},
        {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"-1", std::nullopt},
        {"+5", std::nullopt},
        {"", std::nullopt},
        {"12a", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseTransactionId(c.text), c.id);
    }
}

TEST(CancelationEntries, ExpiryAndAmountForms) {
    // The first two characters move behind the rest, turning the month and year typed by the
    // operator into year and month. Short input is not refused: "122" gives "2" and then "12", and
    // "12" has no rest and stays as it is.
    EXPECT_EQ(cardExpiryForTerminal("1227"), "2712"); // typed as 12/27
    EXPECT_EQ(cardExpiryForTerminal(""), "");
    EXPECT_EQ(cardExpiryForTerminal("12"), "12");
    EXPECT_EQ(cardExpiryForTerminal("122"), "212");

    EXPECT_EQ(generalAmountText(12.5), "12.5");
    EXPECT_EQ(generalAmountText(12.50), "12.5");
    EXPECT_EQ(generalAmountText(1500), "1500");
    // The sum is 0.30000000000000004 as a double, so the text form must round as well as drop
    // trailing zeros.
    EXPECT_EQ(generalAmountText(0.1 + 0.2), "0.3");
    EXPECT_EQ(generalAmountText(0), "0");
}

TEST(CancelationLayout, ModesAndTerminalTypes) {
    TransactionResult last;
    last.amount = 12.5;
    last.seqNumber = "000123456";
    // Ten digits, and above the largest signed 32-bit number, 2147483647: a cut to 9 characters or
    // a detour through int would both show.
    last.transId = 4000000000u;
    last.varSymbol = "VS77";
    last.authCode = "AUTH1";
    // Type 1 is the GP terminal; 2 and also 0 are treated as CSOB. The type decides whether the
    // symbol field is filled from varSymbol ("VS77") or from authCode ("AUTH1"), whatever the
    // mode. Label and text are set even when the mode hides the panel, as in the GP storno and the
    // CSOB refund rows.
    const struct {
        int mode;
        int type;
        const char* caption;
        bool cancelation, transId, varSymbol;
        const char* label;
        const char* varSymbolText;
    } cases[] = {
        {MODE_STORNO, 1, "Storno transakcie", true, false, false, "Variabilný symbol", "VS77"},
        {MODE_STORNO, 2, "Storno transakcie", false, true, true, "Auth Code", "AUTH1"},
        {MODE_STORNO, 0, "Storno transakcie", false, true, true, "Auth Code", "AUTH1"},
        {MODE_REFUND, 1, "Vrátenie platby na účet karty", false, false, true, "Variabilný symbol",
         "VS77"},
        {MODE_REFUND, 2, "Vrátenie platby na účet karty", false, false, false, "Auth Code",
         "AUTH1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.type));
        const CancelationLayout layout = cancelationLayout(c.mode, c.type, last);
        EXPECT_EQ(layout.caption, ansi(c.caption));
        EXPECT_EQ(layout.cancelationPanel, c.cancelation);
        EXPECT_EQ(layout.transIdPanel, c.transId);
        EXPECT_EQ(layout.varSymbolPanel, c.varSymbol);
        EXPECT_EQ(layout.varSymbolLabel, ansi(c.label));
        EXPECT_EQ(layout.varSymbol, c.varSymbolText);
        EXPECT_EQ(layout.amount, "12.5");
        EXPECT_EQ(layout.seqNumber, "000123456");
        EXPECT_EQ(layout.transId, "4000000000") << "never cut to the field's 9 characters";
    }
}

class ConfirmCancelation : public HubFixture {
protected:
    // Type 1 runs the GP driver and type 2 the CSOB driver. Some tests call this more than once:
    // each call installs new recording drivers and points the boxes at the new hub's lock, so
    // guardHeld speaks of the hub in use. The boxes already shown are kept, which is why looping
    // tests count from a `before` value.
    TDM& typedHub(int type) {
        TDM& dm = makeHub("[terminal]\ntype=" + std::to_string(type) +
                          "\ncontrol_flag=1\nterminal_ID=12345678\n[program]\nposToEcr=0\n");
        drivers = installRecordingDrivers(dm);
        boxes.lock = &dm.operations();
        return dm;
    }

    // Needs typedHub() first, because the hub is dereferenced here.
    CancelationOutcome confirm(const CancelationEntries& entries) {
        return confirmCancelation(*hub, printer, entries);
    }

    // Entries that pass all checks for a CSOB refund. Tests change single fields, so that a
    // refusal can come only from the field they changed.
    static CancelationEntries csobRefund() {
        CancelationEntries entries;
        entries.mode = MODE_REFUND;
        entries.terminalType = 2;
        entries.amount = "12.50";
        entries.varSymbol = "VS77";
        entries.transId = "77";
        return entries;
    }

    // Questions are answered Yes unless a test queues another answer first.
    RecordingBoxes boxes{IDYES};
    RecordingPrinter printer;
    RecordingDrivers drivers{};
};

TEST_F(ConfirmCancelation, RefundAsksWithTheAmountThenRunsAndPrints) {
    typedHub(2);
    EXPECT_EQ(confirm(csobRefund()), CancelationOutcome::Close);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, QString::fromUtf8("Spracovanie transakcie"));
    EXPECT_EQ(boxes.shown()[0].text,
              QString::fromUtf8("Ste si istý že chcete vrátiť platbu na účet karty ?\r\n\r\n"
                                "Suma: 12.5 EUR"));
    // The second button, No, is the default, so a stray Enter does not send a refund.
    EXPECT_EQ(boxes.shown()[0].flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_FALSE(boxes.guardHeld[0]) << "the operator's question holds nothing";
    // The typed "12.50" arrives as the number 12.5 and the ID text as 77. The entries' variable
    // symbol "VS77" does not appear in the call.
    EXPECT_EQ(drivers.csob->calls, std::vector<std::string>{"refund(77,12.5,1,)"});
    EXPECT_EQ(printer.calls, std::vector<std::string>{"printCardReceipts(1,1)"});
}

TEST_F(ConfirmCancelation, StornoOfEachTerminalTypeGetsItsFields) {
    typedHub(1);
    CancelationEntries gp;
    gp.mode = MODE_STORNO;
    gp.terminalType = 1;
    gp.amount = "3.5";
    gp.transId = "0";
    gp.expiration = "1227";
    gp.originalDate = QDate(2025, 1, 15);
    gp.seqNumber = "000123456";
    // Must not show up in the GP call below, which has no place for it.
    gp.varSymbol = "not for GP";
    EXPECT_EQ(confirm(gp), CancelationOutcome::Close);
    // Unlike the refund's question, the storno's names no amount.
    EXPECT_EQ(boxes.shown()[0].text,
              QString::fromUtf8("Ste si istý že chcete vykonať transakciu?"));
    // The expiry typed as 1227 goes out as 2712 and the date as year, month and day without
    // separators. The sequence number stays text, which keeps its leading zeros.
    EXPECT_EQ(drivers.gp->calls, std::vector<std::string>{"cancel(3.5,2712,000123456,20250115,1)"});

    typedHub(2);
    // The copy keeps the GP expiry, date and sequence number filled in, so the call below also
    // shows that the CSOB storno leaves them out.
    CancelationEntries csob = gp;
    csob.terminalType = 2;
    csob.transId = "42";
    // For this terminal type the symbol field carries the authorization code, as its "Auth Code"
    // label in the layout says.
    csob.varSymbol = "AUTH1";
    EXPECT_EQ(confirm(csob), CancelationOutcome::Close);
    EXPECT_EQ(drivers.csob->calls, std::vector<std::string>{"cancel(42,1,3.5,AUTH1)"});
}

// The entries are checked before the question is asked, and the outcome names the field that
// should get the focus. "0.00" is a number but not above zero, while an empty amount is no number
// at all, so the two get different texts and icons. The ID box quotes what was typed, even when
// that is empty.
TEST_F(ConfirmCancelation, BadEntriesKeepTheWindowOpenAndSendNothing) {
    typedHub(2);
    const QString amountCaption = QString::fromUtf8("Nesprávna hodnota sumy.");
    const struct {
        const char* name;
        const char* amount;
        const char* transId;
        CancelationOutcome outcome;
        QString caption;
        QString text;
        unsigned flags;
    } cases[] = {
        {"zero amount", "0.00", "77", CancelationOutcome::FocusAmount, amountCaption,
         QString::fromUtf8("Zadajte sumu vyššiu ako 0.00"), MB_OK | MB_ICONQUESTION},
        {"no amount", "", "77", CancelationOutcome::FocusAmount, amountCaption,
         QString::fromUtf8("Suma '' nie je číslo.\r\nZadajte sumu vyššiu ako 0.00"),
         MB_OK | MB_ICONWARNING},
        {"negative ID", "5", "-1", CancelationOutcome::FocusTransId,
         QString::fromUtf8("Nesprávne transakčné ID."),
         QString::fromUtf8("Transakčné ID '-1' nie je celé číslo od 0 do 4294967295."),
         MB_OK | MB_ICONWARNING},
        {"ID too large", "5", "4294967296", CancelationOutcome::FocusTransId,
         QString::fromUtf8("Nesprávne transakčné ID."),
         QString::fromUtf8("Transakčné ID '4294967296' nie je celé číslo od 0 do 4294967295."),
         MB_OK | MB_ICONWARNING},
        {"empty ID", "5", "", CancelationOutcome::FocusTransId,
         QString::fromUtf8("Nesprávne transakčné ID."),
         QString::fromUtf8("Transakčné ID '' nie je celé číslo od 0 do 4294967295."),
         MB_OK | MB_ICONWARNING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CancelationEntries entries = csobRefund();
        entries.amount = c.amount;
        entries.transId = c.transId;
        const std::size_t before = boxes.shown().size();
        EXPECT_EQ(confirm(entries), c.outcome);
        // Exactly one box, the refusal. A second one would mean that the operator was still asked
        // to confirm.
        ASSERT_EQ(boxes.shown().size(), before + 1) << "no question after a refused entry";
        EXPECT_EQ(boxes.shown().back().caption, c.caption);
        EXPECT_EQ(boxes.shown().back().text, c.text);
        EXPECT_EQ(boxes.shown().back().flags, c.flags);
    }
    EXPECT_TRUE(drivers.csob->calls.empty());
    EXPECT_TRUE(printer.calls.empty());
}

// The GP storno's sequence number needs 9 characters: a shorter one (the terminal's prefilled
// "000042" too) is refused when the operator asks to process, naming the field, before the
// question; the other modes and terminals do not use the field and let it be.
TEST_F(ConfirmCancelation, AShortSequenceNumberIsRefusedForAGpStornoOnly) {
    const struct {
        const char* name;
        int type;
        int mode;
        const char* seqNumber;
        CancelationOutcome outcome;
    } cases[] = {
        {"GP storno, prefilled 6 digits", 1, MODE_STORNO, "000042",
         CancelationOutcome::FocusSeqNumber},
        {"GP storno, 8 characters", 1, MODE_STORNO, "12345678", CancelationOutcome::FocusSeqNumber},
        {"GP storno, empty", 1, MODE_STORNO, "", CancelationOutcome::FocusSeqNumber},
        {"GP storno, 9 characters", 1, MODE_STORNO, "123456789", CancelationOutcome::Close},
        {"GP refund", 1, MODE_REFUND, "000042", CancelationOutcome::Close},
        {"CSOB storno", 2, MODE_STORNO, "000042", CancelationOutcome::Close},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        typedHub(c.type);
        if (c.outcome == CancelationOutcome::Close) {
            boxes.queue(IDNO); // the question is answered No: nothing runs either way
        }
        CancelationEntries entries = csobRefund();
        // Type and mode replace the CSOB refund's, while its amount and ID stay valid. That leaves
        // the sequence number as the one entry that can be refused.
        entries.terminalType = c.type;
        entries.mode = c.mode;
        entries.expiration = "1227";
        entries.seqNumber = c.seqNumber;
        const std::size_t before = boxes.shown().size();
        EXPECT_EQ(confirm(entries), c.outcome);
        // One box in either case: the warning for a refused number, otherwise the question, which
        // proves that the entry got past the check.
        ASSERT_EQ(boxes.shown().size(), before + 1);
        const ShownBox& box = boxes.shown().back();
        if (c.outcome == CancelationOutcome::FocusSeqNumber) {
            EXPECT_EQ(box.caption, QString::fromUtf8("Nesprávne sekvenčné číslo."));
            EXPECT_EQ(box.text, QString::fromUtf8("Sekvenčné číslo '") +
                                    QString::fromLatin1(c.seqNumber) +
                                    QString::fromUtf8("' má menej ako 9 znakov.\r\nZadajte "
                                                      "sekvenčné číslo s dĺžkou aspoň 9 znakov."));
            EXPECT_EQ(box.flags, MB_OK | MB_ICONWARNING);
        } else {
            EXPECT_EQ(box.caption, QString::fromUtf8("Spracovanie transakcie"));
        }
        // Both drivers are looked at whatever the type, so a call sent to the wrong one would be
        // noticed too.
        EXPECT_TRUE(drivers.gp->calls.empty());
        EXPECT_TRUE(drivers.csob->calls.empty());
    }
}

TEST_F(ConfirmCancelation, AnswerNoClosesWithoutTheTerminal) {
    typedHub(2);
    boxes.queue(IDNO);
    // Close does not mean that the operation was done: the window also closes when the operator
    // answers No, and after a failure.
    EXPECT_EQ(confirm(csobRefund()), CancelationOutcome::Close);
    EXPECT_TRUE(drivers.csob->calls.empty());
    EXPECT_TRUE(printer.calls.empty());
}

TEST_F(ConfirmCancelation, FailuresAfterConfirmation) {
    typedHub(2);
    // The terminal does not answer: the operation failed, nothing is printed.
    drivers.csob->fail = [] {
        throw payException("Socket Error:  no terminal RESPONSE", PAY_ERR_NO_TERMINAL);
    };
    EXPECT_EQ(confirm(csobRefund()), CancelationOutcome::Close);
    // Each confirm() here shows two boxes, the question and then the failure, so this run fills
    // places 0 and 1 and the next one 2 and 3.
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].caption, QString::fromUtf8("Chyba pri spracovaní transakcie"));
    EXPECT_EQ(boxes.shown()[1].text, QString::fromUtf8("Socket Error:  no terminal RESPONSE"));
    EXPECT_EQ(boxes.shown()[1].flags, MB_OK | MB_ICONWARNING);
    // The guard is already released while the failure box waits for the operator, so an open box
    // does not block other operations.
    EXPECT_FALSE(boxes.guardHeld[1]);
    EXPECT_TRUE(printer.calls.empty());

    // The refund was done, only its slips failed: the operator must not be told it failed.
    drivers.csob->fail = nullptr;
    // From here the terminal succeeds and only the printer throws, which must lead to the box
    // about the slip instead of the one about the transaction.
    printer.printFailure = [] {
        throw payException("tcpWrite() - not connected", -2002);
    };
    EXPECT_EQ(confirm(csobRefund()), CancelationOutcome::Close);
    ASSERT_EQ(boxes.shown().size(), 4u);
    EXPECT_EQ(boxes.shown()[3].caption, QString::fromUtf8("Tlač potvrdenky zlyhala."));
    EXPECT_EQ(boxes.shown()[3].text, QString::fromUtf8("tcpWrite() - not connected"));
    EXPECT_EQ(boxes.shown()[3].flags, MB_OK | MB_ICONWARNING);
}

TEST_F(ConfirmCancelation, AnotherOperationRunningKeepsTheWindowOpen) {
    TDM& dm = typedHub(2);
    // Stands for an operation started elsewhere and has to stay alive during confirm(), which then
    // cannot get the guard.
    OperationGuard running(dm.operations());
    // Stay instead of Close: nothing was sent, and the operator can try again with the same
    // entries.
    EXPECT_EQ(confirm(csobRefund()), CancelationOutcome::Stay);
    // Only the last box is checked, which leaves open whether the question came before it.
    EXPECT_EQ(boxes.shown().back().text,
              QString::fromUtf8("Prebieha iná operácia s terminálom.\r\nSkúste to neskôr."));
    EXPECT_TRUE(drivers.csob->calls.empty());
}

} // namespace

namespace prsk05test {
namespace {

using namespace traytest;

// A storno through the window's logic reaches the fake terminal, the largest transaction ID too.
TEST_F(Prsk05, StornoFromTheWindowReachesTheTerminal) {
    RecordingBoxes answers{IDYES};
    RecordingPrinter printer;
    script({{.answer = fs("0|TOK")}});
    CancelationEntries entries;
    entries.mode = MODE_STORNO;
    entries.terminalType = 2;
    entries.amount = "3,50";
    entries.transId = "4294967295";
    entries.varSymbol = "AUTH1";
    EXPECT_EQ(confirmCancelation(hub, printer, entries), CancelationOutcome::Close);
    // The amount typed as "3,50" is sent as 350, in cents. The ID must stay unsigned all the way:
    // as a signed 32-bit number 4294967295 would be sent as -1. The symbol field's AUTH1 follows
    // the letter A, and 978 is the euro's currency code.
    EXPECT_EQ(terminal.frames(), std::vector<std::string>{
                                     wire('C', "350|V1.00|zKELTI|i978|AAUTH1|I4294967295|x1|w1")});
    EXPECT_EQ(hub.result.transType, ttCancellation);
    EXPECT_EQ(printer.calls, std::vector<std::string>{"printCardReceipts(1,1)"});
}

} // namespace
} // namespace prsk05test
