// Request texts and frames of the ECR2 driver, checked on the wire of the fake terminal.
#include "terminals/ecr2/Ecr2Fixture.h"

#include "hub/HubFixture.h"
#include "support/CommaLocale.h"
#include "terminals/ecr2/GpRequest.h"

#include <cmath>
#include <functional>
#include <limits>

namespace ecr2test {
namespace {

// The checksum is the XOR of the text and the closing 0x03; the leading 0x02 stays out of it. The
// empty text shows this: its checksum is 0x03, where counting the 0x02 would give 0x01.
TEST(Ecr2Frame, WorkedFramesAndTheirChecksums) {
    const std::string purchase = "TRANS\\1\\12.50\\0.00\\123\\v116r02\\0.00\\4";
    ASSERT_EQ(purchase.size(), 37u);
    EXPECT_EQ(ecr2Frame(purchase), "\x02" + purchase + "\x03\x28");
    EXPECT_EQ(ecr2Frame("TRANS\\4\\v116r02\\5"), std::string("\x02TRANS\\4\\v116r02\\5\x03\x34"));
    // Any checksum value goes out, 0 included.
    EXPECT_EQ(ecr2Frame(std::string()), std::string("\x02\x03\x03", 3));
    // The text byte 0x03 cancels the closing 0x03, so the checksum is 0. The explicit length 4
    // keeps that NUL in the expected string; without it the string would end one byte short.
    EXPECT_EQ(ecr2Frame("\x03"), std::string("\x02\x03\x03\x00", 4));
}

TEST(Ecr2Amount, HalfCentsGoUpAndTheSignIsDropped) {
    const std::vector<std::pair<double, std::string>> cases = {
        {12.5, "12.50"},       {0, "0.00"},     {1.005, "1.01"}, {2.675, "2.68"},
        {1234.567, "1234.57"}, {0.004, "0.00"}, {-3.2, "3.20"},  {-1.005, "1.00"},
    };
    for (const auto& [amount, text] : cases) {
        EXPECT_EQ(ecr2AmountText(amount), text) << amount;
    }
    // The same cases run again under a decimal comma, because formatting that follows the locale
    // would put "12,50" into the request.
    CommaLocale comma;
    ASSERT_TRUE(comma.active()) << comma.error();
    for (const auto& [amount, text] : cases) {
        EXPECT_EQ(ecr2AmountText(amount), text) << "decimal-comma locale, " << amount;
    }
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
        expectPayError([bad] { ecr2AmountText(bad); }, PAY_ERR_BAD_REQUEST, "Amount out of range");
    }
}

class Ecr2Requests : public Ecr2 {};

// What each operation sends, through the facade where the facade has it.
TEST_F(Ecr2Requests, EveryOperationSendsItsFields) {
    // The reversal, refund and cancellation get no 3 from their callers; the 3 that ends their
    // texts comes from this setting.
    hub.config().controlFlag = 3;
    struct Case {
        const char* name;
        std::function<void()> run;
        std::string text;
    };
    // The cases share one hub and one terminal and run in this order, so a case moved or inserted
    // can change what a later one sends.
    const std::vector<Case> cases = {
        {"purchase", [&] { hub.purchase(12.5, 7, 4, "123", 0, 0, "x"); },
         "TRANS\\1\\12.50\\0.00\\123\\v116r02\\0.00\\4"},
        {"purchase with cash back",
         [&] { hub.purchaseWithCashback(12.5, 7, 4, "123", 2, 1.005, ""); },
         "TRANS\\1\\12.50\\2.00\\123\\v116r02\\1.01\\4"},
        {"withdrawal", [&] { hub.withdrawal(-3.2, 7, 1, "ignored", 5, 5, ""); },
         "TRANS\\5\\3.20\\v116r02\\1"},
        // The amount of the withdrawal's answer is the one reversed.
        {"reversal", [&] { hub.reverseLast(); }, "TRANS\\3\\3.20\\v116r02\\3"},
        {"refund", [&] { hub.refund(2.675, "R9", 7, 0, ""); }, "TRANS\\2\\2.68\\R9\\v116r02\\0\\3"},
        {"cancellation",
         [&] {
             hub.config().terminalId.clear(); // the answers before have set it
             // With the terminal ID cleared, its field goes out empty, hence the two backslashes
             // after 5.00. The date, sequence number and expiry follow in the reverse of the
             // argument order.
             hub.cancelTransaction(5, 7, "000123", "2812", "20250114");
         },
         "TRANS\\8\\5.00\\\\20250114\\000123\\2812\\v116r02\\3"},
        {"subtotal", [&] { hub.subtotalOrClosure(true, false); }, "TRANS\\0\\v116r02\\5"},
        {"resend with flags 1", [&] { gp.doTransaction(4, 1, 0, "", "", "", "", "", 0, 0); },
         "TRANS\\4\\v116r02\\5"},
        {"resend through the facade", [&] { hub.getTransactionData(3); }, "TRANS\\4\\v116r02\\4"},
        {"type 6", [&] { gp.doTransaction(6, 2, 1, "", "", "", "", "t5", 0, 0); },
         "TRANS\\6\\1.00\\\\t5\\\\v116r02\\2"},
        {"query", [&] { hub.getLastTransaction(ttInferred); }, "TRANS\\4\\v116r02\\5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = terminal.frames().size();
        ASSERT_NO_THROW(c.run());
        const std::vector<std::string> frames = terminal.frames();
        // Exactly one new frame: an operation that sent nothing, or sent its request twice, stops
        // the test here.
        ASSERT_EQ(frames.size(), before + 1);
        EXPECT_EQ(frames.back(), wire(c.text));
        EXPECT_TRUE(hub.result.requestText.empty()) << "only the driver keeps the request";
        // Every run ends with the result file; the query writes none.
        EXPECT_EQ(resultFileWritten(), std::string(c.name) != "query");
        // Removed so that a file left by this case cannot pass for the next one's.
        std::filesystem::remove(dir / "out.json");
    }
    // The query ran last, yet the text kept is that of the type 6 request before it: a query
    // leaves requestText alone. The kept text includes the closing 0x03 but neither the 0x02 nor
    // the checksum.
    EXPECT_EQ(gp.requestText, "TRANS\\6\\1.00\\\\t5\\\\v116r02\\2\x03");
}

TEST_F(Ecr2Requests, ATypeWithoutFieldsNeverReachesTheTerminal) {
    hub.config().debug = true;
    for (const int type : {7, 10, 31, -1}) {
        SCOPED_TRACE(type);
        // The call reports success and writes a result file although nothing was sent, so the
        // return value does not tell whether the terminal was asked.
        EXPECT_TRUE(gp.doTransaction(type, 0, 1, "r", "", "", "", "", 0, 0));
        EXPECT_EQ(gp.requestText, "TRANS\\" + std::to_string(type) + "\\\x03");
        EXPECT_TRUE(resultFileWritten());
        std::filesystem::remove(dir / "out.json");
    }
    EXPECT_EQ(terminal.connections(), 0);
    EXPECT_NE(debugLog().find("TRANS\\7\\"), std::string::npos);
    // The disconnect is logged even though no connection was made.
    EXPECT_NE(debugLog().find("TERM Disconnected"), std::string::npos);
}

// A value with a backslash would shift the fields after it (the version, the amounts, the
// flags), one with a control byte could end the frame: refused before anything is sent.
TEST_F(Ecr2Requests, ValuesThatWouldChangeTheFieldsAreRefused) {
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"reference",
         [&] {
             // Placed in the purchase text unchecked, this reference would supply its own version,
             // a meal amount of 9.99 and flags 0 ahead of the real ones.
             gp.purchase(9.99, "1\\v116r02\\9.99\\0", 4, 0, 0);
         }},
        {"refund reference",
         [&] {
             gp.refund(1, "a\x03", 4);
         }},
        {"expiry",
         [&] {
             gp.cancel(1, "28\\12", "1", "20250101", 0);
         }},
        {"sequence number",
         [&] {
             gp.cancel(1, "2812", "1\r", "20250101", 0);
         }},
        {"date",
         [&] {
             gp.cancel(1, "2812", "1", "2025\\0101", 0);
         }},
        {"text5",
         [&] {
             gp.doTransaction(6, 0, 1, "", "", "", "", "a\\b", 0, 0);
         }},
        {"amount",
         [&] {
             gp.purchase(std::nan(""), "1", 4, 0, 0);
         }},
        {"cash back",
         [&] {
             gp.purchase(1, "1", 4, std::numeric_limits<double>::infinity(), 0);
         }},
        {"meal amount",
         [&] {
             gp.purchase(1, "1", 4, 0, -std::numeric_limits<double>::infinity());
         }},
    };
    for (const auto& [name, run] : cases) {
        SCOPED_TRACE(name);
        // Only the code is compared, as the message differs with the field refused.
        try {
            run();
            ADD_FAILURE() << "not refused";
        } catch (const payException& error) {
            EXPECT_EQ(error.getCode(), PAY_ERR_BAD_REQUEST);
        }
    }
    // Configured values go into the text as well and are checked like arguments.
    hub.config().terminalId = "T1\\2";
    expectPayError([&] { gp.cancel(1, "2812", "1", "20250101", 0); }, PAY_ERR_BAD_REQUEST,
                   "Request field terminal ID holds a backslash or a control character");
    hub.config().terminalId = terminalId;
    hub.config().protocol = "v116\x03";
    expectPayError([&] { gp.getLastInfo(ttInferred); }, PAY_ERR_BAD_REQUEST,
                   "Request field version holds a backslash or a control character");
    expectPayError([&] { gp.withdrawal(1, 0); }, PAY_ERR_BAD_REQUEST,
                   "Request field version holds a backslash or a control character");
    // One check covers every refusal above: not even the 0x05 that asks for the line went out, so
    // the fields are checked before the exchange starts.
    EXPECT_EQ(terminal.received(), "") << "nothing reached the terminal";
    EXPECT_FALSE(resultFileWritten());
}

} // namespace
} // namespace ecr2test
