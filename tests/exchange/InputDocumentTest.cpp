// The conversion of the cash register's request document: kinds, payment lines, the variable
// symbol, the generated request, and the JSON receipt block.
#include "exchange/InputDocument.h"

#include "exchange/EcrRequest.h"
#include "hub/HubFixture.h"
#include "shared/Define.h"

namespace {

const std::string ESC = "\x1b";
// The literal is split because a hex escape takes as many hex digits as follow it: written in one
// piece, the "e" would become part of the number instead of the letter that ends a document. The
// same split appears before "b" and "B" further down.
const std::string END = "\x1b"
                        "e";

// The purchase or refund request generated for `symbol` and `amount` (print digit 1: the hub is
// loaded with control_flag 0).
std::string request(const std::string& type, const std::string& amount, const std::string& symbol) {
    // Results are compared as whole strings, so the spacing here counts: the first three fields
    // have a blank after the colon, the later ones have none.
    return ESC +
           R"({"ReceiptFormat": "KELTI_JSON","Version": "1.0.0","ReceiptType": "PT",)"
           R"("transType":")" +
           type + R"(","transaction":{"print":1,"amount":")" + amount + R"(","varSymbol":")" +
           symbol + R"("}})" + END;
}

// VSRB followed by the fixture clock's time, 2025-01-15 10:00:00. A request carries this symbol
// when the document yields none of its own.
const std::string generatedSymbol = "VSRB20250115100000";

// Each test feeds a document to the hub through convert() and then checks two results: the
// returned request text, empty when there is nothing to pay by card, and the document flags left
// on the hub. The flags are set by each conversion, so they must be read before the next one.
class InputDocument : public HubFixture {
protected:
    InputDocument() {
        // The clock stands still, which makes the generated symbol predictable down to the second.
        clock.set(*DateTime::fromParts({2025, 1, 15, 10, 0, 0, 0}));
        // Only payment means 2 and 4 carry the card flag, so amounts under other means must not
        // reach a request.
        makeHub("[program]\ndebug=0\n[terminal]\ncontrol_flag=0\n[RB4700]\ncurrency_2=1\n"
                "currency_4=1\n");
    }
    std::string convert(const std::string& text) { return hub->parseInputFile(text); }

    // A "PD" receipt block with these payment entries.
    static std::string receipt(const std::string& payments, const std::string& type = "PD") {
        // The payment entries go in as raw text, which lets a test pass broken JSON through an
        // otherwise proper frame.
        return ESC + R"({"ReceiptFormat":"KELTI_JSON","ReceiptType":")" + type +
               R"(","Payment":[)" + payments + "]}" + END;
    }
};

// The 5.00 is paid by means 1 and the 12.50 by means 2, so only 12.50 is requested. The symbol 123
// comes from between "^I" and "^k".
TEST_F(InputDocument, TheWorkedExample) {
    const std::string text = "lead" + ESC + "bITEM\r\n" + ESC + "P15.00\n" + ESC +
                             "P212.50\r\n^I123^k\r\n" + END + "tail";
    hub->config().vsIsNum = true;
    EXPECT_EQ(convert(text), request("PA", "12.50", "123"));
    EXPECT_TRUE(hub->docKindA);
    EXPECT_FALSE(hub->docKindB || hub->docKindC || hub->docKindD);
    EXPECT_TRUE(hub->documentPending);
    EXPECT_TRUE(hub->docHasCardPayment);
    // "lead" and "tail" are four bytes each: the kept document starts at the first ESC and ends
    // with ESC e.
    EXPECT_EQ(hub->inputDocument, text.substr(4, text.size() - 8));

    // The array counts from zero, so index 1 is means 2. Clearing it leaves no card amount, yet
    // the document itself stays pending: the two flags are independent.
    hub->config().currency[1] = false;
    EXPECT_EQ(convert(text), "") << "without the card flag of means 2";
    EXPECT_FALSE(hub->docHasCardPayment);
    EXPECT_TRUE(hub->documentPending);
}

// The character after the first ESC picks the kind. "x" and "+" set C and D together, while a
// document without a recognised command sets no kind but is still pending. None of these has a
// payment line, so no request results.
TEST_F(InputDocument, KindsByTheFirstCommand) {
    const struct {
        std::string text;
        bool a, b, c, d;
    } cases[] = {
        {ESC + "B" + END, true, false, false, false},
        {ESC + "n" + END, false, true, false, false},
        {ESC + "q" + END, false, false, true, false},
        {ESC + "x" + END, false, false, true, true},
        {ESC + "+" + END, false, false, true, true},
        {ESC + "\x11" + END, true, false, false, false},
        {ESC + "e", false, false, false, false},
        {"ab" + ESC, false, false, false, false},                 // a one-byte head
        {ESC + "n" + ESC + "b" + END, false, true, false, false}, // the first command only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(convert(c.text), "");
        EXPECT_EQ(hub->docKindA, c.a);
        EXPECT_EQ(hub->docKindB, c.b);
        EXPECT_EQ(hub->docKindC, c.c);
        EXPECT_EQ(hub->docKindD, c.d);
        EXPECT_TRUE(hub->documentPending);
    }
    // The text before the ESC is dropped and the missing end is supplied, which gives ESC ESC e.
    convert("ab" + ESC);
    EXPECT_EQ(hub->inputDocument, ESC + END) << "ESC e appended to the converter's copy";
}

TEST_F(InputDocument, NoEscIsRefused) {
    expectPayError([&] { convert("just text"); }, -2010, "Input file is not valid");
    expectPayError([&] { convert(""); }, -2010, "Input file is not valid");
}

// In "P212.50" the digit after P is the means and the rest is the amount, here 12.50 by means 2.
// Flagged lines are added up: 10.00 + 2.50 gives 12.50, and 12 by means 2 plus 5.00 by means 4
// gives 17.00. A negative sum becomes a refund. The sum must exceed 0.001 in size: 0.001 gives no
// request, 0.0011 gives one although it prints as 0.00.
TEST_F(InputDocument, CardAmountFromThePaymentLines) {
    const struct {
        std::string body;
        std::string expected;
    } cases[] = {
        {ESC + "P210.00\n" + ESC + "P22.50\n", request("PA", "12.50", generatedSymbol)},
        {ESC + "P210.00\n" + ESC + "P3" + "99.00\n", request("PA", "10.00", generatedSymbol)},
        {ESC + "P15.00\n", ""}, // payment means 1 never counts
        {ESC + "P2-5.00\n", request("RE", "-5.00", generatedSymbol)},
        {ESC + "P20.001\n", ""},
        {ESC + "P2-0.001\n", ""},
        {ESC + "P20.0011\n", request("PA", "0.00", generatedSymbol)},
        {ESC + "P21,5 EUR\r\n", request("PA", "1.50", generatedSymbol)},
        // A value ends at the next command too: not 1235.00.
        {ESC + "P212" + ESC + "P45.00\n", request("PA", "17.00", generatedSymbol)},
        {ESC + "P2abc\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(convert(ESC + "b" + c.body + END), c.expected);
        // The card flag follows the existence of a request, not its printed amount, so it is also
        // set for the 0.00 case.
        EXPECT_EQ(hub->docHasCardPayment, !c.expected.empty());
    }
    // A payment line after the document's end does not count.
    EXPECT_EQ(convert(ESC + "b" + END + ESC + "P27.00\n"), "");
}

// These values consist of number characters but make no usable number; 400 nines exceed the range
// of a double. They refuse the whole request, unlike "abc" above, which merely adds nothing.
TEST_F(InputDocument, AmountsThatAreNoNumberRefuseTheRequest) {
    for (const std::string& value :
         {std::string("-"), std::string("."), std::string("-,"), std::string(400, '9')}) {
        SCOPED_TRACE(value);
        expectPayError([&] { convert(ESC + "b" + ESC + "P2" + value + "\n" + END); }, -2010,
                       "Input file is not valid");
    }
}

TEST_F(InputDocument, NoRequestWithP20) {
    // Without "^P20" this document would ask for 3.00 by means 2. The mark works even though it
    // stands after the document's end.
    EXPECT_EQ(convert(ESC + "b" + ESC + "P23.00\n" + END + "^P20"), "");
    EXPECT_FALSE(hub->docHasCardPayment);
    EXPECT_TRUE(hub->documentPending);
}

// The text between "^I" and "^k" comes first, then the text found by the mask, then the generated
// symbol. The start is counted from where the mask begins, so 3 skips "VS:" itself, and a length
// of 2 then takes "12" from "VS:123456". Length -1 sets no fixed limit: reading stops at the \x01
// and the blank is dropped, giving 1234. A start outside the text, a zero length or a mask that is
// not found falls through to the generated symbol.
TEST_F(InputDocument, VariableSymbol) {
    const struct {
        std::string text;
        std::string mask;
        int start, length;
        bool isNum;
        std::string symbol;
    } cases[] = {
        {"^IAB-12^k", "", 0, 0, false, "AB12"},
        {"^IAB-12^k", "", 0, 0, true, "12"},
        {"^IABC^k", "", 0, 0, true, generatedSymbol}, // digits only leaves nothing
        {"^I^k VS:987654\r\n", "VS:", 3, 10, false, "987654"},
        {"^I12", "VS:", 3, 10, false, generatedSymbol}, // no "^k", no mask
        {"VS:12 34\x01"
         "56",
         "VS:", 3, -1, false, "1234"},
        {"VS:123456", "VS:", 3, 2, false, "12"},
        {"VS:123456", "VS:", -100, 5, false, generatedSymbol},
        {"VS:123456", "VS:", 1000, 5, false, generatedSymbol},
        {"VS:123456", "VS:", 3, 0, false, generatedSymbol},
        {"VS:123456", "XX:", 3, 5, false, generatedSymbol},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        hub->config().vsMask = c.mask;
        hub->config().vsStart = c.start;
        hub->config().vsLength = c.length;
        hub->config().vsIsNum = c.isNum;
        EXPECT_EQ(convert(ESC + "b" + ESC + "P21.00\n" + c.text + END),
                  request("PA", "1.00", c.symbol));
    }
}

// Entries with index 3 and 5 are summed, those with 1, 2, 4 and 10 are not. Index and amount may
// each be a number or a string, with a comma or a point: "12,50" and -20 give -7.50, a refund.
// Format and type are case-sensitive: "pd" keeps kind A but yields no request, and a "kelti_json"
// block is not pending at all.
TEST_F(InputDocument, JsonReceiptBlocks) {
    const struct {
        std::string text;
        std::string expected;
        bool pending, a, c;
    } cases[] = {
        {receipt(R"({"PaymentIdx":3,"PaymentAmount":"10.50"},{"PaymentIdx":1,"PaymentAmount":5})"),
         request("PA", "10.50", generatedSymbol), true, true, false},
        {receipt(R"({"PaymentIdx":"3","PaymentAmount":"12,50"},{"PaymentIdx":5,"PaymentAmount":)"
                 R"(-20})"),
         request("RE", "-7.50", generatedSymbol), true, true, false},
        // An entry without PaymentIdx ends the sum.
        {receipt(R"({"PaymentIdx":3,"PaymentAmount":4},{"PaymentAmount":9},)"
                 R"({"PaymentIdx":3,"PaymentAmount":6})"),
         request("PA", "4.00", generatedSymbol), true, true, false},
        {receipt(R"({"PaymentIdx":2,"PaymentAmount":4},{"PaymentIdx":10,"PaymentAmount":4})"), "",
         true, true, false},
        {receipt(R"({"PaymentIdx":3,"PaymentAmount":4})", "UF"),
         request("PA", "4.00", generatedSymbol), true, true, false},
        {receipt(R"({"PaymentIdx":3,"PaymentAmount":4})", "pd"), "", true, true, false},
        {receipt(R"({"PaymentIdx":3,"PaymentAmount":4})", "QR"), "", true, false, true},
        {receipt(R"({"PaymentIdx":3,"PaymentAmount":4})", "PT"), "", false, false, false},
        {ESC + R"({"ReceiptFormat":"kelti_json","ReceiptType":"PD"})" + END, "", false, false,
         false},
        // Not counted: its amount is not read.
        {receipt(R"({"PaymentIdx":4,"PaymentAmount":"-"})"), "", true, true, false},
        {receipt(R"({"PaymentIdx":3})"), "", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(convert(c.text), c.expected);
        EXPECT_EQ(hub->documentPending, c.pending);
        EXPECT_EQ(hub->docKindA, c.a);
        EXPECT_EQ(hub->docKindC, c.c);
        EXPECT_EQ(hub->docHasCardPayment, !c.expected.empty());
    }
}

TEST_F(InputDocument, UnreadableReceiptBlocksRefuseTheRequestAndLogTheBlock) {
    // The first three have an index that is no whole number, the fourth an amount without digits,
    // and the last lacks its closing brace, so the block is not valid JSON.
    for (const std::string payments :
         {R"({"PaymentIdx":3.5,"PaymentAmount":1})", R"({"PaymentIdx":"3a","PaymentAmount":1})",
          R"({"PaymentIdx":true,"PaymentAmount":1})", R"({"PaymentIdx":3,"PaymentAmount":"-"})",
          R"({"PaymentIdx":3,"PaymentAmount":1)"}) {
        SCOPED_TRACE(payments);
        const std::string text = receipt(payments);
        expectPayError([&] { convert(text); }, -2010, "Input file is not valid");
        EXPECT_NE(log().find("[ERROR] "), std::string::npos);
        // Each round has a different block, so a match proves that this round's block was written.
        EXPECT_NE(log().find(text), std::string::npos) << "the whole block is logged";
    }
}

TEST_F(InputDocument, GetAmountFromKeltiFramingAndResult) {
    // 99 is a value no call here produces, so it shows whether the amount was written.
    double amount = 99;
    expectPayError([&] { hub->getAmountFromKelti("no block", amount); }, -2010,
                   "JSON - bad start of file <ESC>{ not found (getAmountFromKelti())");
    expectPayError([&] { hub->getAmountFromKelti(ESC + "{}", amount); }, -2010,
                   "JSON - bad end of file <ESC>e not found");
    EXPECT_EQ(amount, 99) << "untouched by a framing error";

    hub->documentPending = true;
    hub->docKindA = true;
    // Bytes around the block are ignored.
    EXPECT_TRUE(hub->getAmountFromKelti(
        "x" + receipt(R"({"PaymentIdx":3,"PaymentAmount":2.5})") + "y", amount));
    EXPECT_EQ(amount, 2.5);
    // Called directly, unreadable JSON inside a proper frame is reported by a false result and an
    // amount of 0, whereas convert() turns it into error -2010.
    EXPECT_FALSE(hub->getAmountFromKelti(ESC + "{not json" + END, amount));
    EXPECT_EQ(amount, 0);
    EXPECT_TRUE(hub->documentPending) << "a reading error leaves the flags";
    EXPECT_FALSE(hub->getAmountFromKelti(ESC + R"({"ReceiptType":"PD"})" + END, amount));
    EXPECT_FALSE(hub->documentPending) << "no format: not a receipt";
}

// The whole string must equal one of the start commands: one extra byte or a lone ESC is no match.
TEST(ReceiptPrefix, EqualityNotPrefix) {
    EXPECT_TRUE(hasReceiptPrefix("\x1b"
                                 "b",
                                 HeaderConstants::receiptStartCommands));
    EXPECT_TRUE(hasReceiptPrefix("\x1b"
                                 "B",
                                 HeaderConstants::receiptStartCommands));
    EXPECT_FALSE(hasReceiptPrefix("\x1b"
                                  "bX",
                                  HeaderConstants::receiptStartCommands));
    EXPECT_FALSE(hasReceiptPrefix("\x1b", HeaderConstants::receiptStartCommands));
}

TEST(EcrRequestJson, ByteForByte) {
    // The third argument selects the transaction type, 1 for PA and 2 for RE, and the last one
    // sets the print digit.
    EXPECT_EQ(buildEcrRequestJson("VS1", 12.5, 1, true),
              "\x1b{\"ReceiptFormat\": \"KELTI_JSON\",\"Version\": \"1.0.0\",\"ReceiptType\": "
              "\"PT\",\"transType\":\"PA\",\"transaction\":{\"print\":1,\"amount\":\"12.50\","
              "\"varSymbol\":\"VS1\"}}\x1b"
              "e");
    const struct {
        double amount;
        int type;
        bool zero;
        std::string part;
    } cases[] = {
        {0.0004, 1, false, R"("print":0,"amount":"0.00")"},
        {-12.5, 2, false, R"("transType":"RE")"},
        {-12.5, 2, false, R"("amount":"-12.50")"},
        {7, 1, false, R"("amount":"7.00")"},
        {1, 5, false, R"("transType":"",)"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(buildEcrRequestJson("", c.amount, c.type, c.zero).find(c.part), std::string::npos)
            << c.part;
    }
    // The symbol is copied in as it stands, so a quote in it ends the JSON string early.
    EXPECT_NE(buildEcrRequestJson("a\"b", 1, 1, false).find(R"("varSymbol":"a"b"})"),
              std::string::npos)
        << "written unescaped";
}

} // namespace
