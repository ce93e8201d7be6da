// The link layer against the fake terminal: one exchange of a request frame on a connected link.
#include "terminals/prsk05/Prsk05Fixture.h"

#include "platform/MessageBox.h"
#include "shared/Exceptioncorvane.h"

namespace prsk05test {
namespace {

const std::string ENQ = "\x05";
const std::string ACK = "\x06";
const std::string NAK = "\x15";
const std::string NUL(1, '\0');

// A transaction-count request: class N with V and z.
const std::string request = wire('N', "|V1.00|zKELTI");
const std::string answerText = fs("0|TOK");
const std::string handedBack = answerText + "\x03";

class CsobLink : public Prsk05 {
protected:
    std::string exchange() {
        hub.connectTerminal();
        return csob.exchangeFrame(request);
    }

    // Runs one exchange against `step` and returns what the host sent in it; the link is
    // disconnected afterwards.
    std::string sentDuring(const Step& step, std::string& answer) {
        const std::size_t before = terminal.received().size();
        script({step});
        answer = exchange();
        hub.disconnectTerminal();
        EXPECT_TRUE(terminal.waitUntilDone());
        EXPECT_TRUE(terminal.waitUntilClosed());
        return terminal.received().substr(before);
    }
};

TEST(CsobLinkBudget, SilentReadsBeforeTheOperatorIsAsked) {
    EXPECT_EQ(answerWaitReads(120000, 5000), 24);
    EXPECT_EQ(answerWaitReads(3000, 5000), 1);
    EXPECT_EQ(answerWaitReads(300, 100), 3);
    EXPECT_EQ(answerWaitReads(-1, 100), 1);
    EXPECT_EQ(answerWaitReads(120000, 0), 1);
}

TEST_F(CsobLink, ExchangesThatGiveTheAnswer) {
    const struct {
        const char* name;
        Step step;
        std::string hostSends; // every byte the terminal receives
    } cases[] = {
        {"answer by STX", {.answer = answerText}, ENQ + request + ACK},
        {"answer announced by ENQ",
         {.answer = answerText, .announceByEnq = true},
         ENQ + request + ACK + ACK},
        {"ENQ refused twice, asked again",
         {.answer = answerText, .nakEnqs = 2},
         ENQ + ENQ + ENQ + request + ACK},
        {"stray bytes before the frame's ACK are dropped",
         {.answer = answerText, .beforeAck = "ab"},
         ENQ + request + ACK},
        {"wrong LRC, correct repeat",
         {.answer = answerText, .badLrc = 1},
         ENQ + request + NAK + ACK},
        {"wrong LRC over the ENQ path, correct repeat",
         {.answer = answerText, .announceByEnq = true, .badLrc = 1},
         ENQ + request + ACK + NAK + ACK},
        // A NUL byte ends the first wait for STX; the second pass skips the noise.
        {"NUL and noise before the announced STX",
         {.answer = answerText, .announceByEnq = true, .beforeStx = NUL + "z"},
         ENQ + request + ACK + ACK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string answer;
        EXPECT_EQ(sentDuring(c.step, answer), c.hostSends);
        EXPECT_EQ(answer, handedBack);
        EXPECT_TRUE(boxes.shown().empty());
    }
}

TEST_F(CsobLink, ExchangesThatGiveNoAnswer) {
    const struct {
        const char* name;
        Step step;
        std::string hostSends;
        bool waitsOut; // a read runs out on the way
    } cases[] = {
        {"ENQ unanswered", {.answer = answerText, .ignoreEnq = true}, ENQ, true},
        {"frame refused", {.answer = answerText, .nakFrame = true}, ENQ + request, false},
        {"frame unacknowledged", {.answer = answerText, .ignoreFrame = true}, ENQ + request, true},
        {"wrong LRC twice",
         {.answer = answerText, .badLrc = 2, .goodAfterBadLrc = false},
         ENQ + request + NAK + NAK,
         false},
        {"wrong LRC twice over the ENQ path",
         {.answer = answerText, .announceByEnq = true, .badLrc = 2, .goodAfterBadLrc = false},
         ENQ + request + ACK + NAK + NAK,
         false},
        // The missing LRC byte counts as 0, which this answer's XOR is not.
        {"no LRC byte", {.answer = answerText, .omitLrc = true}, ENQ + request + NAK, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shortWaits(c.waitsOut);
        std::string answer = "not run";
        EXPECT_EQ(sentDuring(c.step, answer), c.hostSends);
        EXPECT_EQ(answer, "");
        EXPECT_TRUE(boxes.shown().empty());
    }
}

TEST_F(CsobLink, MissingLrcCountsAsZero) {
    // '0' ^ FS ^ 'T' ^ '{' ^ ETX is 0.
    const std::string xorZero = fs("0|T{");
    shortWaits(); // the wait for the LRC byte runs out
    std::string answer;
    EXPECT_EQ(sentDuring({.answer = xorZero, .omitLrc = true}, answer), ENQ + request + ACK);
    EXPECT_EQ(answer, xorZero + "\x03");
}

TEST_F(CsobLink, StrayFirstByteOfTheAnswer) {
    std::string answer = "not run";
    EXPECT_EQ(sentDuring({.answer = answerText, .beforeAnswer = ACK}, answer), ENQ + request + ACK);
    EXPECT_EQ(answer, "");
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, QString::fromUtf8("Platobný terminál"));
    EXPECT_EQ(boxes.shown()[0].text, "Missing ENQ after sending <Request>");
}

TEST_F(CsobLink, OperatorStopsWaitingAfterTheBudget) {
    shortWaits();
    const std::size_t before = terminal.received().size();
    script({{.answer = answerText, .silent = true}});
    try {
        exchange();
        FAIL() << "no exception";
    } catch (const payException& e) {
        EXPECT_EQ(e.getCode(), PAY_ERR_OPERATOR_ABORT);
        EXPECT_EQ(e.messageAnsi(), "Card waiting ENQ timeout");
    }
    ASSERT_EQ(boxes.shown().size(), 1u);
    const ShownBox& box = boxes.shown()[0];
    EXPECT_EQ(box.caption, QString::fromUtf8("Timeout pri komunikácii s terminálom"));
    EXPECT_EQ(box.text, QString::fromUtf8("- skontroľujte displej platobného terminálu\r\n- zrušte "
                                          "alebo potvrdte platobnú transakciu na termináli\r\n\r\n"
                                          "Obnoviť komunikáciu s terminálom?"));
    EXPECT_EQ(box.flags, 0x40034u);
    EXPECT_TRUE(hub.isConnected(hub.IdTCPClientTerm)) << "the link is left as it is";
    hub.disconnectTerminal();
    ASSERT_TRUE(terminal.waitUntilClosed());
    EXPECT_EQ(terminal.received().substr(before), ENQ + request) << "nothing sent after the box";
}

TEST_F(CsobLink, LinkClosedMidAnswerEndsAsTerminalFailure) {
    script({{.answer = answerText, .closeMidAnswer = true}});
    try {
        exchange();
        FAIL() << "no exception";
    } catch (const payException& e) {
        EXPECT_EQ(e.getCode(), PAY_ERR_NO_TERMINAL);
        EXPECT_FALSE(e.message().isEmpty()) << "the link's own message";
    }
    ASSERT_TRUE(terminal.waitUntilClosed());
    EXPECT_EQ(terminal.received(), ENQ + request) << "no NAK on a closed link";
}

TEST_F(CsobLink, OperatorGoesOnWaiting) {
    shortWaits();
    // Yes lets the held answer go: the next budget, counted from the settings as they are then,
    // finds it.
    AnsweringBox box([this] {
        terminal.release();
        hub.config().cardTimeout = 20 * shortReadMs;
        return IDYES;
    });
    std::string answer;
    EXPECT_EQ(sentDuring({.answer = answerText, .hold = true}, answer), ENQ + request + ACK);
    EXPECT_EQ(answer, handedBack);
    EXPECT_EQ(box.captions.size(), 1u);
}

TEST_F(CsobLink, TerminalThatNeverGrantsTheLineIsNotAskedForever) {
    // Every look at the clock takes a second: the budget of 4 s ends after a few refusals.
    clock.tickStep = 1000;
    std::string answer = "not run";
    const std::string sent = sentDuring({.answer = answerText, .nakEnqs = 1000000}, answer);
    EXPECT_EQ(answer, "");
    EXPECT_GT(sent.size(), 1u);
    EXPECT_EQ(sent, std::string(sent.size(), ENQ[0])) << "only ENQs, no frame";
}

// A terminal that refuses every ENQ is asked again at a human pace: a pause of 100 ms on the hub
// clock after each refusal, for as long as an answer may take ([timeouts] cardTimeout).
TEST_F(CsobLink, ARefusedLineIsAskedForAtAHumanPace) {
    clock.tickStep = 1; // a look at the clock takes a millisecond, a pause its length
    const int cardTimeout = hub.config().cardTimeout;
    std::string answer = "not run";
    const std::string sent = sentDuring({.answer = answerText, .nakEnqs = 1000000}, answer);
    EXPECT_EQ(answer, "");
    EXPECT_EQ(sent, std::string(sent.size(), ENQ[0])) << "only ENQs, no frame";
    const auto enqs = static_cast<int>(sent.size());
    EXPECT_LE(enqs, cardTimeout / 100 + 1);
    EXPECT_GE(enqs, cardTimeout / 100 - 1);
    EXPECT_EQ(clock.sleeps, std::vector<std::int64_t>(static_cast<std::size_t>(enqs - 1), 100))
        << "a pause between two ENQs";
}

} // namespace
} // namespace prsk05test
