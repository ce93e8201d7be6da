/*
 * Checks how parseCsobResponse turns an answer text into a record of raw tag values and writes the
 * converted values into the hub. The response code comes first, then fields led by FS, up to ETX
 * or the end of the text. Values stay in hub.result from one parse to the next until
 * beginTransaction resets them, so tests call it first, and some rely on what an earlier parse
 * left. The fake clock supplies the date when the answer has no usable one.
 */
#include "terminals/prsk05/CsobResponse.h"

#include "common/Conversions.h"
#include "hub/UnitDM.h"
#include "platform/ConvertError.h"
#include "shared/CodePage.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Answers are written with '|' for FS and '#' for ETX.
std::string answer(std::string text) {
    for (char& c : text) {
        if (c == '|') {
            c = 0x1C;
        } else if (c == '#') {
            c = 0x03;
        }
    }
    return text;
}

DateTime at(int year, int month, int day, int hour, int minute, int second) {
    // The dereference is unchecked: the parts have to form a valid date.
    return *DateTime::fromParts({year, month, day, hour, minute, second, 0});
}

class CsobAnswer : public ::testing::Test {
protected:
    CsobResponse parse(const std::string& text, int type = ttPurchase) {
        return parseCsobResponse(hub, type, answer(text), clock);
    }

    TempDir dir;
    FakeClock clock{at(2025, 1, 15, 10, 0, 0)};
    // Must stay below dir and clock: members are initialised in declaration order, and hub takes
    // both.
    TDM hub{dir.path(), clock, InstallationSettings{}};
};

TEST_F(CsobAnswer, ResponseCodeGivesTheAcceptanceState) {
    const struct {
        const char* text;
        // The code is the character's value, '0' being 48; 0 is left for an empty answer.
        int responseCode;
        int acceptSts;
    } cases[] = {
        {"0#", '0', 1}, {"1#", '1', 0}, {"2#", '2', 4}, {"3#", '3', 2}, {"5#", '5', 4},
        {"8#", '8', 4}, {"9#", '9', 3}, {"X#", 'X', 4}, {"", 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        hub.beginTransaction(ttPurchase);
        // The reset names a purchase and the parse a refund, so the refund type found below must
        // have been written by the parser.
        const CsobResponse response = parse(c.text, ttRefund);
        EXPECT_EQ(response.responseCode, c.responseCode);
        EXPECT_EQ(hub.result.acceptSts, c.acceptSts);
        EXPECT_EQ(hub.result.transType, ttRefund);
        EXPECT_EQ(hub.lastTransaction.lastType, ttRefund);
    }
}

TEST_F(CsobAnswer, ApprovedPurchaseFillsTheResultAndTheLastTransaction) {
    hub.beginTransaction(ttPurchase);
    const CsobResponse response =
        parse("0|A123456|I42|c12345|k500|m7|d3|i978|M-2|sVS77|Rr|VV1|zKELTI|ee|ff|ll|n"
              "A:1,2,3,4;|TSchv\xc3\xa1len\xc3\xa9|LChyba \xc4\xbe|uZ\xc3\xa1kazn\xc3\xadk\\n"
              "|vObchodn\xc3\xadk\\n|Qignored#");
    EXPECT_EQ(response.responseCode, '0');
    const TransactionResult& r = hub.result;
    EXPECT_EQ(r.acceptSts, 1);
    EXPECT_EQ(r.authCode, "123456");
    EXPECT_EQ(r.transId, 42u);
    EXPECT_EQ(hub.lastTransaction.transId, 42u);
    EXPECT_EQ(hub.lastTransaction.authCode, "123456");
    // Amounts arrive as hundredths: c12345 is 123.45, k500 is 5.00 and m7 is 0.07.
    EXPECT_DOUBLE_EQ(r.amount, 123.45);
    EXPECT_DOUBLE_EQ(r.amount2, 5.0);
    EXPECT_DOUBLE_EQ(r.amount3, 0.07);
    EXPECT_EQ(r.transCount, 3);
    EXPECT_EQ(r.currencyCode, 978);
    EXPECT_EQ(r.recordIndex, -2);
    EXPECT_EQ(r.varSymbol, "VS77");
    EXPECT_EQ(r.textR, "r");
    EXPECT_EQ(r.textV, "V1");
    EXPECT_EQ(r.textZ, "KELTI");
    EXPECT_EQ(r.textE, "e");
    EXPECT_EQ(r.textF, "f");
    // Tags differ by case: l lands here, while L is the error message.
    EXPECT_EQ(r.textSmallL, "l");
    EXPECT_EQ(r.totalsText, "A:1,2,3,4;");
    // Texts for people come in UTF-8 and are kept in the program's 8-bit code page.
    EXPECT_EQ(r.respMsg, codepage::utf8To1250("Schválené"));
    EXPECT_EQ(r.errorMsg, codepage::utf8To1250("Chyba ľ"));
    EXPECT_EQ(r.receiptCustomer, codepage::utf8To1250("Zákazník\\n"));
    EXPECT_EQ(r.receiptSeller, codepage::utf8To1250("Obchodník\\n"));
    // The record keeps the values as received.
    EXPECT_EQ(response.tagc, "12345");
    EXPECT_EQ(response.tagT, "Schv\xc3\xa1len\xc3\xa9");
    EXPECT_EQ(response.tagM, "-2");
}

TEST_F(CsobAnswer, CardBlockIsReplacedWhole) {
    hub.beginTransaction(ttPurchase);
    // Neither this nor the expiration occurs as a field in the answer below, so finding both empty
    // afterwards shows that the block is replaced, not merged.
    hub.result.card.appPrefName = "VISA DEBIT";
    hub.result.card.expiration = "2512";
    const CsobResponse response = parse("0|C123456******7890=2512|aA0000000031010|BVISA|Hextra#");
    // The number stops before '='; the record keeps the rest, 2512 included.
    EXPECT_EQ(hub.result.card.number, "123456******7890");
    EXPECT_EQ(response.tagC, "123456******7890=2512");
    EXPECT_EQ(hub.result.card.aid, "A0000000031010");
    EXPECT_EQ(hub.result.card.type, "VISA");
    EXPECT_EQ(hub.result.card.textH, "extra");
    EXPECT_EQ(hub.result.card.appPrefName, "");
    EXPECT_EQ(hub.result.card.expiration, "");

    parse("0|C4111#");
    EXPECT_EQ(hub.result.card.number, "4111") << "no '=': the whole value";
    parse("0|TOK#");
    EXPECT_EQ(hub.result.card.number, "") << "an answer without card fields empties the block";
    EXPECT_EQ(hub.result.card.aid, "");
}

TEST_F(CsobAnswer, VerificationLetterGivesThePinState) {
    // A missing P field gives the same letter as PN, but pin state 4 instead of 0. An unknown
    // letter such as x also gives 0.
    const struct {
        const char* text;
        char cvm;
        int pinSts;
    } cases[] = {
        {"0|PY#", 'Y', 1}, {"0|PS#", 'S', 3}, {"0|PN#", 'N', 0}, {"0|Px#", 'x', 0}, {"0#", 'N', 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        hub.beginTransaction(ttPurchase);
        EXPECT_EQ(parse(c.text).cvm, c.cvm);
        EXPECT_EQ(hub.result.pinSts, c.pinSts);
    }
}

TEST_F(CsobAnswer, DateFromTheIsoField) {
    hub.beginTransaction(ttPurchase);
    clock.advance(60'000); // the parse runs later than the reset
    CsobResponse response = parse("0|t2024-03-05T14:07:09#");
    EXPECT_EQ(hub.result.date, at(2024, 3, 5, 14, 7, 9));
    EXPECT_EQ(response.dateText, "05.03.2024 14:07:09");
    EXPECT_EQ(hub.result.dateText, "05.03.2024 14:07:09");

    // No separators, no field at all, and month 13: each falls back to the clock. The minute added
    // above tells the time of parsing from the time of the reset.
    for (const char* text : {"0|t20240305#", "0#", "0|t2024-13-05T14:07:09#"}) {
        SCOPED_TRACE(text);
        response = parse(text);
        EXPECT_EQ(hub.result.date, clock.now());
        EXPECT_EQ(response.dateText, dateTimeToText(DT_NOW, clock.now()));
    }
}

TEST_F(CsobAnswer, FieldBoundaries) {
    hub.beginTransaction(ttPurchase);
    // Set after the reset, so an empty T that overwrote it would show.
    hub.result.respMsg = "before";

    // A tag without a value is skipped.
    parse("0|T|AX1#");
    EXPECT_EQ(hub.result.respMsg, "before");
    EXPECT_EQ(hub.result.authCode, "X1");

    // A repeated tag: the later value wins. The last field runs to ETX, or to the end.
    CsobResponse response = parse("0|Tfirst|Tsecond#junk");
    EXPECT_EQ(hub.result.respMsg, "second");
    response = parse("0|Tno etx");
    EXPECT_EQ(hub.result.respMsg, "no etx");

    // Bytes between the code and the first FS are not read; a value ends at a NUL byte.
    response = parse(std::string("0Tskipped|Aab\0cd|sVS#", 21));
    // The explicit length of 21 carries the text past the NUL. The bytes cd are dropped, yet
    // parsing goes on at the next FS, as VS shows.
    EXPECT_EQ(response.tagA, "ab");
    EXPECT_EQ(hub.result.varSymbol, "VS");
    // Still the value from the parse before, since no reset lies between.
    EXPECT_EQ(hub.result.respMsg, "no etx");

    // Flags: only a leading '1' sets them.
    response = parse("0|w1|x10#");
    EXPECT_TRUE(response.flagW);
    EXPECT_TRUE(response.flagX);
    response = parse("0|w0|x01#");
    EXPECT_FALSE(response.flagW);
    EXPECT_FALSE(response.flagX);
}

TEST_F(CsobAnswer, TerminalIdGoesToTheResultAndTheConfigurationInMemory) {
    hub.config().terminalId = "OLD";
    hub.beginTransaction(ttPurchase);
    parse("0|DT1234567#");
    EXPECT_EQ(hub.result.terminalId, "T1234567");
    EXPECT_EQ(hub.config().terminalId, "T1234567");
    // The reset copies the terminal id from the configuration into the new result.
    hub.beginTransaction(ttRefund);
    EXPECT_EQ(hub.result.terminalId, "T1234567") << "the next operation starts with it";
    EXPECT_FALSE(std::filesystem::exists(dir / "config_pay.ini")) << "the file is not written";
}

TEST_F(CsobAnswer, NumberFieldThatHoldsNoNumberRaisesAfterTheFieldsBeforeIt) {
    for (const char* field : {"c12,5x", "cabc", "k1.2.3", "minf", "Ix", "I-1", "I4294967296",
                              "M1.5", "d ", "i9x", "d2147483648", "M+-7", "c+-150", "m+-1"}) {
        SCOPED_TRACE(field);
        hub.beginTransaction(ttPurchase);
        // Stands for an older card block, which an exception halfway through the fields must leave
        // alone.
        hub.result.card.number = "kept";
        EXPECT_THROW(parse(std::string("0|A777|") + field + "|T after#"), EConvertError);
        EXPECT_EQ(hub.result.authCode, "777") << "fields before the bad one are written";
        EXPECT_EQ(hub.result.respMsg, "") << "fields after it are not";
        EXPECT_EQ(hub.result.card.number, "kept") << "the card block is not copied";
    }
    // Signs and exponents that still are numbers.
    parse("0|c+150|I4294967295|M+7|d-1#");
    // A single sign is accepted: +150 hundredths make 1.5.
    EXPECT_DOUBLE_EQ(hub.result.amount, 1.5);
    EXPECT_EQ(hub.result.transId, 4294967295u);
    EXPECT_EQ(hub.result.recordIndex, 7);
    EXPECT_EQ(hub.result.transCount, -1);
}

} // namespace
