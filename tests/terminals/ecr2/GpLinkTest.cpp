// The ECR2 link exchange against the fake terminal.
#include "terminals/ecr2/Ecr2Fixture.h"

#include "hub/HubFixture.h"

#include <algorithm>

namespace ecr2test {
namespace {

const std::string purchaseText = "TRANS\\1\\12.50\\0.00\\123\\v116r02\\0.00\\4";

class Ecr2Link : public Ecr2 {
protected:
    std::string exchange() {
        EXPECT_TRUE(hub.connectTerminal());
        return gp.exchangeFrame(wire(purchaseText));
    }
    // The answer the fake builds for the first purchase of 12.50 (sequence 101).
    std::string firstAnswer() const {
        FakeEcr2Terminal::Transaction t;
        t.type = 1;
        t.amount = "12.50";
        t.seqNumber = "000101";
        t.timestamp = "20250115100101";
        return terminal.answerFor(t) + "\x03";
    }
    static std::size_t count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            ++n;
        }
        return n;
    }
};

TEST_F(Ecr2Link, AWellBehavedTerminal) {
    script({{}});
    EXPECT_EQ(exchange(), firstAnswer());
    ASSERT_TRUE(terminal.waitUntilDone());
    // ENQ, the frame, the ACK of the announcement, the ACK of the answer.
    EXPECT_EQ(terminal.received(), "\x05" + wire(purchaseText) + "\x06\x06");
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(Ecr2Link, TheLineIsAskedForAgainAfterARefusal) {
    script({{.nakEnqs = 1}});
    EXPECT_EQ(exchange(), firstAnswer());
    EXPECT_EQ(terminal.received().substr(0, 3), "\x05\x05\x02") << "two ENQs, then the frame";
}

// No line, or a refused frame: ACK, one error record, the empty answer; nothing is raised and
// the frame is not sent again.
TEST_F(Ecr2Link, RefusalPath) {
    shortWaits();
    for (const Step& step : {Step{.ignoreEnq = true}, Step{.nakFrame = true}}) {
        terminal.script({step});
        EXPECT_EQ(exchange(), "");
        ASSERT_TRUE(terminal.waitUntilDone());
        hub.disconnectTerminal();
        // The driver's last byte can reach the terminal after its step ended: count what came
        // only once the terminal has read up to the close.
        ASSERT_TRUE(terminal.waitUntilClosed());
    }
    EXPECT_EQ(terminal.frames().size(), 1u);
    EXPECT_EQ(count(debugLog(), "Missing EOT after TRANS data"), 2u);
    EXPECT_EQ(count(terminal.received(), "\x06"), 2u) << "one ACK each";
}

// The operator is asked once the budget of silent reads is spent: Yes gives a new budget,
// No ends the wait with -2031.
TEST_F(Ecr2Link, TheTimeoutQuestion) {
    shortWaits();
    script({{.hold = true}});
    int asked = 0;
    AnsweringBox box([&] {
        if (++asked == 1) {
            terminal.release();
            return IDYES;
        }
        return IDNO;
    });
    EXPECT_EQ(exchange(), firstAnswer()) << "the answer after Yes";
    ASSERT_EQ(box.captions.size(), 1u);
    EXPECT_EQ(box.captions[0], QStringLiteral("Timeout pri komunikácii s terminálom"));

    ASSERT_TRUE(terminal.waitUntilDone());
    const std::size_t before = terminal.received().size();
    script({{.noAnnouncement = true}});
    expectPayError([&] { exchange(); }, PAY_ERR_OPERATOR_ABORT, "Card waiting ENQ timeout");
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(terminal.received().substr(before), "\x05" + wire(purchaseText))
        << "nothing sent after No";
}

TEST_F(Ecr2Link, AnotherByteInsteadOfTheAnnouncement) {
    script({{.strayInsteadOfEnq = 0x15}});
    EXPECT_EQ(exchange(), firstAnswer());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, QStringLiteral("Platobný terminál"));
    EXPECT_EQ(boxes.shown()[0].text,
              QStringLiteral("Wait ENQ after sending <trans> readChar = 15"));
    EXPECT_EQ(boxes.shown()[0].flags, 0x40030u);
    // No ACK for the stray byte: only the answer is acknowledged.
    EXPECT_EQ(terminal.received(), "\x05" + wire(purchaseText) + "\x06");
}

TEST_F(Ecr2Link, AnswerAttempts) {
    struct Case {
        const char* name;
        Step step;
        bool answered;
        std::string after; // what the host sent after the frame
        std::size_t errorRecords;
    };
    const std::vector<Case> cases = {
        {"NUL before STX", {.nulBeforeStx = true}, true, "\x06\x06", 0},
        {"one wrong checksum", {.badChecksum = 1}, true, "\x06\x15\x06", 2},
        {"two wrong checksums", {.badChecksum = 2}, true, "\x06\x15\x15\x06", 4},
        {"three wrong checksums", {.badChecksum = 3}, false, "\x06\x15\x15\x15", 6},
        {"no marker", {.noMarker = true}, false, "\x06", 2},
        {"no EOT", {.noEot = true}, true, "\x06\x06", 0},
    };
    shortWaits();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = terminal.received().size();
        const std::size_t logBefore = count(debugLog(), "[ERROR] ");
        terminal.script({c.step});
        const std::string answer = exchange();
        const auto last = terminal.lastTransaction();
        ASSERT_TRUE(last.has_value());
        EXPECT_EQ(answer, c.answered ? terminal.answerFor(*last) + "\x03" : "");
        hub.disconnectTerminal();
        ASSERT_TRUE(terminal.waitUntilDone());
        ASSERT_TRUE(terminal.waitUntilClosed());
        const std::string sent = terminal.received().substr(before);
        EXPECT_EQ(sent, "\x05" + wire(purchaseText) + c.after);
        EXPECT_EQ(count(debugLog(), "[ERROR] ") - logBefore, c.errorRecords);
    }
    EXPECT_EQ(count(debugLog(), "RESPV  not found in response"), 1u);
    EXPECT_EQ(count(debugLog(), "LRC incorrect"), 6u);
}

// A terminal that never ends its answer, or keeps sending other bytes, holds the exchange only
// as long as an answer may take; then the answer is empty. An answer whose bytes come faster than
// the clock moves ends at its length bound.
TEST_F(Ecr2Link, EndlessBytesAreBounded) {
    hub.configureTerminalLink("127.0.0.1", terminal.port(), 2000, patientReadMs, 500);
    clock.tickStep = 1; // one millisecond at every look at the clock
    for (const Step& step :
         {Step{.endlessStream = true}, Step{.endlessAnswer = true}, Step{.noEtx = true}}) {
        terminal.script({step});
        // A byte of the endless answer takes a look at the clock: the length bound comes first.
        hub.config().cardTimeout = step.endlessAnswer ? 1200000 : 4000;
        if (step.noEtx) {
            shortWaits();
        }
        EXPECT_EQ(exchange(), "");
        hub.disconnectTerminal();
        ASSERT_TRUE(terminal.waitUntilDone());
    }
    EXPECT_NE(debugLog().find("Answer without ETX within 1048576 bytes"), std::string::npos);
}

// A terminal that refuses every ENQ is asked again at a human pace: a pause of 100 ms on the hub
// clock after each refusal, for as long as an answer may take ([timeouts] cardTimeout).
TEST_F(Ecr2Link, ARefusedLineIsAskedForAtAHumanPace) {
    clock.tickStep = 1; // a look at the clock takes a millisecond, a pause its length
    const int cardTimeout = hub.config().cardTimeout;
    script({{.nakEnqs = 1000000}});
    EXPECT_EQ(exchange(), "");
    hub.disconnectTerminal();
    ASSERT_TRUE(terminal.waitUntilClosed());
    const std::string received = terminal.received();
    const auto enqs = static_cast<int>(std::count(received.begin(), received.end(), '\x05'));
    EXPECT_LE(enqs, cardTimeout / 100 + 1);
    EXPECT_GE(enqs, cardTimeout / 100 - 1);
    EXPECT_EQ(clock.sleeps, std::vector<std::int64_t>(static_cast<std::size_t>(enqs - 1), 100))
        << "a pause between two ENQs";
    EXPECT_EQ(received.find('\x02'), std::string::npos) << "no frame";
}

TEST_F(Ecr2Link, ALinkThatBreaksRaisesItsOwnMessage) {
    script({{.closeMidAnswer = true}});
    expectPayError([&] { exchange(); }, PAY_ERR_NO_TERMINAL, "Connection closed by the peer.");
}

} // namespace
} // namespace ecr2test
