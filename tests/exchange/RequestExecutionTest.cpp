// Running one request: the print manager's identity check, the checks of the request, the
// terminal's detection with the operator's choice, the dispatch by operation and the signature
// check, with recording terminal drivers.
#include "exchange/RequestExecution.h"

#include "exchange/EcrRequest.h"
#include "exchange/ExchangeFixture.h"
#include "hub/HubFixture.h"
#include "hub/RecordingDrivers.h"

namespace exchangetest {
namespace {

// Each test prepares the config, the drivers' behaviour and the queued box answers, then calls
// run() and compares the calls the drivers recorded as text. The drivers go into the hub in the
// constructor, so they are in place before a test body starts.
class Execution : public ExchangeTest {
protected:
    Execution() : drivers(installRecordingDrivers(*hub)) {}

    // The returned bool does not mean approval: a declined payment still gives true. False comes
    // back when the document goes to print with no operation run on the terminal. A failed request
    // throws instead, and a rejected signature shows in refused.
    bool run(const std::string& request, bool printFlag = true) {
        return processEcrRequest(*hub, request, printFlag, refused);
    }
    // What the terminal did after its detection.
    std::vector<std::string> operations() const {
        // Works on a copy, so the recorder keeps its detect() entry for tests that look at it
        // directly. Only a leading detect() is dropped; a second detection would stay in the list
        // and fail the comparison.
        std::vector<std::string> calls = drivers.csob->calls;
        if (!calls.empty() && calls.front() == "detect()") {
            calls.erase(calls.begin());
        }
        return calls;
    }
    // Sets the result as a driver's answer parser would.
    void answerWith(int acceptSts, int pinSts) {
        // The two values are captured by copy because the driver runs the lambda after this method
        // has returned, when its parameters are gone.
        drivers.csob->effect = [this, acceptSts, pinSts] {
            hub->result.acceptSts = acceptSts;
            hub->result.pinSts = pinSts;
        };
    }

    RecordingDrivers drivers;
    // Nothing in the fixture resets this between runs. SignatureCheck expects false right after
    // true, so processEcrRequest has to clear it itself.
    bool refused = false;
};

TEST_F(Execution, IdentityCheckOfThePrintManager) {
    // The identifier may stand anywhere in the answer, as in "xPK6100y". An empty identifier
    // accepts whatever comes but still needs an answer. "PK61" is too short and ends as a read
    // timeout, while the longer "PK6200xx" is compared and rejected.
    const struct {
        std::string identif;
        std::string answer;
        std::string error; // empty: passes
    } cases[] = {
        {"PK6100", "xPK6100y", ""},
        {"", "anything", ""},
        {"PK6100", "PK6200xx", "Application RB4700 undetected - <ESC>i response not correct"},
        {"PK6100", "PK61", "Application RB4700 undetected - Read timed out."},
        {"", "", "Application RB4700 undetected - Read timed out."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        hub->config().pmIdentif = c.identif;
        hub->config().pmReadTimeout = 300; // the short answers wait this out
        printManagerAnswers(c.answer);
        hub->setPrintManagerReadTimeout(300);
        if (c.error.empty()) {
            EXPECT_NO_THROW(checkPrintManagerIdentity(*hub));
        } else {
            expectPayError([&] { checkPrintManagerIdentity(*hub); }, -2020, c.error);
        }
        EXPECT_FALSE(hub->isConnected(hub->IdTCPClientRb)) << "disconnected on every way out";
        // The literal is split because a hex escape takes in every hex digit after it: "\x1be"
        // would be one oversized character instead of ESC and e.
        EXPECT_EQ(printManager->received(), "\x1bi\x1b"
                                            "e");
    }
    // With no listener the link fails while connecting, not while reading, so the code stays -2020
    // but the message ends differently.
    ClosedPort nobody;
    hub->retargetPrintManagerLink("127.0.0.1", nobody.port());
    expectPayError([&] { checkPrintManagerIdentity(*hub); }, -2020,
                   "Application RB4700 undetected - Connecting timeout.");
}

TEST_F(Execution, DocumentWithoutCardAmountRunsNothing) {
    EXPECT_FALSE(run(ESC + "bITEM\r\n" + ESC + "P110.00\n" + END));
    EXPECT_TRUE(hub->documentPending);
    // Checks the raw calls, since operations() would hide a detection and here not even that may
    // happen.
    EXPECT_TRUE(drivers.csob->calls.empty());
}

TEST_F(Execution, ApprovedPurchaseOfAConvertedDocument) {
    // A document to be printed goes through the identity check first, so an answer must be ready
    // before run().
    printManagerAnswers("PK6100..");
    answerWith(1, 1);
    EXPECT_TRUE(run(printDocument));
    EXPECT_EQ(operations(), std::vector<std::string>{"purchase(12.34,0,1,123,0,)"});
    EXPECT_TRUE(hub->documentPending) << "left to be printed";
    EXPECT_FALSE(refused);
}

TEST_F(Execution, WithoutPrintingNoIdentityCheck) {
    hub->config().prnEnable = false;
    answerWith(0, 4);
    EXPECT_TRUE(run(printDocument));
    EXPECT_FALSE(hub->documentPending) << "a declined payment's document is not printed";
}

TEST_F(Execution, RequestFormatRunsAsWrittenWithoutIdentityCheck) {
    // Both decimal point and comma are accepted: "3,20" becomes 3.2. A print value of "7" reaches
    // the driver as 1, and a missing one falls back to run()'s printFlag, true here.
    const struct {
        std::string transaction;
        std::string transType;
        std::string call;
    } cases[] = {
        {R"("amount":"12.50","varSymbol":"77")", "PA", "purchase(12.5,0,1,77,0,)"},
        {R"("amount":"3,20","varSymbol":"77")", "RE", "refund(0,3.2,1,)"},
        {R"("print":0)", "ST", "subtotalOrClosure(1,0)"},
        {R"("print":"7")", "CL", "subtotalOrClosure(0,1)"},
        {"", "ST", "subtotalOrClosure(1,1)"}, // the caller's print flag
        {"", "RL", "reverseLast(1)"},
        {R"("amount":5,"cancel":{"doklIdentifier":"A1","cardExpiration":"2512"})", "CA",
         "cancel(0,1,5,A1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transType);
        // The recorder accumulates over the loop; with old calls left in, the new detect() would
        // no longer be at the front and would not be stripped.
        drivers.csob->calls.clear();
        answerWith(1, 1);
        EXPECT_TRUE(run(ecrRequest(c.transType, c.transaction)));
        EXPECT_EQ(operations(), std::vector<std::string>{c.call});
        EXPECT_FALSE(hub->documentPending);
    }
}

TEST_F(Execution, RefusedRequests) {
    // Format, amount and print errors are found before the terminal is contacted, a wrong
    // transType only after detection. "-5.00" converts and then fails the range check, whereas "-"
    // already fails the conversion.
    const struct {
        std::string request;
        std::string message;
        bool terminalAsked;
    } cases[] = {
        // No format: run as a request, which has no end.
        {ESC + "{\"a\":1}", "JSON - bad end of file <ESC>e not found", false},
        // JSON that does not parse is no request at all.
        {ecrRequest("PA", "").substr(0, 30), "Input file is not valid", false},
        {ecrRequest("GC", ""), "JSON - wrong transType", true},
        {ecrRequest("", ""), "JSON - wrong transType", true},
        {ecrRequest("PA", R"("amount":"-5.00")"), "Amount out of range", false},
        {ecrRequest("ST", R"("print":true)"), "'true' is not a valid integer value", false},
        {ecrRequest("ST", R"("print":1.5)"), "'1.500' is not a valid integer value", false},
        {ecrRequest("PA", R"("amount":"-")"), "'-' is not a valid floating point value", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        drivers.csob->calls.clear();
        expectPayError([&] { run(c.request); }, -2010, c.message);
        EXPECT_EQ(drivers.csob->calls, c.terminalAsked ? std::vector<std::string>{"detect()"}
                                                       : std::vector<std::string>{});
    }
}

TEST(EcrRequestFrame, Unframing) {
    // Bytes outside the two markers are dropped and the opening brace is kept.
    EXPECT_EQ(unframeEcrRequest("x" + ESC + "{\"a\":1}" + END + "y"), "{\"a\":1}");
    expectPayError([] { unframeEcrRequest(ESC); }, -2010,
                   "JSON - bad start of file <ESC>{ not found");
    // ESC must stand directly before the brace; a brace further on does not count as the start.
    expectPayError([] { unframeEcrRequest(ESC + "b{}" + END); }, -2010,
                   "JSON - bad start of file <ESC>{ not found");
    // An end marker ahead of the start marker does not close the request.
    expectPayError([] { unframeEcrRequest(END + ESC + "{}"); }, -2010,
                   "JSON - bad end of file <ESC>e not found");
}

TEST_F(Execution, NoTerminalLetsTheOperatorPrintWithoutThePayment) {
    // Two answers, because both runs below pass the identity check before detection fails.
    printManagerAnswers("PK6100..", 2);
    drivers.csob->answer = false; // detection fails
    boxes.queue(IDYES);
    EXPECT_FALSE(run(printDocument));
    EXPECT_TRUE(hub->documentPending);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, QString::fromUtf8("Platobný terminál nenájdený"));
    EXPECT_EQ(boxes.shown()[0].text,
              QString::fromUtf8("Platbu musíte zadať ručne na termináli.\r\nPokračovať v tlači "
                                "dokladu bez prenosu platby na terminál?"));
    // Differs from the signature box's flags, 0x40024, only by the bit 0x100.
    EXPECT_EQ(boxes.shown()[0].flags, 0x40124u);

    boxes.queue(IDNO);
    expectPayError([&] { run(printDocument); }, -2004,
                   ansi("Nepodarilo sa spojiť s platobným terminálom"));
}

TEST_F(Execution, NoTerminalForARequestFormatNeedsNoBox) {
    drivers.csob->answer = false;
    expectPayError([&] { run(purchaseRequest); }, -2004,
                   ansi("Nepodarilo sa spojiť s platobným terminálom"));
    EXPECT_TRUE(boxes.shown().empty()) << "nothing to print without the terminal";
    EXPECT_FALSE(hub->documentPending);
}

TEST_F(Execution, SignatureCheck) {
    // The box appears only for acceptSts 1 with pinSts 3, and anything but IDYES rejects the
    // signature. For {1, 3, IDNO} the purchase is followed by refund(0,12.34,1,) and refused
    // becomes true, yet run() still returns true.
    const struct {
        int acceptSts;
        int pinSts;
        int answer;
        bool boxShown;
        bool refunded;
    } cases[] = {
        {1, 3, IDYES, true, false}, {1, 3, IDNO, true, true},   {1, 3, IDCANCEL, true, true},
        {0, 3, IDNO, false, false}, {1, 1, IDNO, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.acceptSts << c.pinSts << c.answer);
        drivers.csob->calls.clear();
        // The cases without a box come last, so their unused answers cannot be picked up by a
        // later case's box.
        boxes.queue(c.answer);
        // The list of shown boxes grows over the whole test, so each case counts only its own
        // increase.
        const std::size_t shownBefore = boxes.shown().size();
        answerWith(c.acceptSts, c.pinSts);
        EXPECT_TRUE(run(purchaseRequest));
        EXPECT_EQ(boxes.shown().size() - shownBefore, c.boxShown ? 1u : 0u);
        if (c.boxShown) {
            EXPECT_EQ(boxes.shown().back().caption, QString::fromUtf8("Overenie podpisu."));
            EXPECT_EQ(boxes.shown().back().flags, 0x40024u);
        }
        EXPECT_EQ(operations().size(), c.refunded ? 2u : 1u);
        if (c.refunded) {
            EXPECT_EQ(operations()[1], "refund(0,12.34,1,)");
        }
        EXPECT_EQ(refused, c.refunded);
    }
}

TEST_F(Execution, WithoutAKnownTerminalTypeTheResultIsFresh) {
    // If this 1 survived, a request that reached no terminal would look approved; the run must
    // replace it with 4.
    hub->result.acceptSts = 1; // an earlier request's approval
    hub->config().type = TerminalType::NONE;
    EXPECT_TRUE(run(purchaseRequest));
    EXPECT_EQ(hub->result.transType, ttNone);
    EXPECT_EQ(hub->result.acceptSts, 4);
    EXPECT_EQ(read(resultPath()), R"({"version": "1.0.0"})");
}

} // namespace
} // namespace exchangetest
