/*
 * Drives the hub's slip printing and print manager check against a fake print manager and compares
 * the exact bytes sent, the return values and the message boxes shown. The table tests run all
 * their cases through one hub and one fake, whose records keep growing, so each case is judged by
 * what it added. Two tests point the link elsewhere, at a closed port or a scripted server, and
 * the last calls the text filter directly without a hub.
 */
#include "fakes/LoopbackServer.h"
#include "printing/PrintFrames.h"
#include "printing/PrintManagerFixture.h"
#include "shared/Define.h"

#include <gtest/gtest.h>

namespace {

// The slip document as the print manager must receive it, written out byte by byte.
std::string slipFrame(const std::string& text) {
    // The text goes in unchanged, so callers pass it as it should look on the wire, with line
    // breaks already CR LF and replaced bytes already '?'.
    return std::string("\x1b\x6e\x1b\x74\x12\x0d") + text +
           "\x0d\x0a\x0a\x0a\x0a\x0a\x0a\x0a\x1b\x69\x1b\x65";
}

// Ends in a space because the configured identifier is appended to it.
const std::string wrongIdentifierText =
    "- tlačový manažér nenájdený\r\n- zariadenie LZ3900 nenájdené\r\n- vadný identifikátor "
    "zariadenia ";
// Carries its heading inside the text, as the box for a failed link has an empty caption.
const std::string noPrinterText = "===== Chyba pripojenia tlačiarne =====\r\n\n- tlačový manažér "
                                  "nenájdený\r\n- zariadenie LZ3900 nenájdené\r\n- TCP/IP port "
                                  "obsadený";

class CardReceipts : public PrintManagerFixture {};

// A slip needs its own request flag and at least eleven characters, and the result is true once
// one slip qualifies. Flags 1, 2 and 3 print here, 4 does not.
TEST_F(CardReceipts, PrintsEachReceiptOfElevenCharactersOrMoreAsASlipDocument) {
    struct Case {
        const char* name;
        bool prnEnable;
        int controlFlag;
        bool merchant;
        bool customer;
        std::string seller;
        std::string customerText;
        bool result;
        std::vector<std::string> frames;
    };
    const std::string eleven = "12345678901";
    const std::string ten = "1234567890";
    // The sellers' "\\n" is a backslash and an 'n', which must arrive as CR LF. The ESC and NUL
    // text is split so that the hex escapes don't swallow the letters after them, and has an
    // explicit length of 13 because the NUL would otherwise cut it short.
    const std::vector<Case> cases = {
        {"both",
         true,
         1,
         true,
         true,
         "OBCHODNIK\\nOK",
         "ZAKAZNIK\\nOK",
         true,
         {slipFrame("OBCHODNIK\r\nOK"), slipFrame("ZAKAZNIK\r\nOK")}},
        {"signature slip flag alone",
         true,
         2,
         true,
         false,
         eleven,
         eleven,
         true,
         {slipFrame(eleven)}},
        {"ten characters are not a receipt",
         true,
         1,
         true,
         true,
         ten,
         eleven,
         true,
         {slipFrame(eleven)}},
        {"neither long enough", true, 1, true, true, ten, "", false, {}},
        {"customer not asked for", true, 3, true, false, eleven, eleven, true, {slipFrame(eleven)}},
        // An ESC 'e' from the terminal would end the frame and print the rest as commands.
        {"an ESC and a NUL in the text",
         true,
         1,
         false,
         true,
         "",
         std::string("A\x1b"
                     "eB\x00"
                     "CDEFGHIJ",
                     13),
         true,
         {slipFrame("A?eB?CDEFGHIJ")}},
        {"no slip on the print manager", true, 4, true, true, eleven, eleven, false, {}},
        {"printing off", false, 1, true, true, eleven, eleven, false, {}},
    };
    TDM& dm = printingHub();
    std::size_t framesSoFar = 0;
    std::size_t documentsSoFar = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dm.config().prnEnable = c.prnEnable;
        dm.config().controlFlag = c.controlFlag;
        dm.result.receiptSeller = c.seller;
        dm.result.receiptCustomer = c.customerText;

        EXPECT_EQ(dm.printCardReceipts(c.merchant, c.customer), c.result);
        EXPECT_FALSE(dm.pmConnected) << "the link is closed after the slips";
        // Rises by one per printing case, even for "both", which yields two frames in one
        // document. Cases without frames have nothing to wait for.
        if (!c.frames.empty()) {
            ASSERT_TRUE(pm.waitForDocuments(++documentsSoFar));
        }
        const std::vector<std::string> frames = pm.frames();
        EXPECT_EQ(std::vector<std::string>(frames.begin() + framesSoFar, frames.end()), c.frames);
        framesSoFar = frames.size();
    }
    // Five of the eight cases print, each over one connection. The other three must not connect at
    // all.
    EXPECT_EQ(pm.connections(), 5);
}

class PrinterCheck : public PrintManagerFixture {};

// The identifier only has to occur somewhere in the answer, so "Z" matches "LZPK6100". "PK6100" as
// the whole answer fails although it equals the identifier, and an empty identifier passes even
// with no answer.
TEST_F(PrinterCheck, TheRightPrintManagerAnswersWithItsIdentifier) {
    struct Case {
        const char* name;
        std::string identif;
        std::string answer; // "" = none
        int answerDelayMs;
        bool result;
    };
    const std::vector<Case> cases = {
        {"right", "PK6100", "LZPK6100", 0, true},
        {"wrong", "PK9999", "LZPK6100", 0, false},
        {"short identifier, found inside", "Z", "LZPK6100", 0, true},
        {"empty identifier, any answer", "", "XXXXXXXX", 0, true},
        {"empty identifier, no answer", "", "", 0, true},
        {"short answer", "PK6100", "PK6100", 0, false},
        {"no answer", "PK6100", "", 0, false},
        {"late answer counts as none", "PK6100", "LZPK6100", 1500, false},
    };
    TDM& dm = printingHub();
    // Must stay well below the 1500 ms of the late answer, and keeps the cases without an answer
    // quick.
    dm.setPrintManagerReadTimeout(300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.answer.empty()) {
            pm.clearAnswer('i');
        } else {
            pm.setIdentity(c.answer, c.answerDelayMs);
        }
        dm.config().pmIdentif = c.identif;
        const int queries = pm.identityQueries();
        const std::size_t boxesBefore = boxes.shown().size();

        EXPECT_EQ(dm.checkPrinter(false, true), c.result);
        EXPECT_FALSE(dm.pmConnected);
        // The fake's query count is read only after it has seen the link close.
        ASSERT_TRUE(pm.waitUntilClosed());
        EXPECT_EQ(pm.identityQueries(), queries + 1);
        if (c.result) {
            EXPECT_EQ(boxes.shown().size(), boxesBefore);
        } else {
            ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
            const ShownBox& box = boxes.shown().back();
            EXPECT_EQ(box.caption, QString::fromUtf8("Chyba pripojenia tlačiarne"));
            // The box names the identifier that was configured, not the one received.
            EXPECT_EQ(box.text,
                      QString::fromUtf8(wrongIdentifierText) + QString::fromStdString(c.identif));
            EXPECT_EQ(box.flags, MB_OK | MB_ICONWARNING);
        }
        // The next case's answer must not be read here: wait until a late one has gone out.
        if (c.answerDelayMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.answerDelayMs + 200));
        }
    }
    EXPECT_TRUE(pm.documents().empty());
}

TEST_F(PrinterCheck, AskingDependsOnPrintingAndOnWhereTheSlipsGo) {
    TDM& dm = printingHub("[program]\n");
    dm.config().pmIdentif = "PK9999"; // a query would fail
    dm.config().controlFlag = 4;      // no slip goes to the print manager

    // Printing switched off wins even over a forced check.
    dm.config().prnEnable = false;
    EXPECT_FALSE(dm.checkPrinter(true, true));
    dm.config().prnEnable = true;
    EXPECT_TRUE(dm.checkPrinter(false, true)) << "nothing to check";
    // Has to come before the forced call below, which does connect.
    EXPECT_EQ(log().find("LZ-RB Connected"), std::string::npos) << "no query was made";

    EXPECT_FALSE(dm.checkPrinter(true, false)) << "forced: the wrong print manager is found";
    EXPECT_TRUE(boxes.shown().empty()) << "without showError";
}

TEST_F(PrinterCheck, ALinkThatFailsGivesFalseWithItsOwnBox) {
    TDM& dm = printingHub();
    const ClosedPort closed;
    dm.retargetPrintManagerLink("127.0.0.1", closed.port());

    EXPECT_FALSE(dm.checkPrinter(false, false));
    EXPECT_TRUE(boxes.shown().empty());
    // Same failure with showError set: exactly one box appears, so the wrong identifier warning is
    // not added to it.
    EXPECT_FALSE(dm.checkPrinter(false, true));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, "");
    EXPECT_EQ(boxes.shown()[0].text, QString::fromUtf8(noPrinterText));
    EXPECT_EQ(boxes.shown()[0].flags, MB_OK | MB_ICONWARNING);
}

TEST_F(PrinterCheck, AnAnswerLeftOnTheLinkIsNotTakenForTheIdentity) {
    // A late answer of an earlier exchange is waiting on an open link; the print manager's own
    // answer to the query is not the right one.
    LoopbackServer server([](LoopbackConnection& c) {
        // Sent before any query. The table above accepts this answer for "PK6100", so taking it
        // for the reply could turn the result true.
        c.send("LZPK6100");
        c.receive(4);
        c.send("XXXXXXXX");
        c.receiveUntilClosed();
    });
    TDM& dm = printingHub();
    dm.retargetPrintManagerLink(server.host(), server.port());
    // Opened beforehand so that the check runs on a link that already holds the old answer.
    ASSERT_TRUE(dm.ensureConnected(dm.IdTCPClientRb));
    // Without waiting for all 8 bytes, the old answer might arrive only after the query and the
    // test would no longer cover leftover input.
    waitForInput(dm.IdTCPClientRb, 8);

    // Relies on the hub's configured identifier, which this test does not set, being non-empty and
    // absent from "XXXXXXXX".
    EXPECT_FALSE(dm.checkPrinter(false, false));
    EXPECT_EQ(server.received(), HeaderConstants::emptyFrameI);
    EXPECT_FALSE(dm.pmConnected);
}

TEST(PrintFrames, FrameSafeTextReplacesOnlyEscAndNul) {
    std::string all;
    // The counter is an int because an unsigned char could never reach 256. Each byte lands at the
    // index equal to its value, so expected[0x1b] below is the ESC.
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    std::string expected = all;
    expected[0x00] = '?';
    expected[0x1b] = '?';
    EXPECT_EQ(frameSafeText(all), expected);
}

} // namespace
