// The PRSK05 operations end to end against the fake terminal: frames on the wire, the result
// record, the result file, the decline box and the failures.
#include "terminals/prsk05/Prsk05Fixture.h"

#include "fakes/LoopbackServer.h"
#include "hub/HubFixture.h"
#include "platform/ConvertError.h"
#include "shared/Exceptioncorvane.h"
#include "terminals/FailingWritesLink.h"
#include "terminals/TricklingLink.h"

#include <functional>

namespace prsk05test {
namespace {

const QString declineCaption = QString::fromUtf8("Platba zamietnutá");

const std::string purchaseFrame = wire('S', "1250|V1.00|zKELTI|sVS123|i978|x1|w1");

const std::string approvedAnswer =
    fs("0|I1234|A654321|c1250|C476173******0010=2512|aA0000000031010|BVISA|PY|"
       "TSchv\xc3\xa1len\xc3\xa9|DT9876543|t2025-01-15T10:01:02|sVS123|"
       "uZ\xc3\xa1kazn\xc3\xadk\\n 12.50 EUR\\n|vObchodn\xc3\xadk\\n");

const std::string approvedDocument =
    R"({"accepted":1,"amount":"12.50","card":{"aid":"A0000000031010","appPrefName":"",)"
    R"("expiration":"","number":"476173******0010","type":"VISA"},"close":{"billAmount":"0.00",)"
    R"("billCount":0,"closeDate":"2025.01.15 10:00:00","currency":"","number":"",)"
    R"("prevDate":"2025.01.15 10:00:00"},"errorCode":0,"msg":["","",""],"receiptCustom":[")" +
    ansi("Zákazník") + R"("," 12.50 EUR"],"receiptSeller":[")" + ansi("Obchodník") +
    R"("],"seller":{"city":"","name":"","psc":"","street":""},"termConnected":1,)"
    R"("terminalID":"T9876543","transaction":{"acceptMsg":")" +
    ansi("Transakcia potvrdená") +
    R"(","acceptSts":1,"authCode":"654321","date":"2025.01.15 10:01:02","infoMsg":"",)"
    R"("pinMsg":"With PIN","pinSts":1,"respMsg":")" +
    ansi("Schválené") +
    R"(","seqNumber":"","transId":1234,"transType":1,"varSymbol":"VS123"},"version":"1.0.0"})";

const std::string declinedAnswer =
    fs("1|TZamietnut\xc3\xa9|DT9876543|t2025-01-15T10:01:02|C476173******0010");

const std::string declinedDocument =
    R"({"accepted":0,"amount":"0.00","card":{"aid":"","appPrefName":"","expiration":"",)"
    R"("number":"476173******0010","type":""},"close":{"billAmount":"0.00","billCount":0,)"
    R"("closeDate":"2025.01.15 10:00:00","currency":"","number":"",)"
    R"("prevDate":"2025.01.15 10:00:00"},"errorCode":0,"msg":["","",""],"receiptCustom":[],)"
    R"("receiptSeller":[],"seller":{"city":"","name":"","psc":"","street":""},)"
    R"("termConnected":1,"terminalID":"T9876543","transaction":{"acceptMsg":")" +
    ansi("Transakcia zamietnutá") +
    R"(","acceptSts":0,"authCode":"","date":"2025.01.15 10:01:02","infoMsg":"",)"
    R"("pinMsg":"None","pinSts":4,"respMsg":")" +
    ansi("Zamietnuté") +
    R"(","seqNumber":"","transId":0,"transType":1,"varSymbol":""},"version":"1.0.0"})";

class CsobTransactions : public Prsk05 {
protected:
    bool purchase() { return csob.purchase(12.50, 0, 0, "VS123", 0, ""); }

    // The operation has left the link closed.
    void expectDisconnected() {
        EXPECT_FALSE(hub.isConnected(hub.IdTCPClientTerm));
        EXPECT_TRUE(terminal.waitUntilClosed());
    }
};

TEST_F(CsobTransactions, ApprovedPurchase) {
    script({{.answer = approvedAnswer}});
    EXPECT_TRUE(purchase());
    EXPECT_EQ(terminal.frames(), std::vector<std::string>{purchaseFrame});
    EXPECT_EQ(resultFile(), approvedDocument);
    EXPECT_TRUE(boxes.shown().empty());
    expectDisconnected();
    EXPECT_EQ(csob.lastAnswer, approvedAnswer + "\x03");
    EXPECT_EQ(csob.response.responseCode, '0');
    EXPECT_EQ(hub.result.requestText, fs("S1250|V1.00|zKELTI|sVS123|i978|x1|w1"));
    EXPECT_EQ(hub.lastTransaction.transId, 1234u);
    EXPECT_EQ(hub.config().terminalId, "T9876543");
}

TEST_F(CsobTransactions, DeclinedPurchaseNotRepeated) {
    script({{.answer = declinedAnswer}});
    EXPECT_TRUE(purchase()) << "the outcome is in the result, not in the return value";
    EXPECT_EQ(resultFile(), declinedDocument);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, declineCaption);
    EXPECT_EQ(
        boxes.shown()[0].text,
        QString::fromUtf8("Platba kartou bola zamietnutá (prerušená)\r\nZopakovať platbu kartou?"));
    EXPECT_EQ(boxes.shown()[0].flags, 0x40024u);
    expectDisconnected();
}

TEST_F(CsobTransactions, DeclinedPurchaseRepeatedSendsTheIdenticalFrame) {
    script({{.answer = declinedAnswer}, {.answer = approvedAnswer}});
    bool writtenBeforeTheRepeat = true;
    AnsweringBox box([&] {
        writtenBeforeTheRepeat = resultFileWritten();
        return IDYES;
    });
    EXPECT_TRUE(purchase());
    EXPECT_EQ(terminal.frames(), (std::vector<std::string>{purchaseFrame, purchaseFrame}));
    EXPECT_EQ(terminal.connections(), 1) << "the repeat stays on the link";
    EXPECT_FALSE(writtenBeforeTheRepeat) << "no result file for the declined attempt";
    EXPECT_EQ(resultFile(), approvedDocument);
    EXPECT_EQ(box.captions, std::vector<QString>{declineCaption});
    expectDisconnected();
}

TEST_F(CsobTransactions, OnlyDeclinedAndBrokenOffAnswersOfferARepeat) {
    for (char code : {'2', '3', '5', '8', 'X'}) {
        script({{.answer = std::string(1, code)}});
        EXPECT_TRUE(purchase());
        ASSERT_TRUE(terminal.waitUntilClosed());
    }
    EXPECT_TRUE(boxes.shown().empty());
    script({{.answer = "9"}, {.answer = "1"}});
    EXPECT_TRUE(purchase());
    EXPECT_TRUE(csob.getTransactionData(0)) << "queries offer it too";
    EXPECT_EQ(boxCaptions(), (std::vector<QString>{declineCaption, declineCaption}));
    EXPECT_EQ(hub.result.acceptSts, 0);
}

TEST_F(CsobTransactions, EachOperationSendsItsRequest) {
    const struct {
        const char* name;
        std::function<bool(CsobTerminal&)> run;
        int type;
        std::string frame;
    } cases[] = {
        {"detect", [](CsobTerminal& t) { return t.detect(); }, ttTransactionData,
         wire('D', "|V1.00|zKELTI|M0")},
        {"transaction data", [](CsobTerminal& t) { return t.getTransactionData(3); },
         ttTransactionData, wire('D', "|V1.00|zKELTI|M3")},
        {"transaction count", [](CsobTerminal& t) { return t.getTransactionCount(); },
         ttTransactionCount, wire('N', "|V1.00|zKELTI")},
        {"subtotal printed", [](CsobTerminal& t) { return t.subtotalOrClosure(true, true); },
         ttSubtotal, wire('t', "|V1.00|zKELTI|x1|w1")},
        {"closure not printed", [](CsobTerminal& t) { return t.subtotalOrClosure(false, false); },
         ttClosure, wire('T', "|V1.00|zKELTI|x0|w1")},
        {"refund", [](CsobTerminal& t) { return t.refund(77, 5.0, 1, "txt"); }, ttRefund,
         wire('R', "500|V1.00|zKELTI|Ctxt|i978|x0|w1")},
        {"cancel", [](CsobTerminal& t) { return t.cancel(42, 0, 3.5, "AUTH1"); }, ttCancellation,
         wire('C', "350|V1.00|zKELTI|i978|AAUTH1|I42|x1|w1")},
        {"withdrawal", [](CsobTerminal& t) { return t.withdrawal(20, 5, 0, "REF", "t"); },
         ttWithdrawal, wire('M', "2000|V1.00|zKELTI|Ct|sREF|i978|x1|w1")},
        {"purchase with cash back",
         [](CsobTerminal& t) { return t.purchaseWithCashback(10, 9, 2, "R", 2, 1, "C"); },
         ttPurchaseCashback, wire('B', "1000|V1.00|zKELTI|CC|sR|m100|k200|i978|x1|w1")},
        {"purchase with m amount", [](CsobTerminal& t) { return t.purchase(1, 8, 0, "", 0.5, ""); },
         ttPurchase, wire('S', "100|V1.00|zKELTI|m50|i978|x1|w1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "out.json");
        const std::size_t before = terminal.frames().size();
        script({{.answer = "0"}});
        EXPECT_TRUE(c.run(csob));
        ASSERT_EQ(terminal.frames().size(), before + 1);
        EXPECT_EQ(terminal.frames().back(), c.frame);
        EXPECT_EQ(hub.result.transType, c.type);
        EXPECT_EQ(hub.lastTransaction.lastType, c.type);
        EXPECT_TRUE(resultFileWritten());
        expectDisconnected();
    }
}

TEST_F(CsobTransactions, ReverseLastCancelsWhatTheQueryReported) {
    // The query's answer carries no transaction number: the cancellation goes without I.
    script({{.answer = fs("0|c1999|AAB12")}, {.answer = fs("0|TOK")}});
    EXPECT_TRUE(csob.reverseLast(0));
    EXPECT_EQ(terminal.frames(),
              (std::vector<std::string>{wire('D', "|V1.00|zKELTI|M0"),
                                        wire('C', "1999|V1.00|zKELTI|i978|AAB12|x1|w1")}));
    EXPECT_EQ(hub.result.transType, ttCancellation);
    EXPECT_EQ(hub.result.respMsg, "OK");

    script({{.answer = fs("0|I5|c100|AX")}, {.answer = "0"}});
    EXPECT_TRUE(csob.reverseLast(1));
    EXPECT_EQ(terminal.frames().back(), wire('C', "100|V1.00|zKELTI|i978|AX|I5|x0|w1"));
}

TEST_F(CsobTransactions, NoAnswerRaisesAndLeavesAFreshRecord) {
    hub.result.respMsg = "earlier";
    script({{.answer = "0", .nakFrame = true}});
    try {
        purchase();
        FAIL() << "no exception";
    } catch (const payException& e) {
        EXPECT_EQ(e.getCode(), PAY_ERR_NO_TERMINAL);
        EXPECT_EQ(e.messageAnsi(), "Socket Error:  no terminal RESPONSE");
    }
    EXPECT_EQ(hub.result.transType, ttPurchase);
    EXPECT_EQ(hub.result.acceptSts, 4);
    EXPECT_EQ(hub.result.respMsg, "");
    EXPECT_FALSE(resultFileWritten());
    expectDisconnected();
}

TEST_F(CsobTransactions, OperatorAbortPassesThroughWithoutResultFile) {
    shortWaits();
    script({{.answer = "0", .silent = true}});
    try {
        purchase();
        FAIL() << "no exception";
    } catch (const payException& e) {
        EXPECT_EQ(e.getCode(), PAY_ERR_OPERATOR_ABORT);
    }
    EXPECT_FALSE(resultFileWritten());
    EXPECT_EQ(hub.result.transType, ttPurchase);
    EXPECT_EQ(hub.result.acceptSts, 4);
}

TEST_F(CsobTransactions, LinkBrokenMidAnswerRaisesNoTerminal) {
    script({{.answer = approvedAnswer, .closeMidAnswer = true}});
    try {
        purchase();
        FAIL() << "no exception";
    } catch (const payException& e) {
        EXPECT_EQ(e.getCode(), PAY_ERR_NO_TERMINAL);
    }
    EXPECT_FALSE(resultFileWritten());
}

// A terminal that takes the connection and hangs up has seen no request: a broken link, never a
// result file that reads as a plain decline. Whether the close is found before the first byte or
// by the exchange depends on timing, so several runs meet both ways.
TEST_F(CsobTransactions, ATerminalThatHangsUpOnConnectIsALinkError) {
    terminal.closeOnAccept(true);
    // The debug log's record of the connect gives the close time to arrive before the link is
    // checked, as it does in a running program.
    hub.config().debug = true;
    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE(run);
        expectHangUpIsALinkError([&] { purchase(); });
        EXPECT_FALSE(resultFileWritten());
        EXPECT_EQ(hub.result.transType, ttPurchase);
        EXPECT_EQ(hub.result.acceptSts, 4) << "a fresh record";
    }
    // The detection before a request finds no terminal either.
    EXPECT_FALSE(hub.detectTerminal());
    EXPECT_FALSE(resultFileWritten());
    EXPECT_TRUE(terminal.frames().empty());
}

TEST_F(CsobTransactions, AnswerNumberThatIsNoNumberPropagates) {
    const std::string answer = fs("0|AOK1|c12,5x");
    script({{.answer = answer}});
    ASSERT_FALSE(hub.config().debug);
    EXPECT_THROW(purchase(), EConvertError);
    EXPECT_FALSE(resultFileWritten());
    EXPECT_EQ(hub.result.authCode, "OK1") << "what the parser wrote before the bad field";
    EXPECT_TRUE(hub.isConnected(hub.IdTCPClientTerm)) << "left as the failure found it";

    // Traceable with the debug switch off: the error record holds the reason and the answer.
    const std::string log = debugLog();
    const std::size_t record = log.find("[ERROR] ");
    ASSERT_NE(record, std::string::npos) << log;
    const std::string text = log.substr(record);
    EXPECT_NE(text.find("'12,5x'"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n" + answer + "\x03"), std::string::npos) << text;
    EXPECT_EQ(log.find("[RECV] "), std::string::npos) << "the debug records stay off";
}

TEST_F(CsobTransactions, AnswerEndsAtANulByte) {
    script({{.answer = fs("0|TOK") + std::string(1, '\0') + fs("|Igarbage")}});
    EXPECT_TRUE(purchase());
    EXPECT_EQ(csob.lastAnswer, fs("0|TOK"));
    EXPECT_EQ(hub.result.respMsg, "OK");
}

TEST_F(CsobTransactions, TerminalThatCannotBeReachedRaisesConnectError) {
    const ClosedPort closed;
    hub.configureTerminalLink("127.0.0.1", closed.port(), 500, 100, 500);
    try {
        purchase();
        FAIL() << "no exception";
    } catch (const payException& e) {
        EXPECT_EQ(e.getCode(), PAY_ERR_CONNECT_TIMEOUT);
    }
    EXPECT_FALSE(resultFileWritten());
    EXPECT_EQ(hub.result.transType, ttPurchase);
}

TEST_F(CsobTransactions, WithoutTerminalTypeNothingIsSentButTheResultIsWritten) {
    hub.config().type = 0;
    EXPECT_TRUE(purchase());
    EXPECT_EQ(resultFile(), R"({"version": "1.0.0"})");
    EXPECT_EQ(terminal.connections(), 0);
}

TEST_F(CsobTransactions, ThroughTheHubsFacade) {
    script({{.answer = fs("0|DT555|t2025-01-15T09:59:00|I17")}, {.answer = approvedAnswer}});
    EXPECT_TRUE(hub.detectTerminal());
    EXPECT_EQ(terminal.frames().back(), wire('D', "|V1.00|zKELTI|M0"));
    const std::string detection = resultFile();
    EXPECT_NE(detection.find(R"("terminalID":"T555")"), std::string::npos) << detection;
    EXPECT_NE(detection.find(R"("transId":17,"transType":32)"), std::string::npos) << detection;
    ASSERT_TRUE(terminal.waitUntilClosed());

    EXPECT_TRUE(hub.purchase(12.50, 0, 0, "VS123", 0, 0, ""));
    EXPECT_EQ(terminal.frames().back(), purchaseFrame);
    EXPECT_EQ(resultFile(), approvedDocument);
}

TEST_F(CsobTransactions, StatusMessageTypeRunsClassH) {
    script({{.answer = "0"}});
    EXPECT_TRUE(csob.doTransaction(ttClassH, 0, 0, 0, 0, "", "", 0, 0, ""));
    EXPECT_EQ(terminal.frames(), std::vector<std::string>{wire('H', "|V1.00|zKELTI|w0|x1")});
    EXPECT_EQ(csob.request.messageClass, 'H');
    EXPECT_EQ(hub.result.transType, ttClassH);
    EXPECT_FALSE(resultFileWritten());
    expectDisconnected();
}

} // namespace
} // namespace prsk05test

namespace prsk05test {
namespace {

// The terminal hung up after the operator stopped waiting (-2031, which leaves the link open):
// the next purchase reconnects instead of failing on the dead connection.
TEST_F(CsobTransactions, ATerminalThatHungUpIsReconnected) {
    shortWaits();
    script({{.hold = true, .hangUpOnRelease = true}, {.answer = approvedAnswer}});
    AnsweringBox box([&] {
        terminal.release();
        EXPECT_TRUE(terminal.waitUntilClosed());
        return IDNO;
    });
    try {
        purchase();
        ADD_FAILURE() << "no payException";
    } catch (const payException& error) {
        EXPECT_EQ(error.getCode(), PAY_ERR_OPERATOR_ABORT);
    }
    EXPECT_TRUE(purchase());
    EXPECT_EQ(terminal.connections(), 2);
    EXPECT_EQ(hub.result.acceptSts, 1);
}

} // namespace
} // namespace prsk05test

namespace prsk05test {
namespace {

// An exchange that failed leaves a connection in a state nobody knows (a terminal stuck in the
// transaction answers nothing more on it): it is closed, and the next request, its detection
// first, connects afresh.
TEST_F(CsobTransactions, AfterAStalledPurchaseTheNextRequestConnectsAfresh) {
    shortWaits();
    script({{.answer = approvedAnswer, .stall = true},
            {.answer = fs("0|DT555|t2025-01-15T09:59:00|I17")},
            {.answer = approvedAnswer}});
    expectPayError([&] { purchase(); }, PAY_ERR_OPERATOR_ABORT, "Card waiting ENQ timeout");
    EXPECT_TRUE(hub.answerOutstanding);
    EXPECT_FALSE(hub.isConnected(hub.IdTCPClientTerm));
    ASSERT_TRUE(terminal.waitUntilClosed());

    EXPECT_TRUE(hub.detectTerminal());
    EXPECT_TRUE(purchase());
    EXPECT_EQ(hub.result.acceptSts, 1);
    EXPECT_EQ(terminal.connections(), 3) << "the stalled one, then the detection and the purchase";
    EXPECT_TRUE(terminal.waitUntilDone());
}

// Once the terminal took the frame, a write that fails leaves the payment's outcome unknown: a
// broken link (-2004), with the request marked taken. Before that, the write's own -2002.
TEST_F(CsobTransactions, AFailedWriteAfterTheAcknowledgementIsABrokenLink) {
    bool frameSent = false;
    bool frameFails = false;
    FailingWritesLink link(hub, [&](std::string_view bytes) {
        if (bytes.size() > 1) {
            frameSent = true;
            return frameFails;
        }
        return frameSent;
    });

    // The ACK of the terminal's announcement fails.
    script({{.answer = approvedAnswer, .announceByEnq = true}});
    expectPayError([&] { purchase(); }, PAY_ERR_NO_TERMINAL, "Connection closed by the peer.");
    EXPECT_TRUE(hub.answerOutstanding);
    EXPECT_FALSE(resultFileWritten());
    ASSERT_TRUE(terminal.waitUntilClosed());

    // The frame itself fails: the terminal has taken nothing (of this request: the request
    // pipeline clears the mark before each request's operation).
    hub.answerOutstanding = false;
    frameSent = false;
    frameFails = true;
    script({{.answer = approvedAnswer}});
    expectPayError([&] { purchase(); }, PAY_ERR_TCP_WRITE, "Connection closed by the peer.");
    EXPECT_FALSE(hub.answerOutstanding);
    EXPECT_FALSE(resultFileWritten());
}

} // namespace
} // namespace prsk05test

namespace prsk05test {
namespace {

// A terminal that sends its answer instead of acknowledging the frame has taken the request:
// the answer is read; when it does not come whole, the outcome is unknown (-2004, the request
// marked taken), never a silent failure. A NAK still refuses the request.
TEST_F(CsobTransactions, AnAnswerInsteadOfTheAcknowledgementTakesTheRequest) {
    shortWaits();
    const struct {
        const char* name;
        Step step;
        bool answered;
    } cases[] = {
        {"the answer frame", {.answer = approvedAnswer, .noAck = true}, true},
        {"the announced answer",
         {.answer = approvedAnswer, .announceByEnq = true, .noAck = true},
         true},
        {"an answer cut off",
         {.answer = approvedAnswer, .noAck = true, .closeMidAnswer = true},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "out.json");
        hub.answerOutstanding = false;
        script({c.step});
        if (c.answered) {
            EXPECT_TRUE(purchase());
            EXPECT_EQ(hub.result.acceptSts, 1);
            EXPECT_EQ(resultFile(), approvedDocument);
            EXPECT_FALSE(hub.answerOutstanding);
        } else {
            try {
                purchase();
                ADD_FAILURE() << "no exception";
            } catch (const payException& error) {
                EXPECT_EQ(error.getCode(), PAY_ERR_NO_TERMINAL);
            }
            EXPECT_TRUE(hub.answerOutstanding);
            EXPECT_FALSE(resultFileWritten());
        }
        ASSERT_TRUE(terminal.waitUntilDone());
        ASSERT_TRUE(terminal.waitUntilClosed());
    }
}

} // namespace
} // namespace prsk05test

namespace prsk05test {
namespace {

// The terminal's answers arrive at their own pace after it acknowledged the purchase (the read
// timeout 1 s). An answer that has begun has a time of its own to arrive, counted from its first
// byte: cardTimeout, never less than 10 s.
class CsobSlowAnswer : public CsobTransactions {
protected:
    CsobSlowAnswer() { hub.configureTerminalLink("127.0.0.1", terminal.port(), 2000, 1000, 500); }
    // The trickle starts once the host read the frame's acknowledgement.
    static TricklingLink::Start afterAcknowledgement() {
        return {[](std::string_view bytes) { return bytes.size() > 1; }, 0x06};
    }
    // An answer text as the terminal sends it: STX, the text, ETX and the XOR of all after STX.
    static std::string framed(const std::string& text) {
        std::string frame = "\x02" + text + "\x03";
        char sum = 0;
        for (std::size_t i = 1; i < frame.size(); ++i) {
            sum = static_cast<char>(sum ^ frame[i]);
        }
        return frame + sum;
    }
};

// An approval that began within cardTimeout (3 s) and ends after it is the answer: the customer
// has paid, and the register learns so.
TEST_F(CsobSlowAnswer, AnAnswerThatBeganInTimeIsTakenWhenItEndsAfterCardTimeout) {
    const struct {
        const char* name;
        std::int64_t firstMs;  // the STX after the acknowledgement
        std::int64_t spreadMs; // from the STX to the LRC byte
    } cases[] = {
        {"byte by byte, 6 s in all", 50, 6000},
        {"from 2.4 s to 3.4 s", 2400, 1000},
    };
    hub.config().cardTimeout = 3000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "out.json");
        TricklingLink link(hub, clock, afterAcknowledgement(),
                           {framed(approvedAnswer), c.firstMs, c.spreadMs});
        script({{.answer = approvedAnswer, .stall = true}});
        const std::int64_t start = clock.tickMs();
        EXPECT_TRUE(purchase());
        EXPECT_GE(clock.tickMs() - start, c.firstMs + c.spreadMs);
        EXPECT_EQ(link.writtenWhileTrickling, "\x06") << "the answer acknowledged, no NAK";
        EXPECT_EQ(resultFile(), approvedDocument);
        EXPECT_FALSE(hub.answerOutstanding);
        EXPECT_TRUE(boxes.shown().empty());
        ASSERT_TRUE(terminal.waitUntilClosed());
    }
}

// A terminal that sends its answer a byte every 0.8 s, never finishing it: once the answer's time
// has passed since its STX the answer is incomplete, and the outcome unknown.
TEST_F(CsobSlowAnswer, AnAnswerThatNeverEndsIsGivenUpAtItsBound) {
    constexpr int gapMs = 800;
    const struct {
        int cardMs;
        std::int64_t boundMs;
    } cases[] = {{3000, 10000}, {12000, 12000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cardMs);
        hub.config().cardTimeout = c.cardMs;
        hub.answerOutstanding = false;
        TricklingLink link(hub, clock, afterAcknowledgement(), gapMs);
        script({{.answer = approvedAnswer, .stall = true}});
        const std::int64_t start = clock.tickMs();
        expectPayError([&] { purchase(); }, PAY_ERR_NO_TERMINAL,
                       "Socket Error:  no terminal RESPONSE");
        // The STX came one gap after the acknowledgement; the byte that met the bound ends it.
        const std::int64_t sinceStx = clock.tickMs() - start - gapMs;
        EXPECT_GE(sinceStx, c.boundMs);
        EXPECT_LE(sinceStx, c.boundMs + gapMs);
        EXPECT_TRUE(hub.answerOutstanding);
        EXPECT_FALSE(resultFileWritten());
        ASSERT_TRUE(terminal.waitUntilClosed());
    }
}

// A frame refused for its wrong LRC and repeated after a pause of the terminal's own: the repeat
// has the answer's time from its own STX, not from our NAK. The read timeout (5 s) lets the
// terminal pause 4.5 s before the repeat; the repeat then takes 7 s, which ends 11.5 s after the
// NAK and 7 s after its STX.
class CsobRepeatedAnswer : public CsobSlowAnswer {
protected:
    CsobRepeatedAnswer() {
        hub.configureTerminalLink("127.0.0.1", terminal.port(), 2000, 5000, 500);
        hub.config().cardTimeout = 3000; // the answer's time: 10 s
    }
    // The frame with its LRC byte changed.
    static std::string spoiled(const std::string& frame) {
        std::string bad = frame;
        bad.back() = static_cast<char>(bad.back() ^ 0x5A);
        return bad;
    }
    // The refused frame arrives 50 ms to 550 ms after the acknowledgement; our NAK follows its
    // LRC byte at once.
    static constexpr std::int64_t nakMs = 550;
    static constexpr std::int64_t repeatMs = nakMs + 4500; // the repeat's STX
};

TEST_F(CsobRepeatedAnswer, TheRepeatHasItsOwnTimeFromItsStx) {
    const struct {
        const char* name;
        std::string first;   // before the refused frame
        std::string written; // what the host sends while the terminal answers
    } cases[] = {
        {"the answer begun with STX", "", "\x15\x06"},
        {"the answer announced with ENQ", "\x05", "\x06\x15\x06"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "out.json");
        const std::string frame = framed(approvedAnswer);
        TricklingLink link(hub, clock, afterAcknowledgement(),
                           {{c.first + spoiled(frame), 50, nakMs - 50}, {frame, repeatMs, 7000}});
        script({{.answer = approvedAnswer, .stall = true}});
        const std::int64_t start = clock.tickMs();
        EXPECT_TRUE(purchase());
        EXPECT_GE(clock.tickMs() - start, repeatMs + 7000);
        EXPECT_EQ(link.writtenWhileTrickling, c.written) << "the repeat acknowledged";
        EXPECT_EQ(resultFile(), approvedDocument);
        EXPECT_FALSE(hub.answerOutstanding);
        EXPECT_TRUE(boxes.shown().empty());
        ASSERT_TRUE(terminal.waitUntilClosed());
    }
}

// A repeat that never ends is given up once its own time has passed since its STX; bytes that
// never bring the repeat's STX end the wait within the time from the NAK. The outcome is unknown.
TEST_F(CsobRepeatedAnswer, ARepeatThatNeverEndsIsGivenUp) {
    constexpr std::int64_t gapMs = 800;
    const struct {
        const char* name;
        std::string bytes;    // after the NAK, a byte every 0.8 s
        std::int64_t startMs; // the first of them
        std::int64_t fromMs;  // the bound counts from here
        std::int64_t leastMs; // the earliest end, from `fromMs`
        std::string written;  // what the host sends while the terminal answers
    } cases[] = {
        {"a repeat without ETX", "\x02" + std::string(199, 'x'), repeatMs, repeatMs, 10000,
         "\x15\x15"},
        {"bytes without STX", std::string(200, 'x'), nakMs + gapMs, nakMs, 0, "\x15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hub.answerOutstanding = false;
        TricklingLink link(
            hub, clock, afterAcknowledgement(),
            {{spoiled(framed(approvedAnswer)), 50, nakMs - 50}, {c.bytes, c.startMs, 199 * gapMs}});
        script({{.answer = approvedAnswer, .stall = true}});
        const std::int64_t start = clock.tickMs();
        expectPayError([&] { purchase(); }, PAY_ERR_NO_TERMINAL,
                       "Socket Error:  no terminal RESPONSE");
        // The answer's time is 10 s; the byte that met the bound ends it.
        const std::int64_t ended = clock.tickMs() - start - c.fromMs;
        EXPECT_GE(ended, c.leastMs);
        EXPECT_LE(ended, 10000 + gapMs);
        EXPECT_EQ(link.writtenWhileTrickling, c.written) << "nothing acknowledged";
        EXPECT_TRUE(hub.answerOutstanding);
        EXPECT_FALSE(resultFileWritten());
        ASSERT_TRUE(terminal.waitUntilClosed());
    }
}

} // namespace
} // namespace prsk05test
