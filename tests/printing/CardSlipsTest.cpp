/*
 * Compares the text of the card payment slips with literals, because one changed blank, mark or
 * line end would show on paper. The CardSlips tests get a hub from hubOfType, change a few fields
 * of dm.result and ask the hub for a slip, a summary or the last slip. That result is the shared
 * state: the slip code reads it, and a recording driver's effect can fill it as a terminal's
 * answer would. Full layouts come first, then the limits of single rules, the last-slip query, and
 * the bytes that must not get from outside into a slip.
 */
#include "printing/CardSlips.h"

#include "hub/HubFixture.h"
#include "hub/RecordingDrivers.h"
#include "shared/CodePage.h"
#include "shared/Exceptioncorvane.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Expected texts are written in UTF-8 here; the slips are Windows-1250.
std::string ansi(const std::string& utf8) {
    return codepage::utf8To1250(utf8);
}

// The two rules differ in more than their sign: the dashed one has a blank behind its forty
// characters, the double one has none. Both begin with a carriage return.
const std::string dashLine = "\r" + std::string(40, '-') + " \r\n";
const std::string doubleLine = "\r" + std::string(40, '=') + "\r\n";
// Five line ends and ESC i close the built declined slip and also the one made from the terminal's
// own text. The customer and merchant slips end without it.
const std::string cut = "\r\n\r\n\r\n\r\n\r\n\x1b"
                        "i";

DateTime at(int year, int month, int day, int hour, int minute, int second, int msec = 0) {
    return DateTime::fromParts({year, month, day, hour, minute, second, msec}).value();
}

// Starts a test from a complete approved purchase, so that the test states just the fields that
// matter to it. No card operation is run for this: the slips are made from dm.result and the
// configuration.
class CardSlips : public HubFixture {
protected:
    // A hub of this terminal type with recording drivers, and an approved CSOB purchase of
    // 12.50 EUR with PIN as its result.
    TDM& hubOfType(int type) {
        // The configured terminal ID differs from the one put in the result below, T0012345, so a
        // slip shows which of the two it was built from.
        TDM& dm = makeHub("[terminal]\ntype=" + std::to_string(type) +
                          "\nterminal_ID=GP000777\n[program]\njournal=1\n");
        const RecordingDrivers drivers = installRecordingDrivers(dm);
        // Taken again for every hub, so a test that calls hubOfType in a loop reads the calls of
        // the hub it has just built.
        gp = drivers.gp;
        csob = drivers.csob;

        TransactionResult& r = dm.result;
        r.transType = ttPurchase;
        r.terminalId = "T0012345";
        r.transId = 4711;
        r.seqNumber = "000042";
        // The accented seller texts go in as Windows-1250 bytes, the encoding of the finished
        // slip, and can then be compared byte for byte with ansi() of the expected text.
        r.seller = {"Obchod s.r.o.", ansi("Hlavná 1"), ansi("Žilina"), "01001"};
        r.card.number = "************1234";
        r.card.aid = "A0000000041010";
        r.card.type = "MASTERCARD";
        // acceptSts 1 gives the status line "Transakcia potvrdená" and 0 gives "Transakcia
        // zamietnutá". pinSts 1 prints "With PIN", 0 prints "Without PIN".
        r.acceptSts = 1;
        r.pinSts = 1;
        r.respMsg = "SCHVALENE";
        r.authCode = "A1B2C3";
        // The same moment is stored twice because the layouts use different fields: the customer
        // slip prints dateText as it stands, 05.03.2025 09:07:05, while the merchant and declined
        // slips format date as 5.3.2025 9:07:05.
        r.date = at(2025, 3, 5, 9, 7, 5);
        r.dateText = "05.03.2025 09:07:05";
        r.amount = 12.5;
        return dm;
    }

    // Null until hubOfType has run, so a test must build its hub before it uses either driver.
    RecordingGp* gp = nullptr;
    RecordingCsob* csob = nullptr;
};

// ---- One full slip of each layout, byte for byte ----

TEST_F(CardSlips, CustomerSlipOfAnApprovedCsobPayment) {
    TDM& dm = hubOfType(TerminalType::CSOB);
    dm.result.varSymbol = "0123456789";
    dm.result.receiptCustomer = "terminal's own customer text\\n"; // never on this slip
    // Centred lines get half of what is left of 40 columns, rounded down: SCHVALENE has 9
    // characters, 31 columns are left, and 15 blanks stand in front. The ^B and ^N marks are not
    // counted. The title fills all 40 columns by itself.
    const std::string expected = "\r\n^B======= POTVRDENKA PRE ZÁKAZNÍKA =======^N\r\n"
                                 "05.03.2025 09:07:05       TID: T0012345\r\n^B"
                                 "^B          Transakcia potvrdená^N\r\n"
                                 "^N----------------------------------------\r\n^B"
                                 "^B               SCHVALENE\r\n"
                                 "            Platba 12.50 EUR^N\r\n"
                                 "PAN:   ************1234\r\n"
                                 "CARD:  MASTERCARD\r\n"
                                 "AID:   A0000000041010\r\n"
                                 "PIN:   With PIN\r\n"
                                 "Autorizačný kód:   A1B2C3\r\n"
                                 "Variabilný symbol: 0123456789\r\n"
                                 "Transakčné číslo:  4711\r\n" +
                                 doubleLine;
    // One slip in two forms: cardReceiptText returns Windows-1250 bytes, buildCardReceipts a
    // QString. fromStdString decodes the UTF-8 literal, so the second check needs no ansi().
    EXPECT_EQ(dm.cardReceiptText(SLIP_CUSTOMER), ansi(expected));
    EXPECT_EQ(dm.buildCardReceipts(SLIP_CUSTOMER), QString::fromStdString(expected));
}

TEST_F(CardSlips, MerchantSlipOfAnApprovedCsobPayment) {
    TDM& dm = hubOfType(TerminalType::CSOB);
    dm.result.infoMsg = "PREDAJ"; // the headline, and again below the title
    dm.result.varSymbol = "0123456789";
    // This layout has no ^B or ^N marks, puts tabs behind the card labels and gives the ID and the
    // date a line each. PREDAJ has 6 characters, so (40 - 6) / 2 = 17 blanks stand before the
    // headline.
    const std::string expected = dashLine + "Terminál: T0012345\r\n" + "5.3.2025 9:07:05\r\n" +
                                 "          Transakcia potvrdená\r\n" + dashLine +
                                 "                 PREDAJ\r\n" + dashLine +
                                 "       POTVRDENKA PRE OBCHODNÍKA\r\n" + dashLine +
                                 "PREDAJ\r\n"
                                 "PAN:\t************1234\r\n"
                                 "CARD:\tMASTERCARD\r\n"
                                 "AID:\tA0000000041010\r\n"
                                 "PIN:\tWith PIN\r\n"
                                 "Autorizačný kód:   A1B2C3\r\n"
                                 "Variabilný symbol: 0123456789\r\n"
                                 "Transakčné číslo:  4711\r\n" +
                                 dashLine;
    EXPECT_EQ(dm.cardReceiptText(SLIP_MERCHANT), ansi(expected));
    EXPECT_EQ(dm.buildCardReceipts(SLIP_MERCHANT), QString::fromStdString(expected));
}

TEST_F(CardSlips, DeclinedSlipOfACsobPayment) {
    TDM& dm = hubOfType(TerminalType::CSOB);
    dm.result.acceptSts = 0;
    dm.result.pinSts = 0;
    dm.result.respMsg = "ZAMIETNUTA";
    dm.result.infoMsg = "Nedostatok prostriedkov";
    // An empty authorisation code keeps its label with nothing behind it, whereas an empty
    // variable symbol loses its whole line.
    dm.result.authCode.clear();
    // Here the ID and the date share a line, two blanks apart. The status has 21 characters, which
    // leaves 19 columns and so 9 blanks in front. The response text is the headline, and infoMsg
    // follows it uncentred.
    const std::string expected = dashLine + "Terminál: T0012345  5.3.2025 9:07:05\r\n" +
                                 "^B         Transakcia zamietnutá^N\r\n" + dashLine +
                                 "^B        POTVRDENKA PRE ZÁKAZNÍKA ^N\r\n" + dashLine +
                                 "^B               ZAMIETNUTA^N\r\n"
                                 "Nedostatok prostriedkov\r\n"
                                 "PAN:\t************1234\r\n"
                                 "CARD:\tMASTERCARD\r\n"
                                 "AID:\tA0000000041010\r\n"
                                 "PIN:\tWithout PIN\r\n"
                                 "Autorizačný kód:   \r\n"
                                 "Transakčné číslo:  4711\r\n" +
                                 dashLine + cut;
    EXPECT_EQ(dm.cardReceiptText(SLIP_DECLINED), ansi(expected));
    EXPECT_EQ(dm.buildCardReceipts(SLIP_DECLINED), QString::fromStdString(expected));
}

// ---- Edge cases ----

TEST_F(CardSlips, EmptyWithoutAnOperationOrATerminalTypeOrForAnUnknownKind) {
    struct Case {
        const char* name;
        int terminalType;
        int transType;
        int kind;
    };
    // Each row has one reason to give nothing: no operation, a terminal type without a layout, or
    // a kind outside the three known ones. The other values in the row would give a slip.
    const Case cases[] = {
        {"no operation yet (CSOB)", TerminalType::CSOB, ttNone, SLIP_CUSTOMER},
        {"no operation yet (GP)", TerminalType::GP, ttNone, SLIP_MERCHANT},
        {"no operation yet, declined", TerminalType::CSOB, ttNone, SLIP_DECLINED},
        {"no terminal type", TerminalType::NONE, ttPurchase, SLIP_MERCHANT},
        {"unknown terminal type", 3, ttPurchase, SLIP_CUSTOMER},
        {"kind 3", TerminalType::CSOB, ttPurchase, 3},
        {"kind -1", TerminalType::GP, ttPurchase, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDM& dm = hubOfType(c.terminalType);
        // Both texts are filled to show that the refusal comes before the terminal's own text is
        // considered. This merchant text is over the ten characters that would otherwise make it
        // the slip.
        dm.result.receiptSeller = "a merchant text long enough";
        dm.result.receiptCustomer = "a customer text";
        // hubOfType has left a purchase here, so the case's own operation must be set after it.
        dm.result.transType = c.transType;
        // The kind goes through a cast because 3 and -1 have no enumerator. Both must end in an
        // empty text and not in some default layout.
        EXPECT_EQ(dm.cardReceiptText(static_cast<CardSlipKind>(c.kind)), "");
        EXPECT_TRUE(dm.buildCardReceipts(static_cast<CardSlipKind>(c.kind)).isEmpty());
    }
}

TEST_F(CardSlips, MoneyBackPrintsNegativeAndTheAmountLineIsCentred) {
    struct Case {
        int transType;
        std::string line; // the headline of the customer slip
    };
    // The minus sign moves the line: (40 - 17) / 2 is 11.5 and is rounded down, while (40 - 16) /
    // 2 is exactly 12. Refund, reversal and cancellation get the sign although the stored amount
    // stays positive.
    const Case cases[] = {
        // 17 characters: 11 blanks in front; 16 characters: 12.
        {ttRefund, "\r\n           Platba -12.50 EUR^N\r\n"},
        {ttReversalLast, "\r\n           Platba -12.50 EUR^N\r\n"},
        {ttCancellation, "\r\n           Platba -12.50 EUR^N\r\n"},
        {ttPurchase, "\r\n            Platba 12.50 EUR^N\r\n"},
        {ttPurchaseCashback, "\r\n            Platba 12.50 EUR^N\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transType);
        TDM& dm = hubOfType(TerminalType::CSOB);
        dm.result.transType = c.transType;
        // The line end in front of the expected text fixes the number of blanks; without it a line
        // with more blanks would match too.
        EXPECT_NE(dm.cardReceiptText(SLIP_CUSTOMER).find(c.line), std::string::npos)
            << dm.cardReceiptText(SLIP_CUSTOMER);
    }
}

TEST_F(CardSlips, ATextLongerThanTheSlipIsCutAtForty) {
    // Digits and letters differ between the four tens, so a cut at the wrong end or in the wrong
    // place would be seen.
    const std::string forty = "0123456789ABCDEFGHIJ0123456789abcdefghij";
    struct Case {
        std::string respMsg;
        std::string line;
    };
    // Covers both sides of the limit. With 45 or 41 characters the tail is dropped, 40 pass whole,
    // and 39 get no blank in front because half of the one free column rounds down to 0.
    const Case cases[] = {
        {forty + "KLMNO", "^B" + forty + "\r\n"},
        {forty + "K", "^B" + forty + "\r\n"},
        {forty, "^B" + forty + "\r\n"},
        {forty.substr(0, 39), "^B" + forty.substr(0, 39) + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.respMsg.size());
        TDM& dm = hubOfType(TerminalType::CSOB);
        dm.result.respMsg = c.respMsg;
        // The first ^B ends the rule line above and the second opens the headline, so both stand
        // before the text and neither counts towards the forty.
        EXPECT_NE(dm.cardReceiptText(SLIP_CUSTOMER).find("\r\n^B" + c.line), std::string::npos)
            << dm.cardReceiptText(SLIP_CUSTOMER);
    }
}

TEST_F(CardSlips, AMerchantReceiptTextOfTenCharactersReplacesTheBuiltMerchantSlip) {
    TDM& dm = hubOfType(TerminalType::CSOB);
    // The terminal's line break is a backslash followed by the letter n, two characters in the
    // result. It becomes CR LF, also two, so the length is 10 before and after the change.
    dm.result.receiptSeller = "OBCHOD\\nOK"; // "OBCHOD\r\nOK": 10 characters
    EXPECT_EQ(dm.cardReceiptText(SLIP_MERCHANT), "OBCHOD\r\nOK\r\n");

    dm.result.receiptSeller = "OBCHOD\\nO"; // 9 characters
    // rfind with position 0 can match at the very start alone, so this checks that the slip begins
    // with the built merchant layout. One character below the limit the terminal's text is dropped
    // altogether.
    EXPECT_EQ(dm.cardReceiptText(SLIP_MERCHANT).rfind(dashLine + ansi("Terminál: T0012345"), 0),
              0u);
    EXPECT_EQ(dm.cardReceiptText(SLIP_MERCHANT).find("OBCHOD\r\n"), std::string::npos);
}

TEST_F(CardSlips, OnlyTheDeclinedSlipTakesTheTerminalsCustomerText) {
    TDM& dm = hubOfType(TerminalType::CSOB);
    dm.result.acceptSts = 0;
    dm.result.receiptCustomer = "ZAMIETNUTE\\nKARTA";
    // The terminal's text takes the place of the whole built slip and gets the cut directly behind
    // it, without the line end that the merchant text gets.
    EXPECT_EQ(dm.cardReceiptText(SLIP_DECLINED), "ZAMIETNUTE\r\nKARTA" + cut);
    EXPECT_EQ(dm.cardReceiptText(SLIP_CUSTOMER).find("ZAMIETNUTE"), std::string::npos);
    // The customer slip stays free of ESC even for a refused payment, since the cut belongs to the
    // declined kind and not to the status.
    EXPECT_EQ(dm.cardReceiptText(SLIP_CUSTOMER).find('\x1b'), std::string::npos);
}

TEST_F(CardSlips, NoVariableSymbolLineWithoutAVariableSymbol) {
    for (int type : {TerminalType::GP, TerminalType::CSOB}) {
        TDM& dm = hubOfType(type);
        for (CardSlipKind kind : {SLIP_CUSTOMER, SLIP_MERCHANT, SLIP_DECLINED}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " kind " << kind);
            const std::string slip = dm.cardReceiptText(kind);
            // Shows that a slip was really built; an empty text would pass the next check as well.
            EXPECT_NE(slip.find(ansi("Autorizačný kód:   A1B2C3\r\n")), std::string::npos);
            // The search word stops before the first accented letter, so it reads the same in
            // UTF-8 and in Windows-1250.
            EXPECT_EQ(slip.find("Variabiln"), std::string::npos);
        }
    }
}

TEST_F(CardSlips, GpSlipsCarryTheSellerAndTheSequenceNumberCsobSlipsTheTransactionNumber) {
    const std::string seller = ansi("Obchod s.r.o.\r\nHlavná 1\r\nŽilina 01001\r\n") + dashLine;
    const std::string gpReference = ansi("Sekvenčné číslo:   000042\r\n");
    const std::string csobReference = ansi("Transakčné číslo:  4711\r\n");
    struct Case {
        int type;
        int kind;
        bool hasSeller;
        std::string terminal; // how the terminal ID shows
    };
    // The character behind the ID tells the layouts apart: the merchant slip ends the line there,
    // the declined slip goes on with two blanks and the date.
    const Case cases[] = {
        // GP names the configured terminal ID, CSOB the one its answer reported.
        {TerminalType::GP, SLIP_MERCHANT, true, ansi("Terminál: GP000777\r\n")},
        {TerminalType::GP, SLIP_DECLINED, true, ansi("Terminál: GP000777  ")},
        {TerminalType::GP, SLIP_CUSTOMER, false, "TID: GP000777\r\n"},
        {TerminalType::CSOB, SLIP_MERCHANT, false, ansi("Terminál: T0012345\r\n")},
        {TerminalType::CSOB, SLIP_DECLINED, false, ansi("Terminál: T0012345  ")},
        {TerminalType::CSOB, SLIP_CUSTOMER, false, "TID: T0012345\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " kind " << c.kind);
        TDM& dm = hubOfType(c.type);
        const std::string slip = dm.cardReceiptText(static_cast<CardSlipKind>(c.kind));
        const bool isGp = c.type == TerminalType::GP;
        EXPECT_EQ(slip.find(seller) != std::string::npos, c.hasSeller) << slip;
        // Looks for the name alone too: a slip without the seller block must not hold a part of it
        // either, which the search for the whole block would miss.
        EXPECT_EQ(slip.find("Obchod") != std::string::npos, c.hasSeller) << slip;
        EXPECT_NE(slip.find(isGp ? gpReference : csobReference), std::string::npos) << slip;
        EXPECT_EQ(slip.find(isGp ? csobReference : gpReference), std::string::npos) << slip;
        EXPECT_NE(slip.find(c.terminal), std::string::npos) << slip;
    }
}

TEST_F(CardSlips, GpMerchantSlipPutsTheSellerBlockBelowTheStatus) {
    TDM& dm = hubOfType(TerminalType::GP);
    // With infoMsg empty the headline is the amount line and not the message. The text ends at the
    // rule below it, since just the order of the upper part is checked here.
    const std::string expected = dashLine + "Terminál: GP000777\r\n5.3.2025 9:07:05\r\n" +
                                 "          Transakcia potvrdená\r\n" + dashLine +
                                 "Obchod s.r.o.\r\nHlavná 1\r\nŽilina 01001\r\n" + dashLine +
                                 "            Platba 12.50 EUR\r\n" + dashLine;
    // Matches at the start of the slip; what follows the headline is left open.
    EXPECT_EQ(dm.cardReceiptText(SLIP_MERCHANT).rfind(ansi(expected), 0), 0u)
        << dm.cardReceiptText(SLIP_MERCHANT);
}

TEST(SlipDate, SlovakShortDateAndLongTime) {
    struct Case {
        DateTime value;
        std::string text;
    };
    // The value counts days from 30.12.1899, so 0.75 is 18 hours and has no date to show, while 0
    // has neither part and falls back to the date. In the last row 0.9996 s rounds to 1.000 s,
    // which turns 23:59:59 into midnight of the next day, and midnight prints no time.
    const Case cases[] = {
        {at(2025, 3, 5, 9, 7, 5), "5.3.2025 9:07:05"},
        {at(2025, 12, 31, 23, 59, 59), "31.12.2025 23:59:59"},
        {at(2025, 3, 5, 0, 0, 0), "5.3.2025"},              // midnight: no time
        {at(2025, 3, 5, 0, 0, 0, 400), "5.3.2025 0:00:00"}, // not exactly midnight
        {DateTime(0.75), "18:00:00"},                       // below one day: no date
        {DateTime(0), "30.12.1899"},
        {DateTime(1), "31.12.1899"},
        // Rounded to the millisecond before it is split, as every date of the program.
        {DateTime(at(2025, 3, 5, 23, 59, 59).value() + 0.9996 / 86400), "6.3.2025"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(slipDateText(c.value), c.text) << c.value.value();
    }
}

TEST_F(CardSlips, SummaryForTheTrayBalloon) {
    TDM& dm = hubOfType(TerminalType::CSOB);
    dm.result.infoMsg = "PREDAJ";
    // The summary names the configured ID, GP000777, even for the type whose slips print the
    // reported one.
    EXPECT_EQ(dm.transactionSummaryText(),
              ansi("Terminal ID: GP000777\r\n\r\nPREDAJ\r\nTransakcia potvrdená\r\nSCHVALENE\r\n"));

    dm.result = TransactionResult(); // nothing ran: statuses 4, empty texts
    // Each missing text leaves its line empty instead of removing it, so the number of lines stays
    // the same.
    EXPECT_EQ(dm.transactionSummaryText(), "Terminal ID: GP000777\r\n\r\n\r\n\r\n\r\n");
}

TEST_F(CardSlips, LastSlipIsTheTerminalsOwnTextWhenTheResultHoldsOne) {
    TDM& dm = hubOfType(TerminalType::CSOB);
    dm.result.receiptSeller = "MERCHANT\\ncopy";
    dm.result.receiptCustomer = "CUSTOMER\\ncopy";
    // A text already in the result is returned with its line breaks changed and nothing added. The
    // line end behind a merchant text comes from cardReceiptText, which is not the way taken here.
    EXPECT_EQ(dm.lastTransactionSlip(true), "MERCHANT\r\ncopy");
    EXPECT_EQ(dm.lastTransactionSlip(false), "CUSTOMER\r\ncopy");
    // The terminal is not asked when the wanted copy is at hand.
    EXPECT_TRUE(csob->calls.empty());
}

TEST_F(CardSlips, LastSlipAsksTheTerminalAndTakesTheMerchantLayoutForEitherCopy) {
    struct Case {
        int type;
        std::string query;
    };
    const Case cases[] = {
        {TerminalType::GP, "getLastInfo(4)"},
        {TerminalType::CSOB, "getTransactionData(0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        TDM& dm = hubOfType(c.type);
        // The two recorders are unrelated types to the conditional operator, so one branch is cast
        // to their common base and the other follows it.
        CallRecorder& driver = c.type == TerminalType::GP ? static_cast<CallRecorder&>(*gp) : *csob;
        // Only the merchant's receipt comes back: the customer copy is its merchant layout.
        driver.effect = [&dm, &c] {
            // Runs while the query is answered and fills the result as the terminal would. The
            // types mark a line break differently, one with a semicolon, the other with a
            // backslash and n; both end up as CR LF.
            dm.result.receiptSeller = c.type == TerminalType::GP ? "MERCHANT;from the terminal"
                                                                 : "MERCHANT\\nfrom the terminal";
        };
        // The line end at the close shows the way taken: the customer copy was still missing after
        // the query, so the text went through the merchant slip.
        EXPECT_EQ(dm.lastTransactionSlip(false), "MERCHANT\r\nfrom the terminal\r\n");
        EXPECT_EQ(driver.calls, std::vector<std::string>{c.query});

        // Nothing but the result's fields: the merchant slip is built.
        dm.result.receiptSeller.clear();
        driver.calls.clear();
        // Without the effect the query succeeds but brings no receipt text, which leaves the
        // result's fields as the sole source.
        driver.effect = nullptr;
        const std::string built = dm.cardReceiptText(SLIP_MERCHANT);
        ASSERT_FALSE(built.empty());
        EXPECT_EQ(dm.lastTransactionSlip(false), built);
        EXPECT_EQ(driver.calls, std::vector<std::string>{c.query});

        // A failed query gives nothing to print.
        driver.answer = false;
        // The result still holds enough to build a slip, yet it may belong to another operation
        // than the one asked about, so a refused query ends in an empty text.
        EXPECT_EQ(dm.lastTransactionSlip(true), "");
    }
}

TEST_F(CardSlips, LastSlipWithoutATerminalTypeIsEmptyAndTerminalErrorsReachTheCaller) {
    TDM& dm = hubOfType(TerminalType::NONE);
    EXPECT_EQ(dm.lastTransactionSlip(true), "");
    EXPECT_TRUE(gp->calls.empty());
    EXPECT_TRUE(csob->calls.empty());

    // Changes the type on the hub that already exists; the next call goes by the new one and
    // reaches the driver.
    dm.config().type = TerminalType::CSOB;
    csob->fail = [] {
        throw payException("tcpRead() - not connected", PAY_ERR_TCP_READ);
    };
    expectPayError([&] { dm.lastTransactionSlip(false); }, PAY_ERR_TCP_READ,
                   "tcpRead() - not connected");
}

TEST_F(CardSlips, AnEscOrNulFromOutsideNeverReachesTheSlip) {
    // The slips go inside print-manager frames: an ESC from a terminal's answer or the request
    // would end the frame or inject commands. Each outside field gets one of each in turn, on
    // both terminal types; wherever the field is printed, the rest of it still is.
    const std::string bad("X\x1b"
                          "e\0Y and more",
                          14);
    // ESC and NUL are each replaced by one question mark, so the length stays 14. That is above
    // the ten characters a merchant text needs to be used, which lets the same value test
    // receiptSeller.
    const std::string printed = "X?e?Y and more";
    using Set = std::function<void(TransactionResult&)>;
    // One setter for each field, so a failure names the field that let the byte through.
    const std::vector<std::pair<const char*, Set>> fields = {
        {"terminalId",
         [&](TransactionResult& r) {
             r.terminalId = bad;
         }},
        {"seqNumber",
         [&](TransactionResult& r) {
             r.seqNumber = bad;
         }},
        {"respMsg",
         [&](TransactionResult& r) {
             r.respMsg = bad;
         }},
        {"infoMsg",
         [&](TransactionResult& r) {
             r.infoMsg = bad;
         }},
        {"authCode",
         [&](TransactionResult& r) {
             r.authCode = bad;
         }},
        {"varSymbol",
         [&](TransactionResult& r) {
             r.varSymbol = bad;
         }},
        {"dateText",
         [&](TransactionResult& r) {
             r.dateText = bad;
         }},
        {"receiptSeller",
         [&](TransactionResult& r) {
             r.receiptSeller = bad;
         }},
        {"receiptCustomer",
         [&](TransactionResult& r) {
             r.receiptCustomer = bad;
         }},
        {"card.number",
         [&](TransactionResult& r) {
             r.card.number = bad;
         }},
        {"card.aid",
         [&](TransactionResult& r) {
             r.card.aid = bad;
         }},
        {"card.type",
         [&](TransactionResult& r) {
             r.card.type = bad;
         }},
        {"seller.name",
         [&](TransactionResult& r) {
             r.seller.name = bad;
         }},
        {"seller.street",
         [&](TransactionResult& r) {
             r.seller.street = bad;
         }},
        {"seller.city",
         [&](TransactionResult& r) {
             r.seller.city = bad;
         }},
        {"seller.psc",
         [&](TransactionResult& r) {
             r.seller.psc = bad;
         }},
    };
    for (const auto& [name, set] : fields) {
        SCOPED_TRACE(name);
        // Gathered over both types and all three kinds, because no single slip prints every field:
        // the seller block and the sequence number, for example, appear for GP alone.
        bool shown = false;
        for (int type : {TerminalType::GP, TerminalType::CSOB}) {
            TDM& dm = hubOfType(type);
            set(dm.result);
            for (CardSlipKind kind : {SLIP_CUSTOMER, SLIP_MERCHANT, SLIP_DECLINED}) {
                SCOPED_TRACE(testing::Message() << "type " << type << " kind " << kind);
                std::string slip = dm.cardReceiptText(kind);
                if (kind == SLIP_DECLINED) {
                    // The declined slip rightly ends in ESC i. That ending is checked and taken
                    // off first, or the search for ESC below would find it in each declined slip.
                    ASSERT_EQ(slip.substr(slip.size() - cut.size()), cut) << "its own cut stays";
                    slip.resize(slip.size() - cut.size());
                }
                EXPECT_EQ(slip.find('\x1b'), std::string::npos);
                EXPECT_EQ(slip.find('\0'), std::string::npos);
                shown = shown || slip.find(printed) != std::string::npos;
            }
        }
        // Guards against passing by omission: a field that was dropped from the slips would hold
        // no ESC either.
        EXPECT_TRUE(shown);
    }
}

} // namespace
