// The class 'H' status message and the turnover report against the fake terminal.
#include "terminals/prsk05/Prsk05Fixture.h"

#include "shared/Exceptioncorvane.h"

#include <functional>

namespace prsk05test {
namespace {

class CsobStatus : public Prsk05 {};

class CsobTotalsReport : public Prsk05 {
protected:
    const std::string totals = "A:1,250,0,0;B:2,-300,1,500;";
    // Each group of the totals is a letter, then count and hundredths for debet, then the same for
    // kredit: B:2,-300,1,500 gives 2 with -3.00 and 1 with 5.00.
    const std::string lines = "A  debet: 1   2.50 ,   kredit: 0   0.00\r\n"
                              "B  debet: 2   -3.00 ,   kredit: 1   5.00\r\n";
};

TEST_F(CsobStatus, ClassHFrame) {
    script({{.answer = "0"}, {.answer = "0"}, {.answer = "0"}});
    EXPECT_TRUE(csob.sendClassH(1));
    EXPECT_TRUE(csob.sendClassH(0));
    // An empty version still sends the bare tag V, as the third frame below shows.
    hub.config().protVersion = "";
    EXPECT_TRUE(csob.sendClassH(1));
    EXPECT_EQ(terminal.frames(), (std::vector<std::string>{
                                     wire('H', "|V1.00|zKELTI|w0|x1"),
                                     wire('H', "|V1.00|zKELTI|w0|x0"),
                                     wire('H', "|V|zKELTI|w0|x1"),
                                 }));
    EXPECT_FALSE(resultFileWritten());
}

TEST_F(CsobStatus, AnythingButCodeZeroIsNo) {
    const struct {
        const char* name;
        Step step;
        bool ok;
        bool waitsOut = false; // a read runs out on the way
    } cases[] = {
        {"code 0", {.answer = fs("0|TOK")}, true},
        {"code 1", {.answer = "1"}, false},
        {"no answer", {.answer = "0", .ignoreEnq = true}, false, true},
        {"link broken", {.answer = "0|TOK", .closeMidAnswer = true}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shortWaits(c.waitsOut);
        script({c.step});
        EXPECT_EQ(csob.sendClassH(1), c.ok);
        // The link is closed after success and failure alike, so each case starts on a new
        // connection.
        EXPECT_FALSE(hub.isConnected(hub.IdTCPClientTerm));
        EXPECT_TRUE(terminal.waitUntilClosed());
    }
    EXPECT_TRUE(boxes.shown().empty()) << "no decline box for a status message";
}

TEST_F(CsobStatus, SettingThatCannotGoIntoTheFrameIsRefusedBeforeTheLink) {
    // Not a status of the terminal but a fault of the settings: the caller learns why, as from
    // every other request, and nothing reaches the terminal.
    hub.config().integrator = fs("KEL|TI");
    // fs turns '|' into FS, which would end the z field early and start another one with tag T.
    for (const auto& send : std::vector<std::function<bool()>>{
             [this] { return csob.sendClassH(1); },
             [this] {
                 // The general entry point reaches the same message through ttClassH and has to
                 // let the exception out as well.
                 return csob.doTransaction(ttClassH, 0, 0, 0, 0, "", "", 0, 0, "");
             }}) {
        try {
            send();
            ADD_FAILURE() << "no exception";
        } catch (const payException& e) {
            EXPECT_EQ(e.getCode(), PAY_ERR_BAD_REQUEST);
        }
    }
    // The frame is refused before connecting, so the terminal sees no connection at all.
    EXPECT_EQ(terminal.connections(), 0);
    EXPECT_FALSE(resultFileWritten());
}

TEST_F(CsobTotalsReport, MerchantReceiptOrTotalsLines) {
    const std::string answer = fs("0|n" + totals + "|vObchodn\xc3\xadk\\n\\n 12.50\\n");
    script({{.answer = answer}, {.answer = answer}, {.answer = fs("0|n" + totals)}});

    // Each line mark in the receipt, a backslash and an n, becomes CR LF, and the empty line
    // between two marks in a row is dropped.
    EXPECT_EQ(csob.totalsReport(true), ansi("Obchodník") + "\r\n 12.50\r\n");
    EXPECT_EQ(terminal.frames().back(), wire('t', "|V1.00|zKELTI|x0|w1"))
        << "a subtotal the terminal does not print";
    EXPECT_TRUE(resultFileWritten()) << "the subtotal writes its result";

    // The answer again holds a merchant receipt, but false asks for the totals lines regardless.
    EXPECT_EQ(csob.totalsReport(false), lines);
    EXPECT_EQ(csob.totalsReport(true), lines) << "no merchant receipt: the totals lines";
}

TEST_F(CsobTotalsReport, FailedSubtotalGivesNothing) {
    // The terminal refuses the frame. The report turns that into an empty text, where a purchase
    // raises an exception.
    script({{.answer = fs("0|n" + totals), .nakFrame = true}});
    EXPECT_EQ(csob.totalsReport(true), "");
    shortWaits(); // the ENQ goes unanswered
    EXPECT_EQ(csob.totalsReport(false), "") << "no terminal step left: no answer either";
}

} // namespace
} // namespace prsk05test
