// Which queried transaction the recovery of a lost ECR2 answer takes for the request's own, in the
// live recovery and after a restart alike: one newer than every transaction read from the
// terminal before the request went out (later by the terminal's clock than the newest, and none
// of them), of the request's operation and amount, and dated near the moment it went out. Anything
// else is refused and logged, and the request's outcome stays unknown (-2004).
#include "terminals/ecr2/Ecr2Fixture.h"

#include "hub/HubFixture.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>

namespace ecr2test {
namespace {

using Transaction = FakeEcr2Terminal::Transaction;

class Ecr2Candidate : public Ecr2 {
protected:
    std::size_t count(const std::string& what) const {
        const std::string log = debugLog();
        std::size_t n = 0;
        for (auto at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) {
            ++n;
        }
        return n;
    }

    // The answer to the operation is lost after the terminal took it; the query finds nothing
    // that is this request's, and the operator ends the verification (the default No): the
    // outcome is unknown, -2004.
    void expectRefused(const std::function<void()>& operation) {
        expectPayError(operation, PAY_ERR_NO_TERMINAL, "Chyba overenia poslednej transakcie");
        EXPECT_TRUE(hub.answerOutstanding);
        EXPECT_FALSE(resultFileWritten());
    }

    void purchase(double amount) { hub.purchase(amount, 0, 4, "123", 0, 0, ""); }
};

// A fresh installation: 12.34 declined, the operator repeats, the repeat's answer is lost,
// and the query reports a 12.34 approval dated five minutes before that decline (inside the
// ten-minute window). The decline's time is known: the approval is older, not this payment.
TEST_F(Ecr2Candidate, AnApprovalOlderThanTheDeclineBeforeTheRepeatIsRefused) {
    ASSERT_FALSE(gp.knownIdentity().has_value());
    hub.config().debug = true;
    terminal.setLastTransaction({1, "12.34", "000050", "20250115095601", true});
    shortWaits();
    // The decline is dated 10:01:01 (sequence 101); the repeat is never booked.
    script({{.approve = false, .records = false}, {.records = false, .hangUpAfterAck = true}});
    boxes.queue(IDYES); // repeat the declined payment; then No to going on verifying
    expectRefused([&] { purchase(12.34); });
    EXPECT_EQ(terminal.queries(), 31);
    EXPECT_EQ(count("Last transaction not taken (older than the transactions before the "
                    "request): expected a time later than 20250115100101, found 20250115095601"),
              31u)
        << debugLog();
}

// Request 1 approved (A), request 2 declined and not repeated, request 3's answer lost: the
// terminal reports its last approved transaction, A, again. A was read before: not this payment,
// although the decline is the last answer the driver read.
TEST_F(Ecr2Candidate, AnApprovalReadBeforeALaterDeclineIsRefused) {
    hub.config().debug = true;
    purchase(12.34); // A
    ASSERT_EQ(hub.result.acceptSts, 1);
    const Transaction a = *terminal.lastTransaction();
    ASSERT_TRUE(terminal.waitUntilClosed());
    script({{.approve = false, .records = false}});
    purchase(12.34); // declined; the operator does not repeat it
    ASSERT_EQ(hub.result.acceptSts, 0);
    ASSERT_NE(gp.knownIdentity()->seqNumber, a.seqNumber);
    ASSERT_TRUE(terminal.waitUntilClosed());
    std::filesystem::remove(dir / "out.json");

    shortWaits();
    script({{.records = false, .hangUpAfterAck = true}});
    expectRefused([&] { purchase(12.34); });
    EXPECT_EQ(terminal.lastTransaction()->seqNumber, a.seqNumber);
    EXPECT_EQ(count("Last transaction not taken (same transaction as before the request)"), 31u);
}

// The query reports a transaction of another operation than the request's,
// newer than anything known and dated inside the window. A purchase is no refund, a refund no
// purchase; a cancellation no reversal and a reversal no cancellation. The refund's answer read
// as a refund fails the layout test; the others may already fail to be read in the request's
// layout (a text where it has a status), and withdrawal and refund answers have the same field
// count, but the other one's fields stand where that type has its timestamp and amount: each is
// refused. So is one of the request's operation and another amount.
TEST_F(Ecr2Candidate, ATransactionOfAnotherOperationOrAmountIsRefused) {
    const struct {
        const char* name;
        Transaction reported;
        std::function<void(TDM&)> operation;
        const char* refusal; // the log's reason, where one is given
    } cases[] = {
        {"a refund of 5.00, the query an approved purchase of 99.99",
         {1, "99.99", "000060", "20250115095800", true},
         [](TDM& dm) { dm.refund(5.00, "R1", 0, 0, ""); },
         "Last transaction not taken (operation): expected a refund (24 fields, the terminal ID "
         "at 10), found 25 fields"},
        {"a purchase, the query a refund of the same amount",
         {2, "12.34", "000061", "20250115095801", true},
         [](TDM& dm) { dm.purchase(12.34, 0, 4, "123", 0, 0, ""); },
         nullptr},
        {"a reversal, the query a cancellation",
         {8, "3.00", "000062", "20250115095802", true},
         [](TDM& dm) { dm.reverseLast(); },
         nullptr},
        {"a cancellation, the query a reversal",
         {3, "3.00", "000063", "20250115095803", true},
         [](TDM& dm) { dm.cancelTransaction(3.00, 0, "000123", "2812", "20250114"); },
         nullptr},
        {"a withdrawal, the query a refund",
         {2, "12.34", "000064", "20250115095804", true},
         [](TDM& dm) { dm.withdrawal(12.34, 0, 4, "", 0, 0, ""); },
         nullptr},
        {"a refund, the query a withdrawal",
         {5, "12.34", "000065", "20250115095805", true},
         [](TDM& dm) { dm.refund(12.34, "R1", 0, 0, ""); },
         nullptr},
        // The amount the request fixes: a purchase's (with cash back the total the terminal
        // reports), a withdrawal's.
        {"a purchase, the query one of another amount",
         {1, "12.35", "000070", "20250115095900", true},
         [](TDM& dm) { dm.purchase(12.34, 0, 4, "123", 0, 0, ""); },
         "(amount): expected 12.34, found 12.35"},
        {"a purchase with 5.00 cash back, the query the purchase alone",
         {1, "12.34", "000071", "20250115095901", true},
         [](TDM& dm) { dm.purchaseWithCashback(12.34, 0, 4, "123", 5.00, 0, ""); },
         "(amount): expected 17.34, found 12.34"},
        {"a withdrawal, the query one of another amount",
         {5, "20.00", "000072", "20250115095902", true},
         [](TDM& dm) { dm.withdrawal(12.34, 0, 4, "", 0, 0, ""); },
         "(amount): expected 12.34, found 20.00"},
    };
    hub.config().debug = true;
    hub.result.amount = 3.00; // what a reversal reverses
    shortWaits();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t refusals = c.refusal ? count(c.refusal) : 0;
        terminal.setLastTransaction(c.reported);
        script({{.records = false, .hangUpAfterAck = true}});
        expectRefused([&] { c.operation(hub); });
        if (c.refusal) {
            EXPECT_EQ(count(c.refusal), refusals + 31) << debugLog();
        }
        EXPECT_EQ(hub.config().terminalId, terminalId) << "the ID read from the wrong place";
        ASSERT_TRUE(terminal.waitUntilClosed());
        hub.result.amount = 3.00;
    }
}

// The terminal was swapped for another one, with an ID of its own, and reports a transaction
// refused before its layout is tested (the one read before the request, or one older than that),
// or one that a reversal's layout cannot read. Reading it took an ID, from the other terminal or
// from the wrong field; the ID configured before is given back, to the settings and the result.
TEST_F(Ecr2Candidate, ARefusedTransactionGivesTheTerminalIdBack) {
    purchase(12.34); // read from the configured terminal
    const Transaction read = *terminal.lastTransaction();
    ASSERT_TRUE(terminal.waitUntilClosed());
    std::filesystem::remove(dir / "out.json");
    FakeEcr2Terminal other("T7654321");
    const struct {
        const char* name;
        Transaction reported;
        std::function<void(TDM&)> operation;
        const char* refusal; // the log's reason
    } cases[] = {
        {"read before the request", read,
         [](TDM& dm) { dm.purchase(12.34, 0, 4, "123", 0, 0, ""); },
         "(same transaction as before the request)"},
        {"older than the one read",
         {1, "12.34", "000050", "20250115095601", true},
         [](TDM& dm) { dm.purchase(12.34, 0, 4, "123", 0, 0, ""); },
         "(older than the transactions before the request)"},
        {"a purchase, not readable as a reversal",
         {1, "3.00", "000120", "20250115100120", true},
         [](TDM& dm) { dm.reverseLast(); },
         "RESP data z termin"},
    };
    hub.config().debug = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t refusals = count(c.refusal);
        other.setLastTransaction(c.reported);
        other.script({{.records = false, .hangUpAfterAck = true}});
        hub.configureTerminalLink("127.0.0.1", other.port(), 2000, shortReadMs, 500);
        hub.config().cardTimeout = shortReadMs;
        hub.result.amount = 3.00; // what a reversal reverses
        expectRefused([&] { c.operation(hub); });
        EXPECT_EQ(count(c.refusal), refusals + 31) << debugLog();
        EXPECT_EQ(hub.config().terminalId, terminalId);
        EXPECT_EQ(hub.result.terminalId, terminalId);
        ASSERT_TRUE(other.waitUntilClosed());
    }
}

// Each operation whose answer was lost is taken from the terminal's report of it, with an
// earlier transaction known: one query, no box, the result file written.
TEST_F(Ecr2Candidate, EachOperationIsTakenWhenTheTransactionIsItsOwn) {
    const struct {
        const char* name;
        std::function<void(TDM&)> operation;
        int type;
        std::optional<Transaction> reported; // booked by hand: the fake books the amount alone
        double amount;                       // the result's amount (a refund's answer has none)
    } cases[] = {
        {"purchase", [](TDM& dm) { dm.purchase(12.34, 0, 4, "123", 0, 0, ""); }, ttPurchase,
         std::nullopt, 12.34},
        {"withdrawal", [](TDM& dm) { dm.withdrawal(20.00, 0, 4, "", 0, 0, ""); }, ttWithdrawal,
         std::nullopt, 20.00},
        {"refund", [](TDM& dm) { dm.refund(5.00, "R1", 0, 0, ""); }, ttRefund, std::nullopt, 0},
        {"reversal", [](TDM& dm) { dm.reverseLast(); }, ttReversalLast, std::nullopt, 0},
        {"cancellation",
         [](TDM& dm) { dm.cancelTransaction(3.00, 0, "000123", "2812", "20250114"); },
         ttCancellation, std::nullopt, 0},
        // Booked by hand a while after the others (by the fake's clock each one a second later).
        {"purchase with cash back",
         [](TDM& dm) { dm.purchaseWithCashback(12.34, 0, 4, "123", 5.00, 0, ""); }, ttPurchase,
         Transaction{1, "17.34", "000190", "20250115100130", true}, 17.34},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shortWaits(false);
        purchase(3.00); // an earlier transaction, known to the driver and the terminal's last
        ASSERT_TRUE(terminal.waitUntilClosed());
        ASSERT_TRUE(gp.knownIdentity().has_value());
        std::filesystem::remove(dir / "out.json");
        const int queries = terminal.queries();
        if (c.reported) {
            terminal.setLastTransaction(*c.reported);
            script({{.records = false, .hangUpAfterAck = true}});
        } else {
            script({{.hangUpAfterAck = true}});
        }
        shortWaits();
        c.operation(hub);
        EXPECT_EQ(terminal.queries(), queries + 1);
        EXPECT_EQ(hub.result.acceptSts, 1);
        EXPECT_EQ(hub.result.transType, c.type);
        EXPECT_EQ(hub.result.seqNumber, terminal.lastTransaction()->seqNumber);
        if (c.amount != 0) {
            EXPECT_DOUBLE_EQ(hub.result.amount, c.amount);
        }
        EXPECT_TRUE(resultFileWritten());
        EXPECT_FALSE(hub.answerOutstanding);
        EXPECT_TRUE(boxes.shown().empty());
        ASSERT_TRUE(terminal.waitUntilClosed());
    }
}

// The transactions read are kept beside the program: after a restart, an approval read before a
// later decline, and one dated before that decline, are refused as by the live recovery.
TEST_F(Ecr2Candidate, TheCheckAfterARestartRefusesByTheSameTest) {
    hub.config().debug = true;
    purchase(12.34); // A, 10:01:01
    const Transaction a = *terminal.lastTransaction();
    ASSERT_TRUE(terminal.waitUntilClosed());
    script({{.approve = false, .records = false}});
    purchase(12.34); // declined at 10:01:02, not repeated
    ASSERT_TRUE(terminal.waitUntilClosed());
    std::filesystem::remove(dir / "out.json");

    // The terminal reports A.
    {
        GpTerminal restarted(hub);
        EXPECT_EQ(restarted.knownTransactions(), gp.knownTransactions());
        EXPECT_EQ(restarted.knownTransactions()->newestTime, "20250115100102");
        EXPECT_FALSE(restarted.recoverInterruptedPayment(ttPurchase, 12.34, clock.current));
        EXPECT_EQ(count("(same transaction as before the request)"), 1u);
    }
    // An approval dated before the decline, never read.
    terminal.setLastTransaction({1, "12.34", "000050", "20250115100059", true});
    {
        GpTerminal restarted(hub);
        EXPECT_FALSE(restarted.recoverInterruptedPayment(ttPurchase, 12.34, clock.current));
        EXPECT_EQ(count("(older than the transactions before the request)"), 1u);
    }
    // The cut-off payment itself, after the decline.
    terminal.setLastTransaction({1, "12.34", "000104", "20250115100104", true});
    {
        GpTerminal restarted(hub);
        EXPECT_TRUE(restarted.recoverInterruptedPayment(ttPurchase, 12.34, clock.current));
        EXPECT_EQ(hub.result.seqNumber, "000104");
    }
    EXPECT_FALSE(resultFileWritten());
}

// The driver stores a transaction as soon as it has read its answer; the running record is
// marked a few milliseconds later. Killed in between, the identity file already holds the
// payment itself: the check after the restart compares with what the record kept from before
// the payment went out, and takes it.
TEST_F(Ecr2Candidate, TheCheckAfterARestartComparesWithWhatWasKnownWhenThePaymentWentOut) {
    purchase(3.00); // an earlier payment
    ASSERT_TRUE(terminal.waitUntilClosed());
    const std::optional<KnownTransactions> whenSent = hub.knownTransactions();
    ASSERT_TRUE(whenSent.has_value());
    purchase(12.34); // the payment, answered: its identity is stored
    ASSERT_TRUE(terminal.waitUntilClosed());
    std::filesystem::remove(dir / "out.json");
    const std::string own = terminal.lastTransaction()->seqNumber;

    GpTerminal restarted(hub);
    ASSERT_EQ(restarted.knownIdentity()->seqNumber, own) << "the file holds the payment itself";
    EXPECT_TRUE(restarted.recoverInterruptedPayment(ttPurchase, 12.34, clock.current, whenSent));
    EXPECT_EQ(hub.result.seqNumber, own);
    EXPECT_EQ(hub.result.acceptSts, 1);
    // What the driver knows now stands in only for a record that kept nothing: it refuses.
    EXPECT_FALSE(restarted.recoverInterruptedPayment(ttPurchase, 12.34, clock.current));
}

// The known transactions are bounded: the newest time and the last identities read.
TEST_F(Ecr2Candidate, TheKnownTransactionsAreBounded) {
    for (int i = 0; i < 20; ++i) {
        purchase(1.00 + i);
        ASSERT_TRUE(terminal.waitUntilClosed());
    }
    const KnownTransactions known = *gp.knownTransactions();
    EXPECT_EQ(known.identities.size(), KnownTransactions::maxIdentities);
    EXPECT_EQ(known.identities.back(), *gp.knownIdentity());
    EXPECT_EQ(known.newestTime, "20250115100120");
    EXPECT_LT(std::filesystem::file_size(dir / GpTerminal::identityFileName), 2048u);
    const GpTerminal restarted(hub);
    EXPECT_EQ(restarted.knownTransactions(), known);
}

// A file of an older version holds the last identity alone: its time is the newest known.
TEST_F(Ecr2Candidate, AnOlderIdentityFileIsRead) {
    // "20250115100500" / "0043" in hexadecimal digits.
    writeFileBytes(dir / GpTerminal::identityFileName,
                   "[last]\r\ndateText=3230323530313135313030353030\r\nseqNumber=30303433\r\n");
    const GpTerminal restarted(hub);
    const KnownTransactions expected{"20250115100500", {{"20250115100500", "0043"}}};
    EXPECT_EQ(restarted.knownTransactions(), expected);
}

// The identity file is read within a bound, as the running record is: a longer file is no
// transaction known (logged), and the program goes on as on a fresh installation; the first
// answer replaces the file with the driver's own.
TEST_F(Ecr2Candidate, AnOversizedIdentityFileIsNoTransactionKnown) {
    hub.config().debug = true;
    const std::filesystem::path path = dir / GpTerminal::identityFileName;
    const struct {
        const char* name;
        std::function<void()> plant;
    } cases[] = {
        {"an identity, padded past 64 KiB",
         [&] {
             writeFileBytes(path, "[last]\r\ndateText=3230323530313135313030353030\r\nseqNumber="
                                  "30303433\r\n;" +
                                      std::string(GpTerminal::maxIdentityFileSize, 'x') + "\r\n");
         }},
        {"a gigabyte",
         [&] {
             std::ofstream(path).close();
             std::filesystem::resize_file(path, std::uintmax_t{1} << 30);
         }},
    };
    std::size_t notRead = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.plant();
        const auto start = std::chrono::steady_clock::now();
        hub.gpTerminal.reset();
        hub.gpTerminal = makeGpDriver(hub);
        auto& driver = dynamic_cast<GpTerminal&>(*hub.gpTerminal);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_FALSE(driver.knownIdentity().has_value());
        EXPECT_TRUE(driver.knownTransactions()->empty());
        EXPECT_EQ(count("Last GP transaction not read: "), ++notRead);

        hub.purchase(12.5, 0, 4, "123", 0, 0, "");
        EXPECT_EQ(hub.result.acceptSts, 1);
        ASSERT_TRUE(terminal.waitUntilClosed());
        EXPECT_LT(std::filesystem::file_size(path), 1024u) << "replaced by the driver's own";
        const GpTerminal restarted(hub);
        EXPECT_EQ(restarted.knownIdentity(), driver.knownIdentity());
        std::filesystem::remove(path);
    }
}

} // namespace
} // namespace ecr2test
