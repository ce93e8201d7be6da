/*
 * Checks the JSON result document at two levels: the text built from a transaction record, and the
 * file the hub writes from it. The text tests begin with one fixed error record, change a few
 * fields and look for exact members, while the fresh record is compared with a complete expected
 * document. The file tests put a record into the hub, call its write method and read the bytes
 * back. Both levels share one fixed time, so the dates in the expected text match on each run.
 */
#include "exchange/ResultJson.h"

#include "common/DebugLog.h"
#include "hub/UnitDM.h"
#include "platform/ExeDir.h"
#include "shared/CodePage.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// The two terminal types that get the full document; they differ in how receipt text is split. The
// numbers must agree with those resultJsonText and the hub's configuration use.
constexpr int GP = 1;
constexpr int CSOB = 2;

const DateTime resetTime = *DateTime::fromParts({2025, 1, 15, 10, 0, 0, 0});

// Only the error code and message are set by hand. The dates, the states of 4 and the transaction
// type 99 in the expected document come from the fresh record.
TransactionResult errorRecord() {
    TransactionResult r = freshTransactionResult(ttNone, "T1", resetTime);
    r.errorCode = -2004;
    r.respMsg = "Socket Error:  no terminal RESPONSE";
    return r;
}

// Compared byte for byte, so member order, the missing spaces between members and the double space
// in respMsg all count. respMsg does not appear in the msg array.
const std::string errorDocument =
    R"({"accepted":0,"amount":"0.00","card":{"aid":"","appPrefName":"","expiration":"",)"
    R"("number":"","type":""},"close":{"billAmount":"0.00","billCount":0,)"
    R"("closeDate":"2025.01.15 10:00:00","currency":"","number":"",)"
    R"("prevDate":"2025.01.15 10:00:00"},"errorCode":-2004,"msg":["","",""],)"
    R"("receiptCustom":[],"receiptSeller":[],"seller":{"city":"","name":"","psc":"","street":""},)"
    R"("termConnected":0,"terminalID":"T1","transaction":{"acceptMsg":"","acceptSts":4,)"
    R"("authCode":"","date":"2025.01.15 10:00:00","infoMsg":"","pinMsg":"None","pinSts":4,)"
    R"("respMsg":"Socket Error:  no terminal RESPONSE","seqNumber":"","transId":0,)"
    R"("transType":99,"varSymbol":""},"version":"1.0.0"})";

// The tests look for exact member texts, key and value, inside a document.
bool holds(const std::string& document, const std::string& member) {
    // A plain substring search: callers include the closing quote or the following comma,
    // otherwise a longer value with the same beginning would match too.
    return document.find(member) != std::string::npos;
}

TEST(ResultJsonText, FreshRecordOfAnErrorReport) {
    EXPECT_EQ(resultJsonText(errorRecord(), CSOB, false), errorDocument);
    EXPECT_EQ(resultJsonText(errorRecord(), GP, false), errorDocument);
}

TEST(ResultJsonText, OtherTerminalTypesGetTheVersionOnly) {
    // Neither the record nor the connected flag has an effect for these types. The short text has
    // a space after the colon, unlike the full document.
    for (int type : {0, 3, -1}) {
        const std::string document = resultJsonText(errorRecord(), type, true);
        EXPECT_EQ(document, R"({"version": "1.0.0"})");
        EXPECT_EQ(document.size(), 20u);
    }
}

TEST(ResultJsonText, AcceptanceAndVerificationStates) {
    const struct {
        int acceptSts;
        int pinSts;
        const char* accepted;
        const char* acceptMsg;
        const char* pinMsg;
    } cases[] = {
        {0, 0, "0", "Transakcia zamietnutá", "Without PIN"},
        {1, 1, "1", "Transakcia potvrdená", "With PIN"},
        {2, 2, "1", "Časť platby potvrdená", "Without CVM"},
        {3, 3, "0", "Lokálne zamietnutá", "Signature"},
        {4, 4, "0", "", "None"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.acceptSts);
        TransactionResult r = errorRecord();
        r.acceptSts = c.acceptSts;
        r.pinSts = c.pinSts;
        const std::string document = resultJsonText(r, CSOB, true);
        EXPECT_TRUE(holds(document, std::string(R"({"accepted":)") + c.accepted + ","));
        // The fixed texts are Windows-1250 bytes, one per character.
        EXPECT_TRUE(holds(document, R"({"acceptMsg":")" + codepage::utf8To1250(c.acceptMsg) +
                                        R"(","acceptSts":)" + std::to_string(c.acceptSts)));
        EXPECT_TRUE(holds(document, R"("pinMsg":")" + std::string(c.pinMsg) + R"(","pinSts":)" +
                                        std::to_string(c.pinSts)));
        EXPECT_TRUE(holds(document, R"("termConnected":1,"terminalID")"));
    }
}

TEST(ResultJsonText, AmountsAndTexts) {
    const struct {
        double value;
        const char* text;
    } amounts[] = {{12.5, "12.50"},
                   {-3.2, "-3.20"},
                   {0.0009, "0.00"},
                   {-0.0009, "0.00"},
                   {1234567.891, "1234567.89"}};
    for (const auto& a : amounts) {
        TransactionResult r = errorRecord();
        r.amount = a.value;
        r.close.billAmount = a.value;
        const std::string document = resultJsonText(r, CSOB, false);
        EXPECT_TRUE(holds(document, std::string(R"("amount":")") + a.text + '"')) << a.value;
        EXPECT_TRUE(holds(document, std::string(R"("billAmount":")") + a.text + '"')) << a.value;
    }

    TransactionResult r = errorRecord();
    // The explicit length of 12 keeps the embedded NUL, where a plain literal would end. In the
    // output the NUL is dropped, slash, quote and backslash are escaped, and the tab and the byte
    // E1 pass unchanged.
    r.authCode = std::string("a/b\"c\\d\0e\tf\xe1", 12);
    r.transId = 4294967295u;
    r.infoMsg = "first";
    r.cardLabel = "VISA";
    const std::string document = resultJsonText(r, CSOB, false);
    EXPECT_TRUE(holds(document, "\"authCode\":\"a\\/b\\\"c\\\\de\tf\xe1\""));
    EXPECT_TRUE(holds(document, R"("transId":4294967295,)"));
    // The array takes infoMsg first and cardLabel third; the middle entry stays empty here.
    EXPECT_TRUE(holds(document, R"("msg":["first","","VISA"])"));
    EXPECT_TRUE(holds(document, R"("infoMsg":"first")"));
}

TEST(ResultJsonText, ReceiptsAreSplitByTheTerminalsSeparator) {
    const struct {
        int type;
        const char* receipt;
        const char* lines;
    } cases[] = {
        {GP, "A;B;", R"(["A","B"])"},
        {GP, "A;B", R"(["A"])"},
        {GP, "A;;B;", R"(["A","","B"])"},
        {GP, "no separator", "[]"},
        {CSOB, " A \\n\\nB\\n", R"([" A ","","B"])"},
        {CSOB, "A;B;", "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.receipt);
        TransactionResult r = errorRecord();
        r.receiptSeller = c.receipt;
        r.receiptCustomer = c.receipt;
        const std::string document = resultJsonText(r, c.type, false);
        EXPECT_TRUE(holds(document, std::string(R"("receiptCustom":)") + c.lines + ","));
        EXPECT_TRUE(holds(document, std::string(R"("receiptSeller":)") + c.lines + ","));
    }
}

class ResultFile : public ::testing::Test {
protected:
    ResultFile() {
        hub.config().type = CSOB;
        hub.config().outputPath = (dir / "out.json").string();
    }

    // Declaration order matters: the hub is constructed from the folder and the clock, so both
    // must come before it.
    TempDir dir;
    FakeClock clock{resetTime};
    TDM hub{dir.path(), clock, InstallationSettings{}};
};

TEST_F(ResultFile, ReplacesTheWholeFileAndWritesLineFeedsAsCrLf) {
    // Longer than the new document, so a write without truncation would leave a tail of x.
    writeFileBytes(dir / "out.json", std::string(5000, 'x'));
    hub.result = errorRecord();
    hub.result.respMsg = "two\nlines";
    hub.writeResultJson();
    std::string expected = errorDocument;
    // 35 is the length of the replaced message.
    expected.replace(expected.find("Socket Error:  no terminal RESPONSE"), 35, "two\r\nlines");
    EXPECT_EQ(readFileBytes(dir / "out.json"), expected);

    hub.config().type = 0;
    hub.writeResultJson();
    EXPECT_EQ(readFileBytes(dir / "out.json"), R"({"version": "1.0.0"})");
}

TEST_F(ResultFile, UnwritablePathRaisesNothingButIsLogged) {
    // The parent folder does not exist, and the write must not create it.
    hub.config().outputPath = (dir / "missing" / "out.json").string();
    EXPECT_NO_THROW(hub.writeResultJson());
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    hub.config().outputPath = "";
    EXPECT_NO_THROW(hub.writeResultJson());

    // Error records are written whatever the debug switch says.
    const std::string log = readFileBytes(debugLogPath(dir / executablePath().filename()));
    EXPECT_NE(log.find("[ERROR] "), std::string::npos);
    EXPECT_NE(log.find("Result file cannot be opened: " + (dir / "missing" / "out.json").string()),
              std::string::npos);
}

} // namespace
