// ECR2 runs end to end against the fake terminal: the facade's operations, the decline retry,
// the recovery of a lost answer, subtotal and closure, the turnover report.
#include "terminals/ecr2/Ecr2Fixture.h"

#include "fakes/LoopbackServer.h"
#include "hub/HubFixture.h"
#include "terminals/FailingWritesLink.h"
#include "terminals/TricklingLink.h"

#include <sys/stat.h>

namespace ecr2test {
namespace {

const std::string purchaseText = "TRANS\\1\\12.50\\0.00\\123\\v116r02\\0.00\\4";

class Ecr2Run : public Ecr2 {
protected:
    void purchase(double amount = 12.5) { hub.purchase(amount, 0, 4, "123", 0, 0, ""); }
    // A payment of 3.00 before the test's own: the transaction the terminal reports until a new
    // one is booked. Its result file is removed.
    void earlierPayment() {
        purchase(3);
        ASSERT_TRUE(terminal.waitUntilClosed());
        std::filesystem::remove(dir / "out.json");
    }
    // The approval of 12.50 reached the register without asking the operator, and the terminal's
    // connection was closed after it.
    void expectApprovalOf1250Taken() {
        EXPECT_EQ(hub.result.acceptSts, 1);
        EXPECT_DOUBLE_EQ(hub.result.amount, 12.5);
        EXPECT_TRUE(resultFileWritten());
        EXPECT_TRUE(boxes.shown().empty());
        ASSERT_TRUE(terminal.waitUntilClosed());
    }
    std::size_t count(const std::string& what) const { return occurrences(debugLog(), what); }
    static std::size_t occurrences(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            ++n;
        }
        return n;
    }
};

TEST_F(Ecr2Run, AnApprovedPurchaseThroughTheFacade) {
    hub.config().debug = true;
    purchase();
    EXPECT_EQ(terminal.frames(), std::vector<std::string>{wire(purchaseText)});
    EXPECT_EQ(hub.result.acceptSts, 1);
    EXPECT_EQ(hub.result.transType, ttPurchase);
    ASSERT_TRUE(resultFileWritten());
    EXPECT_NE(resultFile().find("\"acceptSts\":1"), std::string::npos) << resultFile();
    EXPECT_NE(debugLog().find("TERM Disconnected"), std::string::npos);
    EXPECT_FALSE(hub.isConnected(hub.IdTCPClientTerm));
    EXPECT_TRUE(terminal.waitUntilClosed());

    // The transaction's identity is kept beside the program, owner-only, and read at start.
    struct stat info {};
    ASSERT_EQ(::stat((dir / GpTerminal::identityFileName).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_TRUE(gp.knownIdentity().has_value());
    EXPECT_EQ(gp.knownIdentity()->dateText, hub.result.dateText);
    const GpTerminal restarted(hub);
    EXPECT_EQ(restarted.knownIdentity(), gp.knownIdentity());
}

TEST_F(Ecr2Run, TheRememberedIdentityIsNeverReadOrWrittenThroughALink) {
    // A file elsewhere holding an identity ("20241214" / "12" in hexadecimal digits), linked
    // where the driver keeps its own.
    TempDir elsewhere;
    const std::string foreign = "[last]\r\ndateText=3230323431323134\r\nseqNumber=3132\r\n";
    writeFileBytes(elsewhere / "other.ini", foreign);
    std::filesystem::create_symlink(elsewhere / "other.ini", dir / GpTerminal::identityFileName);

    const GpTerminal restarted(hub);
    EXPECT_FALSE(restarted.knownIdentity().has_value()) << "read through the link";
    purchase();
    EXPECT_EQ(hub.result.acceptSts, 1);
    EXPECT_EQ(readFileBytes(elsewhere / "other.ini"), foreign) << "written through the link";
    EXPECT_TRUE(std::filesystem::is_symlink(dir / GpTerminal::identityFileName));
}

TEST_F(Ecr2Run, ADeclinedPaymentIsRepeatedWithTheSameFrame) {
    script({{.approve = false}, {}});
    boxes.queue(IDYES);
    purchase();
    const std::vector<std::string> frames = terminal.frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_EQ(hub.result.acceptSts, 1);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, QStringLiteral("Platba zamietnutá"));
    EXPECT_EQ(
        boxes.shown()[0].text,
        QStringLiteral("Platba kartou bola zamietnutá (prerušená)\r\nZopakovať platbu kartou?"));
    EXPECT_EQ(boxes.shown()[0].flags, 0x40024u);

    // Declined again and not repeated: the result file tells the register.
    script({{.approve = false}});
    std::filesystem::remove(dir / "out.json");
    purchase();
    EXPECT_EQ(hub.result.acceptSts, 0);
    EXPECT_NE(resultFile().find("\"acceptSts\":0"), std::string::npos);
}

TEST_F(Ecr2Run, NoAnswerAndNoTerminal) {
    shortWaits();
    script({{.nakFrame = true}});
    expectPayError([&] { purchase(); }, PAY_ERR_NO_TERMINAL, "Socket Error:  no terminal RESPONSE");
    EXPECT_FALSE(resultFileWritten());

    ClosedPort closed;
    hub.configureTerminalLink("127.0.0.1", closed.port(), 2000, shortReadMs, 500);
    expectPayError([&] { purchase(); }, PAY_ERR_CONNECT_TIMEOUT, "Connecting timeout.");
    EXPECT_FALSE(resultFileWritten());
}

// A terminal that takes the connection and hangs up has seen no request: a broken link, never a
// result file that reads as a plain decline. Whether the close is found before the first byte or
// by the exchange depends on timing, so several runs meet both ways.
TEST_F(Ecr2Run, ATerminalThatHangsUpOnConnectIsALinkError) {
    terminal.closeOnAccept(true);
    // The debug log's record of the connect gives the close time to arrive before the link is
    // checked, as it does in a running program.
    hub.config().debug = true;
    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE(run);
        expectHangUpIsALinkError([&] { purchase(); });
        EXPECT_FALSE(resultFileWritten());
        EXPECT_NE(hub.result.acceptSts, 1);
    }
    EXPECT_FALSE(hub.detectTerminal());
    EXPECT_TRUE(terminal.frames().empty());
    EXPECT_EQ(terminal.queries(), 0);
}

// The terminal took the purchase and booked it, but its answer never came whole: the link broke
// before (or while) it came, or it stalled, came cut off or could not be checked on a connection
// that stayed up. The run asks for the last transaction and takes the payment from there, with
// one query and without a second purchase frame.
TEST_F(Ecr2Run, AnAnswerLostWithTheLinkIsTakenFromTheLastTransaction) {
    const struct {
        const char* name;
        Step step;
    } cases[] = {
        {"closed before the answer", Step{.hangUpAfterAck = true}},
        {"closed mid-answer", Step{.closeMidAnswer = true}},
        {"half the answer, then silence on an open connection", Step{.stallMidAnswer = true}},
        {"the announcement, then silence", Step{.stallAfterAnnouncement = true}},
        {"a wrong check byte until the attempts end", Step{.badChecksum = 3}},
        {"an answer without the marker", Step{.noMarker = true}},
        // Checked, but its terminal ID is missing: nothing in it can be read, and it must not
        // be offered as a decline to repeat.
        {"an answer whose fields cannot be read", Step{.emptyTerminalId = true}},
    };
    double amount = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shortWaits(false);
        earlierPayment();
        const std::size_t framesBefore = terminal.frames().size();
        const int queriesBefore = terminal.queries();
        script({c.step});
        amount += 1;
        shortWaits(); // a stall ends with a read timeout
        purchase(amount);
        const std::vector<std::string> texts = requestTexts();
        ASSERT_EQ(texts.size(), framesBefore + 2) << "the purchase and one query";
        EXPECT_EQ(texts[framesBefore].rfind("TRANS\\1\\", 0), 0u) << texts[framesBefore];
        EXPECT_EQ(terminal.queries(), queriesBefore + 1);
        EXPECT_EQ(hub.result.acceptSts, 1);
        EXPECT_DOUBLE_EQ(hub.result.amount, amount);
        EXPECT_EQ(hub.result.seqNumber, terminal.lastTransaction()->seqNumber);
        ASSERT_TRUE(resultFileWritten());
        EXPECT_NE(resultFile().find("\"acceptSts\":1"), std::string::npos) << resultFile();
        EXPECT_TRUE(boxes.shown().empty()) << "nobody was asked";
        EXPECT_FALSE(hub.isConnected(hub.IdTCPClientTerm));
    }
}

// A recovery query whose terminal sends another byte instead of the announcement asks nobody
// anything: that query ends without an answer and the next one takes the payment.
TEST_F(Ecr2Run, AStrayByteInARecoveryQueryAsksNobody) {
    shortWaits(false);
    earlierPayment();
    const int queriesBefore = terminal.queries();
    script({{.hangUpAfterAck = true}, {.strayInsteadOfEnq = 0x15}, {}});
    shortWaits();
    purchase();
    EXPECT_EQ(terminal.queries(), queriesBefore + 2);
    EXPECT_TRUE(boxes.shown().empty()) << "the operator was asked";
    EXPECT_EQ(hub.result.acceptSts, 1);
    EXPECT_DOUBLE_EQ(hub.result.amount, 12.5);
    EXPECT_TRUE(resultFileWritten());
}

// The link broke after the terminal took the request, and the query finds nothing new: the
// earlier transaction is never taken. Whether the operator stops the verification or a query
// fails, the payment's outcome is unknown: the request ends as a broken link.
TEST_F(Ecr2Run, AnAnswerLostWithTheLinkIsNeverAnOlderTransaction) {
    purchase();
    ASSERT_TRUE(terminal.waitUntilClosed());
    std::filesystem::remove(dir / "out.json");
    shortWaits();
    script({{.records = false, .hangUpAfterAck = true}});
    AnsweringBox box([&] { return IDNO; });
    expectPayError([&] { purchase(); }, PAY_ERR_NO_TERMINAL, "Chyba overenia poslednej transakcie");
    EXPECT_TRUE(hub.answerOutstanding);
    EXPECT_EQ(terminal.queries(), 31);
    EXPECT_FALSE(resultFileWritten());

    // The terminal hangs up on the query too.
    script({{.records = false, .hangUpAfterAck = true}, {.hangUpAfterAck = true}});
    expectPayError([&] { purchase(); }, PAY_ERR_NO_TERMINAL, "Connection closed by the peer.");
    EXPECT_EQ(terminal.queries(), 32);
    EXPECT_FALSE(resultFileWritten());
}

// The operator stopped waiting, but the terminal did book the payment: the run takes it from
// the terminal's last transaction, which is a new one of the requested amount.
TEST_F(Ecr2Run, ALostAnswerIsTakenFromTheLastTransaction) {
    earlierPayment();
    shortWaits();
    script({{.noAnnouncement = true}});
    purchase();
    EXPECT_EQ(terminal.queries(), 1);
    EXPECT_EQ(hub.result.acceptSts, 1);
    EXPECT_DOUBLE_EQ(hub.result.amount, 12.5);
    EXPECT_EQ(hub.result.seqNumber, terminal.lastTransaction()->seqNumber);
    EXPECT_TRUE(resultFileWritten());
    // The query's answer was acknowledged by the link, then once more by the recovery.
    const std::string received = terminal.received();
    EXPECT_EQ(received.substr(received.size() - 2), "\x06\x06");
    EXPECT_EQ(boxes.shown().at(0).caption, QStringLiteral("Timeout pri komunikácii s terminálom"));
}

// The operator stopped waiting for the payment's answer. A recovery query that the terminal
// acknowledges and never announces ends with the query's own time, without asking the operator
// again: the next query finds the payment.
TEST_F(Ecr2Run, ASilentRecoveryQueryAsksNothing) {
    earlierPayment();
    shortWaits();
    script({{.stallAfterAck = true}, {.noAnnouncement = true}});
    purchase();
    EXPECT_EQ(terminal.queries(), 2);
    EXPECT_EQ(hub.result.acceptSts, 1);
    EXPECT_DOUBLE_EQ(hub.result.amount, 12.5);
    ASSERT_EQ(boxes.shown().size(), 1u) << "asked again during the recovery";
    EXPECT_EQ(boxes.shown()[0].caption, QStringLiteral("Timeout pri komunikácii s terminálom"))
        << "the payment's own wait, which the operator ended";
}

// A payment that never took place leaves yesterday's transaction as the terminal's last one:
// it must not be booked as this payment.
TEST_F(Ecr2Run, AStaleLastTransactionIsNeverTaken) {
    purchase(); // the same amount, so only the identity tells the two apart
    ASSERT_TRUE(terminal.waitUntilClosed());
    std::filesystem::remove(dir / "out.json");
    shortWaits();
    script({{.records = false, .noAnnouncement = true}});
    int verifications = 0;
    AnsweringBox box([&] {
        // The timeout question: No. The verification dialog: Yes once, then No.
        if (box.captions.back() == QStringLiteral("Timeout pri komunikácii s terminálom")) {
            return IDNO;
        }
        return ++verifications == 1 ? IDYES : IDNO;
    });
    expectPayError([&] { purchase(); }, PAY_ERR_OPERATOR_ABORT,
                   "Chyba overenia poslednej transakcie");
    EXPECT_EQ(verifications, 2);
    EXPECT_EQ(terminal.queries(), 62) << "two cycles of 31 queries";
    EXPECT_EQ(clock.sleeps, std::vector<std::int64_t>(62, 500));
    EXPECT_EQ(box.captions.back(),
              QStringLiteral("Chyba overenia poslednej transakcie s platobným terminálom."));
    EXPECT_FALSE(resultFileWritten());
    EXPECT_EQ(count("(same transaction as before the request)"), 62u);
}

// With no transaction known (a new installation) only the amount can tell.
TEST_F(Ecr2Run, WithoutAKnownTransactionTheAmountDecides) {
    ASSERT_FALSE(gp.knownIdentity().has_value());
    hub.config().debug = true;
    terminal.setLastTransaction({1, "9.99", "000050", "20250114180000", true});
    shortWaits();
    script({{.records = false, .noAnnouncement = true}});
    expectPayError([&] { purchase(); }, PAY_ERR_OPERATOR_ABORT,
                   "Chyba overenia poslednej transakcie");
    EXPECT_EQ(count("(amount): expected 12.50, found 9.99"), 31u);
    EXPECT_NE(debugLog().find("no transaction of this terminal known"), std::string::npos);
}

// The terminal hung up while the operator was being asked: the recovery's query reconnects.
TEST_F(Ecr2Run, ATerminalThatHungUpIsReconnected) {
    shortWaits();
    script({{.hold = true, .hangUpOnRelease = true}});
    AnsweringBox box([&] {
        terminal.release();
        EXPECT_TRUE(terminal.waitUntilClosed());
        return IDNO;
    });
    purchase();
    EXPECT_EQ(terminal.connections(), 2);
    EXPECT_EQ(hub.result.acceptSts, 1) << "the booked payment, from the query";
    EXPECT_TRUE(resultFileWritten());
}

TEST_F(Ecr2Run, SubtotalAndClosure) {
    // The closure asks first; No sends nothing.
    EXPECT_FALSE(hub.subtotalOrClosure(false, true));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, QStringLiteral("Platobný terminál"));
    EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("Vytlačiť uzávierku terminálu?\r\n"));
    EXPECT_EQ(boxes.shown()[0].flags, 0x40124u) << "No is the default";
    EXPECT_EQ(terminal.connections(), 0);

    boxes.queue(IDYES);
    EXPECT_TRUE(hub.subtotalOrClosure(false, true));
    EXPECT_TRUE(hub.subtotalOrClosure(true, false));
    EXPECT_EQ(requestTexts(),
              (std::vector<std::string>{"TRANS\\9\\v116r02\\4", "TRANS\\0\\v116r02\\5"}));
    EXPECT_EQ(boxes.shown().size(), 2u) << "a subtotal asks nothing";
    EXPECT_EQ(hub.result.close.number, "0042");

    // A failure is shown, never raised.
    ClosedPort closed;
    hub.configureTerminalLink("127.0.0.1", closed.port(), 2000, shortReadMs, 500);
    EXPECT_FALSE(hub.subtotalOrClosure(true, false));
    EXPECT_EQ(boxes.shown().back().text, QStringLiteral("Connecting timeout."));
    EXPECT_EQ(boxes.shown().back().flags, 0x40030u);
}

TEST_F(Ecr2Run, TheTurnoverReport) {
    // The terminal's merchant receipt, when it sent one.
    EXPECT_EQ(hub.totalsReport(true), "OBCHODNIK\r\nSUMA 0.00 EUR");

    // Without one: the lines of the closure block.
    FakeEcr2Terminal::Transaction t;
    t.type = ttSubtotal;
    std::string answer = terminal.answerFor(t);
    answer = answer.substr(0, answer.find("\\ZAKAZNIK")) + "\\\\;;";
    script({{.answer = answer}});
    EXPECT_EQ(hub.totalsReport(true), "----  Closure Number 0042  --------------\r\n\n"
                                      "From:\t\t15.01.2025 10:00:00\r\n"
                                      "To:\t\t15.01.2025 10:00:00\r\n"
                                      "Amount:\t\t123.45\r\n"
                                      "Count:\t\t5\r\n");

    // No terminal: the warning, then nothing.
    ClosedPort closed;
    hub.configureTerminalLink("127.0.0.1", closed.port(), 2000, shortReadMs, 500);
    hub.result.receiptSeller.clear();
    EXPECT_EQ(hub.totalsReport(true), "");
    EXPECT_EQ(boxes.shown().back().caption, QStringLiteral("Platobný terminál"));
}

// Empty receipt fields at the end of an answer leave only the frame's ETX after the last
// backslash: that is no receipt. The report shows the closure lines, and the slip of the last
// transaction is asked from the terminal.
TEST_F(Ecr2Run, EmptyReceiptFieldsAreNoReceipt) {
    const std::string subtotal = "RESPV\\Obchod s.r.o.\\Hlavna 1\\Bratislava\\81101\\14012025\\"
                                 "080000\\0077\\" +
                                 terminalId +
                                 "\\1\\OK\\0\\0.00\\3\\37.50\\EUR\\15012025\\100000\\"
                                 "MEDZISUCET\\\\";
    script({{.answer = subtotal}});
    EXPECT_EQ(hub.totalsReport(true), "----  Closure Number 0077  --------------\r\n\n"
                                      "From:\t\t15.01.2025 10:00:00\r\n"
                                      "To:\t\t15.01.2025 10:00:00\r\n"
                                      "Amount:\t\t37.5\r\n"
                                      "Count:\t\t3\r\n");
    EXPECT_EQ(hub.result.receiptSeller, "");
    EXPECT_EQ(hub.result.receiptCustomer, "");
    ASSERT_TRUE(terminal.waitUntilClosed());

    FakeEcr2Terminal::Transaction last;
    last.type = ttSubtotal;
    terminal.setLastTransaction(last);
    const std::string slip = hub.lastTransactionSlip(true);
    EXPECT_EQ(terminal.queries(), 1);
    EXPECT_NE(slip.find("OBCHODNIK"), std::string::npos) << slip;
}

TEST_F(Ecr2Run, NothingToCancelOrReverse) {
    hub.cancelTransaction(0, 1, "000123", "2812", "20250114");
    ASSERT_EQ(hub.result.amount, 0);
    hub.reverseLast();
    EXPECT_EQ(terminal.connections(), 0);
    EXPECT_FALSE(resultFileWritten());
}

TEST_F(Ecr2Run, TheLastTransactionQueryAndDetection) {
    purchase();
    ASSERT_TRUE(terminal.waitUntilClosed());
    ASSERT_TRUE(hub.getLastTransaction(ttInferred));
    EXPECT_EQ(hub.result.transType, ttInferred);
    EXPECT_EQ(hub.lastTransaction.lastType, ttInferred);
    EXPECT_DOUBLE_EQ(hub.result.amount, 12.5);
    EXPECT_TRUE(hub.isConnected(hub.IdTCPClientTerm)) << "the query leaves the link open";

    EXPECT_TRUE(hub.detectTerminal());
    EXPECT_FALSE(hub.isConnected(hub.IdTCPClientTerm));
    shortWaits();
    script({{.ignoreEnq = true}});
    EXPECT_FALSE(hub.detectTerminal());
    EXPECT_FALSE(hub.isConnected(hub.IdTCPClientTerm));
}

} // namespace
} // namespace ecr2test

namespace ecr2test {
namespace {

// A write that fails once the terminal took the purchase loses the answer like a broken link:
// the payment is taken from the last transaction. When the query fails too (also after the
// operator stopped waiting), the request ends as a broken link (-2004), not as the failed write,
// and stays marked as taken.
TEST_F(Ecr2Run, AFailedWriteAfterTheAcknowledgement) {
    shortWaits();
    bool frameSent = false;
    int failuresLeft = 0;
    FailingWritesLink link(hub, [&](std::string_view bytes) {
        if (bytes.size() > 1) {
            frameSent = true;
            return false;
        }
        return frameSent && failuresLeft-- > 0;
    });

    // The ACK of the terminal's announcement fails; the query goes through.
    failuresLeft = 1;
    purchase();
    EXPECT_EQ(terminal.queries(), 1);
    EXPECT_EQ(hub.result.acceptSts, 1);
    EXPECT_TRUE(resultFileWritten());
    std::filesystem::remove(dir / "out.json");
    ASSERT_TRUE(terminal.waitUntilClosed());

    // Every write after the purchase frame fails, the query's ENQ included.
    frameSent = false;
    failuresLeft = 1000;
    expectPayError([&] { purchase(); }, PAY_ERR_NO_TERMINAL, "Connection closed by the peer.");
    EXPECT_TRUE(hub.answerOutstanding);
    EXPECT_FALSE(resultFileWritten());
    EXPECT_EQ(terminal.queries(), 1) << "the query never reached the terminal";
    ASSERT_TRUE(terminal.waitUntilClosed());

    // The operator stopped waiting for the announcement, and the query's ENQ fails.
    frameSent = false;
    script({{.noAnnouncement = true}});
    expectPayError([&] { purchase(); }, PAY_ERR_NO_TERMINAL, "Connection closed by the peer.");
    EXPECT_TRUE(hub.answerOutstanding);
    EXPECT_FALSE(resultFileWritten());
    EXPECT_EQ(boxes.shown().at(0).caption, QStringLiteral("Timeout pri komunikácii s terminálom"));
}

// The recovery found the payment and read it; the ACK it sends the terminal afterwards fails.
// What the terminal reported stands: the register gets the payment, not a broken link.
TEST_F(Ecr2Run, AFoundPaymentStandsWhenItsAcknowledgementFails) {
    shortWaits(false);
    earlierPayment();
    bool querySent = false;
    int acksAfterQuery = 0;
    FailingWritesLink link(hub, [&](std::string_view bytes) {
        if (bytes.find("TRANS\\4\\") != std::string_view::npos) {
            querySent = true;
            return false;
        }
        // The ACKs of the query's announcement and of its answer, then the recovery's own: that
        // one fails.
        return querySent && bytes == "\x06" && ++acksAfterQuery == 3;
    });
    script({{.hangUpAfterAck = true}});
    purchase();
    EXPECT_EQ(acksAfterQuery, 3);
    EXPECT_EQ(hub.result.acceptSts, 1);
    EXPECT_DOUBLE_EQ(hub.result.amount, 12.5);
    EXPECT_TRUE(resultFileWritten());
    EXPECT_FALSE(hub.answerOutstanding);
}

// A fresh installation knows no earlier transaction: only the terminal's date keeps an older
// transaction of the same amount from being taken as this payment. It must lie between 10
// minutes before the frame went out and 10 minutes after now (the two clocks differ), also when
// an earlier transaction is known.
TEST_F(Ecr2Run, TheRecoveryTakesOnlyATransactionOfTheTimeTheFrameWentOut) {
    ASSERT_FALSE(gp.knownIdentity().has_value());
    shortWaits();
    const std::string window = "(time): expected from 2025.01.15 09:50:00 to 2025.01.15 10:10:00 "
                               "(sent 2025.01.15 10:00:00), found ";
    const struct {
        const char* name;
        const char* seqNumber;
        const char* timestamp;
    } older[] = {
        {"another day, nothing known", "000050", "20240101120000"},
        {"another day, the transaction above known", "000051", "20240601120000"},
        {"eleven minutes before", "000052", "20250115094900"},
    };
    for (const auto& c : older) {
        SCOPED_TRACE(c.name);
        const int queriesBefore = terminal.queries();
        terminal.setLastTransaction({1, "12.50", c.seqNumber, c.timestamp, true});
        // The answer is lost with the link; the operator stops the verification: the outcome
        // is unknown.
        script({{.records = false, .hangUpAfterAck = true}});
        expectPayError([&] { purchase(); }, PAY_ERR_NO_TERMINAL,
                       "Chyba overenia poslednej transakcie");
        EXPECT_TRUE(hub.answerOutstanding);
        EXPECT_EQ(terminal.queries(), queriesBefore + 31);
        EXPECT_EQ(count(window + c.timestamp), 31u);
        EXPECT_FALSE(resultFileWritten());
    }
    ASSERT_TRUE(gp.knownIdentity().has_value());

    // Five minutes before the frame went out by the terminal's clock: this payment (here after
    // the operator stopped waiting for the answer).
    terminal.setLastTransaction({1, "12.50", "000053", "20250115095500", true});
    script({{.records = false, .noAnnouncement = true}});
    purchase();
    EXPECT_EQ(hub.result.acceptSts, 1);
    EXPECT_EQ(hub.result.seqNumber, "000053");
    EXPECT_TRUE(resultFileWritten());
}

// A declined payment, repeated at the operator's word, and the repeat's answer lost: the
// terminal still reports the transaction it had before the request (the declined one was never
// booked). That older payment of the same amount is not the repeat's, although the declined
// answer is the last one the driver read.
TEST_F(Ecr2Run, ARepeatedPaymentIsNeverTheTransactionBeforeItsRequest) {
    purchase(); // the earlier payment of the same amount: the terminal's last transaction
    ASSERT_TRUE(terminal.waitUntilClosed());
    const FakeEcr2Terminal::Transaction earlier = *terminal.lastTransaction();
    std::filesystem::remove(dir / "out.json");
    shortWaits();
    script({{.approve = false, .records = false}, {.records = false, .hangUpAfterAck = true}});
    boxes.queue(IDYES); // repeat the declined payment; then No to going on verifying
    expectPayError([&] { purchase(); }, PAY_ERR_NO_TERMINAL, "Chyba overenia poslednej transakcie");
    EXPECT_EQ(terminal.lastTransaction()->seqNumber, earlier.seqNumber);
    EXPECT_EQ(terminal.queries(), 31);
    EXPECT_EQ(count("(same transaction as before the request)"), 31u);
    EXPECT_FALSE(resultFileWritten());
    EXPECT_TRUE(hub.answerOutstanding);
}

// After the answer was lost, a terminal that refuses the line for every query makes each query
// wait out the handshake's budget: the operator is asked once a cycle has taken that budget and
// its own pauses, not after 31 such waits (an hour at the default timeouts, with the program
// frozen).
TEST_F(Ecr2Run, ARecoveryCycleAgainstATerminalThatRefusesTheLineIsBoundedInTime) {
    std::vector<Step> steps{{.records = false, .hangUpAfterAck = true}};
    steps.insert(steps.end(), 40, Step{.nakEnqs = 1000});
    script(steps);
    int questions = 0;
    AnsweringBox box([&] {
        ++questions;
        return IDNO;
    });
    expectPayError([&] { purchase(); }, PAY_ERR_NO_TERMINAL, "Chyba overenia poslednej transakcie");
    const std::vector<std::int64_t>& sleeps = clock.sleeps;
    const auto pauses = std::count(sleeps.begin(), sleeps.end(), GpTerminal::RECOVERY_PAUSE_MS);
    // Each query waits 4 s (cardTimeout) of refusals, then the pause: a cycle of 4 s + 31 * 0.5 s
    // holds five queries.
    EXPECT_EQ(pauses, 5);
    EXPECT_EQ(questions, 1) << "the operator decides after the one cycle";
    EXPECT_EQ(terminal.queries(), 0) << "no query frame got through";
}

// An exchange that failed leaves a connection in a state nobody knows (a terminal stuck in the
// transaction answers nothing more on it): it is closed, and the next request, its detection
// first, connects afresh.
TEST_F(Ecr2Run, AfterAFailedExchangeTheNextRequestConnectsAfresh) {
    const struct {
        const char* name;
        Step step;
        int code;
        const char* message;
    } cases[] = {
        {"frame refused", Step{.nakFrame = true}, PAY_ERR_NO_TERMINAL,
         "Socket Error:  no terminal RESPONSE"},
        {"taken, then stuck; the operator gives up", Step{.records = false, .stallAfterAck = true},
         PAY_ERR_OPERATOR_ABORT, "Chyba overenia poslednej transakcie"},
    };
    shortWaits();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script({c.step});
        expectPayError([&] { purchase(); }, c.code, c.message);
        EXPECT_FALSE(hub.isConnected(hub.IdTCPClientTerm));
        ASSERT_TRUE(terminal.waitUntilClosed());

        const int connections = terminal.connections();
        EXPECT_TRUE(hub.detectTerminal());
        purchase();
        EXPECT_EQ(hub.result.acceptSts, 1);
        EXPECT_EQ(terminal.connections(), connections + 2) << "detection and purchase, each new";
        std::filesystem::remove(dir / "out.json");
    }
}

} // namespace
} // namespace ecr2test

namespace ecr2test {
namespace {

// The answer `answer` with its amount field (after text 29) holding `amount`.
std::string withAmount(std::string answer, const std::string& amount) {
    const std::size_t at = answer.rfind("\\T29\\");
    EXPECT_NE(at, std::string::npos);
    const std::size_t end = answer.find('\\', at + 5);
    return answer.replace(at + 5, end - at - 5, amount);
}

// The first `count` fields of `answer`: a frame that ends there.
std::string firstFields(const std::string& answer, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < count; ++i) {
        end = answer.find('\\', end + (i == 0 ? 0 : 1));
    }
    EXPECT_NE(end, std::string::npos);
    return answer.substr(0, end);
}

// An approval whose amount cannot be read (its check byte right) says nothing of what the
// customer paid: it is asked for like a lost answer, never taken as an approval of 0.00. An empty
// amount is no amount either, nor is one the answer never reaches. An answer that ends before its
// status says nothing at all: it is asked for too, never offered as a decline to repeat.
TEST_F(Ecr2Run, AnApprovalWhoseAmountCannotBeReadIsTakenFromTheLastTransaction) {
    using Transaction = FakeEcr2Terminal::Transaction;
    const struct {
        const char* name;
        Transaction paid;
        const char* amount; // the amount field's text
        std::size_t fields; // or the answer's first fields only
    } cases[] = {
        {"ABC", {1, "12.34", "000101", "20250115100101", true}, "ABC", 0},
        {"empty", {1, "12.34", "000102", "20250115100102", true}, "", 0},
        // Purchase: the amount is field 22, after text 29; the status is field 11.
        {"purchase, cut after text 29", {1, "12.34", "000103", "20250115100103", true}, "", 22},
        {"purchase, cut after the status", {1, "12.34", "000104", "20250115100104", true}, "", 12},
        // Withdrawal: no invoice number, the amount is field 21.
        {"withdrawal, cut after text 29", {5, "12.34", "000105", "20250115100105", true}, "", 21},
        // The terminal ID is field 10 in all three; the status follows it.
        {"purchase, cut after the terminal ID",
         {1, "12.34", "000106", "20250115100106", true},
         "",
         11},
        {"withdrawal, cut after the terminal ID",
         {5, "12.34", "000107", "20250115100107", true},
         "",
         11},
        {"refund, cut after the terminal ID",
         {2, "12.34", "000108", "20250115100108", true},
         "",
         11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "out.json");
        const int queriesBefore = terminal.queries();
        terminal.setLastTransaction(c.paid);
        const std::string answer = terminal.answerFor(c.paid);
        script({{.records = false,
                 .answer =
                     c.fields > 0 ? firstFields(answer, c.fields) : withAmount(answer, c.amount)}});
        if (c.paid.type == ttWithdrawal) {
            hub.withdrawal(12.34, 0, 4, "", 0, 0, "");
        } else if (c.paid.type == ttRefund) {
            hub.refund(12.34, "123", 0, 4, "");
        } else {
            purchase(12.34);
        }
        EXPECT_EQ(terminal.queries() - queriesBefore, 1);
        EXPECT_EQ(hub.result.acceptSts, 1);
        if (c.paid.type != ttRefund) { // a refund's answer has no amount field
            EXPECT_DOUBLE_EQ(hub.result.amount, 12.34);
        }
        EXPECT_EQ(hub.result.seqNumber, c.paid.seqNumber);
        EXPECT_NE(resultFile().find("\"acceptSts\":1"), std::string::npos) << resultFile();
        EXPECT_TRUE(boxes.shown().empty());
        ASSERT_TRUE(terminal.waitUntilClosed());
    }
}

// When the last transaction does not tell either (the terminal still reports the one before),
// the payment's outcome is unknown: the operator is asked to verify, and stopping ends the
// request as a broken link with no result file. So for an approval without its amount, and for
// an answer that ends before its status.
TEST_F(Ecr2Run, AnApprovalWithoutItsAmountThatTheQueryCannotTellIsABrokenLink) {
    earlierPayment();
    shortWaits();
    const struct {
        const char* name;
        std::size_t fields; // the answer's first fields
        const char* seqNumber;
    } cases[] = {
        {"cut after text 29", 22, "000201"},
        {"cut after the terminal ID", 11, "000202"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEcr2Terminal::Transaction paid{1, "12.50", c.seqNumber, "20250115100201", true};
        script({{.records = false, .answer = firstFields(terminal.answerFor(paid), c.fields)}});
        const int queriesBefore = terminal.queries();
        int questions = 0;
        AnsweringBox box([&] {
            ++questions;
            return IDNO;
        });
        expectPayError([&] { purchase(); }, PAY_ERR_NO_TERMINAL,
                       "Chyba overenia poslednej transakcie");
        EXPECT_EQ(questions, 1);
        EXPECT_TRUE(hub.answerOutstanding);
        EXPECT_EQ(terminal.queries() - queriesBefore, 31) << "one cycle";
        EXPECT_FALSE(resultFileWritten());
        ASSERT_TRUE(terminal.waitUntilClosed());
    }
}

// Totals move no money: an answer lost after the terminal took a subtotal or closure is a
// broken link for the caller (who answers the request with it), with no query, no verification
// question and no warning box, and the record is not an earlier operation's.
TEST_F(Ecr2Run, ALostSubtotalOrClosureIsABrokenLinkWithoutRecovery) {
    purchase();
    ASSERT_EQ(hub.result.acceptSts, 1);
    ASSERT_TRUE(terminal.waitUntilClosed());
    shortWaits();
    for (const bool subtotal : {true, false}) {
        SCOPED_TRACE(subtotal ? "subtotal" : "closure");
        const std::size_t shownBefore = boxes.shown().size();
        if (!subtotal) {
            boxes.queue(IDYES); // run the closure
        }
        script({{.stallAfterAnnouncement = true}});
        expectPayError([&] { hub.subtotalOrClosure(subtotal, false); }, PAY_ERR_NO_TERMINAL,
                       "Socket Error:  no terminal RESPONSE");
        EXPECT_EQ(terminal.queries(), 0);
        EXPECT_EQ(boxes.shown().size(), shownBefore + (subtotal ? 0 : 1));
        EXPECT_EQ(hub.result.transType, subtotal ? ttSubtotal : ttClosure);
        EXPECT_NE(hub.result.acceptSts, 1);
        EXPECT_FALSE(hub.isConnected(hub.IdTCPClientTerm));
        ASSERT_TRUE(terminal.waitUntilClosed());
    }
}

} // namespace
} // namespace ecr2test

namespace ecr2test {
namespace {

// A terminal that answers the purchase frame with its announcement instead of acknowledging it
// has taken the request: its answer is read, and an answer that then fails to come is recovered
// like any answer lost after the acknowledgement. Never a silent failure.
TEST_F(Ecr2Run, AnAnnouncementInsteadOfTheAcknowledgementTakesTheRequest) {
    const struct {
        const char* name;
        Step step;
        int queries;
    } cases[] = {
        {"the answer follows", Step{.noAck = true}, 0},
        {"then silence", Step{.noAck = true, .stallAfterAnnouncement = true}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shortWaits(false);
        earlierPayment();
        const int queriesBefore = terminal.queries();
        shortWaits();
        script({c.step});
        purchase();
        EXPECT_EQ(terminal.queries() - queriesBefore, c.queries);
        expectApprovalOf1250Taken();
    }
}

} // namespace
} // namespace ecr2test

namespace ecr2test {
namespace {

class Ecr2Trickle : public Ecr2Run {
protected:
    Ecr2Trickle() {
        hub.configureTerminalLink("127.0.0.1", terminal.port(), 2000, readMs, 500);
        hub.config().cardTimeout = cardMs;
    }
    // The trickle starts once the host acknowledged the terminal's announcement.
    static TricklingLink::Start afterAnnouncement(bool everyConnection) {
        return {[](std::string_view bytes) { return bytes == "\x06"; }, 0, everyConnection};
    }

    static constexpr int readMs = 1000;
    static constexpr int cardMs = 10000;
    static constexpr int gapMs = 800; // between two trickled bytes, within a read's timeout
};

// An approval that began within cardTimeout (3 s: the announcement) and ends after it is the
// answer: taken as it is, with no NAK and no query.
TEST_F(Ecr2Trickle, AnAnswerThatBeganInTimeIsTakenWhenItEndsAfterCardTimeout) {
    const struct {
        const char* name;
        std::int64_t firstMs;  // the announcement after the frame's acknowledgement
        std::int64_t spreadMs; // from the announcement to the EOT
    } cases[] = {
        {"byte by byte, 6 s in all", 50, 6000},
        {"from 2.4 s to 3.4 s", 2400, 1000},
    };
    hub.config().cardTimeout = 3000;
    const FakeEcr2Terminal::Transaction paid{1, "12.50", "000101", "20250115100101", true};
    const std::string bytes = "\x05" + wire(terminal.answerFor(paid)) + "\x04";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "out.json");
        // The trickle starts once the host read the frame's acknowledgement.
        TricklingLink link(hub, clock,
                           {[](std::string_view sent) { return sent.size() > 1; }, 0x06},
                           {bytes, c.firstMs, c.spreadMs});
        script({{.records = false, .stallAfterAck = true}});
        const std::int64_t start = clock.tickMs();
        purchase();
        EXPECT_GE(clock.tickMs() - start, c.firstMs + c.spreadMs);
        EXPECT_EQ(link.writtenWhileTrickling, "\x06\x06") << "announcement and answer acknowledged";
        EXPECT_EQ(link.connectTicks.size(), 1u);
        EXPECT_EQ(terminal.queries(), 0);
        EXPECT_EQ(hub.result.seqNumber, "000101");
        expectApprovalOf1250Taken();
    }
}

// A terminal that acknowledges the purchase, announces its answer and then sends it a byte every
// 0.8 s, never finishing it: the answer is given up once its time has passed since the
// announcement (cardTimeout, never less than 10 s), and the payment is taken from the last
// transaction.
TEST_F(Ecr2Trickle, AnAnswerThatNeverEndsIsGivenUpAtItsBudget) {
    const struct {
        int cardMs;
        std::int64_t boundMs;
    } cases[] = {{3000, 10000}, {cardMs, cardMs}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cardMs);
        hub.config().cardTimeout = c.cardMs;
        earlierPayment();
        const int queriesBefore = terminal.queries();
        TricklingLink link(hub, clock, afterAnnouncement(false), gapMs);
        script({{.stallAfterAnnouncement = true}});
        purchase();
        ASSERT_EQ(link.connectTicks.size(), 2u) << "the purchase, then the recovery's query";
        EXPECT_GE(link.connectTicks[1] - link.connectTicks[0], c.boundMs);
        EXPECT_LE(link.connectTicks[1] - link.connectTicks[0], c.boundMs + gapMs);
        EXPECT_EQ(terminal.queries() - queriesBefore, 1);
        expectApprovalOf1250Taken();
    }
}

// The recovery's queries trickle too: none runs past the end of its cycle, so the operator is
// asked once the cycle's time (cardTimeout and the pauses) is up, not a query's budget later.
TEST_F(Ecr2Trickle, NoRecoveryQueryRunsPastItsCycle) {
    TricklingLink link(hub, clock, afterAnnouncement(true), gapMs);
    script({{.records = false, .stallAfterAnnouncement = true}});
    std::int64_t askedAt = 0;
    AnsweringBox box([&] {
        askedAt = clock.tickMs();
        return IDNO;
    });
    expectPayError([&] { purchase(); }, PAY_ERR_NO_TERMINAL, "Chyba overenia poslednej transakcie");
    ASSERT_EQ(box.captions.size(), 1u);
    ASSERT_GE(link.connectTicks.size(), 2u);
    const std::int64_t cycle = cardMs + (GpTerminal::RECOVERY_ROUNDS + 1) * std::int64_t{500};
    // The query that met the cycle's end may have a byte in flight; then the pause.
    EXPECT_LE(askedAt - link.connectTicks[1], cycle + gapMs + GpTerminal::RECOVERY_PAUSE_MS);
    EXPECT_TRUE(hub.answerOutstanding);
}

// A frame refused for its wrong checksum and repeated after a pause of the terminal's own: the
// repeat has the answer's time from its own STX, not from our NAK. The read timeout (5 s) lets
// the terminal pause 4.5 s before the repeat; the repeat then takes 7 s, which ends 11.5 s after
// the NAK and 7 s after its STX.
class Ecr2RepeatedAnswer : public Ecr2Trickle {
protected:
    Ecr2RepeatedAnswer() {
        hub.configureTerminalLink("127.0.0.1", terminal.port(), 2000, 5000, 500);
        hub.config().cardTimeout = 3000; // the answer's time: 10 s
    }
    // The trickle starts once the host read the frame's acknowledgement.
    static TricklingLink::Start afterAcknowledgement() {
        return {[](std::string_view sent) { return sent.size() > 1; }, 0x06};
    }
    // The announcement and the answer's frame with its checksum changed.
    static std::string refused(const std::string& frame) {
        std::string bad = "\x05" + frame;
        bad.back() = static_cast<char>(bad.back() ^ 0x5A);
        return bad;
    }
    // The refused frame arrives 50 ms to 550 ms after the acknowledgement; our NAK follows its
    // checksum at once.
    static constexpr std::int64_t nakMs = 550;
    static constexpr std::int64_t repeatMs = nakMs + 4500; // the repeat's STX
    const FakeEcr2Terminal::Transaction paid{1, "12.50", "000101", "20250115100101", true};
};

TEST_F(Ecr2RepeatedAnswer, TheRepeatHasItsOwnTimeFromItsStx) {
    const std::string frame = wire(terminal.answerFor(paid));
    TricklingLink link(hub, clock, afterAcknowledgement(),
                       {{refused(frame), 50, nakMs - 50}, {frame + "\x04", repeatMs, 7000}});
    script({{.records = false, .stallAfterAck = true}});
    const std::int64_t start = clock.tickMs();
    purchase();
    EXPECT_GE(clock.tickMs() - start, repeatMs + 7000);
    EXPECT_EQ(link.writtenWhileTrickling, "\x06\x15\x06")
        << "the announcement acknowledged, the frame refused, the repeat acknowledged";
    EXPECT_EQ(link.connectTicks.size(), 1u);
    EXPECT_EQ(terminal.queries(), 0);
    EXPECT_EQ(hub.result.seqNumber, "000101");
    expectApprovalOf1250Taken();
}

// A repeat that never ends is given up once its own time has passed since its STX; bytes that
// never bring the repeat's STX end the wait within the time from the NAK. Either way the payment
// is then taken from the terminal's last transaction.
TEST_F(Ecr2RepeatedAnswer, ARepeatThatNeverEndsIsGivenUp) {
    const struct {
        const char* name;
        std::string bytes;    // after the NAK, a byte every 0.8 s
        std::int64_t startMs; // the first of them
        std::int64_t fromMs;  // the bound counts from here
        std::int64_t leastMs; // the earliest end, from `fromMs`
    } cases[] = {
        {"a repeat without ETX", "\x02" + std::string(199, 'x'), repeatMs, repeatMs, 10000},
        {"bytes without STX", std::string(200, 'x'), nakMs + gapMs, nakMs, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        earlierPayment();
        const int queriesBefore = terminal.queries();
        TricklingLink link(hub, clock, afterAcknowledgement(),
                           {{refused(wire(terminal.answerFor(paid))), 50, nakMs - 50},
                            {c.bytes, c.startMs, 199 * gapMs}});
        script({{.stallAfterAck = true}});
        purchase();
        ASSERT_EQ(link.connectTicks.size(), 2u) << "the purchase, then the recovery's query";
        // The answer's time is 10 s; the byte that met the bound ends it.
        const std::int64_t ended = link.connectTicks[1] - link.connectTicks[0] - c.fromMs;
        EXPECT_GE(ended, c.leastMs);
        EXPECT_LE(ended, 10000 + gapMs);
        EXPECT_EQ(terminal.queries() - queriesBefore, 1);
        expectApprovalOf1250Taken();
    }
}

} // namespace
} // namespace ecr2test
