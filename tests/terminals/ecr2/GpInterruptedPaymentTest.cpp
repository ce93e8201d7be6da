// After a restart: is the payment a killed run had sent the terminal's last transaction? Only a
// new transaction of the requested amount is taken; anything else leaves the register's answer
// to the caller, and nothing is charged again.
#include "terminals/ecr2/Ecr2Fixture.h"

#include "fakes/LoopbackServer.h"

namespace ecr2test {
namespace {

class Ecr2Interrupted : public Ecr2 {
protected:
    // The run before the kill: an earlier payment the terminal answered (its identity kept
    // beside the program), then the cut-off one, which the terminal booked or not.
    void earlierRunThenCutOff(bool booked, const char* amount = "12.50") {
        hub.purchase(3.0, 0, 4, "1", 0, 0, "");
        ASSERT_TRUE(terminal.waitUntilClosed());
        std::filesystem::remove(dir / "out.json");
        if (booked) {
            terminal.setLastTransaction({1, amount, "000777", "20250115100500", true});
        }
    }
};

TEST_F(Ecr2Interrupted, TheBookedPaymentIsTakenWithOneQuery) {
    earlierRunThenCutOff(true);
    GpTerminal restarted(hub); // knows the earlier payment only from the file beside the program
    const std::size_t framesBefore = terminal.frames().size();

    EXPECT_TRUE(restarted.recoverInterruptedPayment(ttPurchase, 12.5, clock.current));

    EXPECT_EQ(terminal.frames().size(), framesBefore + 1);
    EXPECT_EQ(terminal.queries(), 1) << "a query, never a purchase";
    EXPECT_EQ(hub.result.acceptSts, 1);
    EXPECT_DOUBLE_EQ(hub.result.amount, 12.5);
    EXPECT_EQ(hub.result.seqNumber, "000777");
    // The register may be gone: whether its result file is written is the caller's decision.
    EXPECT_FALSE(resultFileWritten());
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_FALSE(hub.isConnected(hub.IdTCPClientTerm));
}

// The check after a restart asks nobody: a query that the terminal acknowledges and never
// announces ends with the query's own time.
TEST_F(Ecr2Interrupted, ASilentQueryAsksNothing) {
    earlierRunThenCutOff(true);
    shortWaits();
    script({{.noAnnouncement = true}});
    EXPECT_FALSE(hub.recoverInterruptedPayment(ttPurchase, 12.5, clock.current));
    EXPECT_TRUE(boxes.shown().empty()) << "the operator was asked";
    EXPECT_FALSE(hub.isConnected(hub.IdTCPClientTerm));
}

TEST_F(Ecr2Interrupted, AnythingButTheBookedPaymentIsNotTaken) {
    const struct {
        const char* name;
        bool booked;
        const char* amount;
        int type;
    } cases[] = {
        {"not booked: the earlier payment is still the last", false, "12.50", ttPurchase},
        {"another amount", true, "9.99", ttPurchase},
        {"not a payment", true, "12.50", ttRefund},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        earlierRunThenCutOff(c.booked, c.amount);
        EXPECT_FALSE(hub.recoverInterruptedPayment(c.type, 12.5, clock.current));
        EXPECT_FALSE(resultFileWritten());
        EXPECT_TRUE(boxes.shown().empty());
    }
    EXPECT_EQ(terminal.queries(), 2) << "a refund is not asked for";
}

// A fresh installation knows no earlier transaction: only the terminal's date tells the cut-off
// payment from an older one of the same amount. It must lie between 10 minutes before the moment
// the payment was sent and 10 minutes after now.
TEST_F(Ecr2Interrupted, OnAFreshInstallationOnlyATransactionOfTheTimeSentIsTaken) {
    const DateTime sent = *DateTime::fromParts({2025, 1, 15, 9, 30, 0, 0});
    ASSERT_EQ(clock.current, *DateTime::fromParts({2025, 1, 15, 10, 0, 0, 0}));
    const struct {
        const char* timestamp;
        bool taken;
    } cases[] = {
        {"20240101093000", false}, // another day
        {"20250115091959", false}, // a second too early
        {"20250115092000", true},  // 10 minutes before the payment was sent
        {"20250115101000", true},  // 10 minutes after now
        {"20250115101001", false}, // a second too late
        {"2025011509", false},     // no time that can be checked
    };
    int sequence = 800;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timestamp);
        std::filesystem::remove(dir / GpTerminal::identityFileName);
        std::filesystem::remove(dir / "out.json");
        terminal.setLastTransaction({1, "12.50", "000" + std::to_string(++sequence), c.timestamp});
        GpTerminal restarted(hub);
        ASSERT_FALSE(restarted.knownIdentity().has_value());
        EXPECT_EQ(restarted.recoverInterruptedPayment(ttPurchase, 12.5, sent), c.taken);
        EXPECT_FALSE(resultFileWritten()) << "the result file is the caller's";
    }
    EXPECT_NE(debugLog().find("Last transaction not taken (time): expected from 2025.01.15 "
                              "09:20:00 to 2025.01.15 10:10:00 (sent 2025.01.15 09:30:00), "
                              "found 20240101093000"),
              std::string::npos)
        << debugLog();

    // A record that does not tell when the payment was sent: nothing can be checked.
    std::filesystem::remove(dir / GpTerminal::identityFileName);
    terminal.setLastTransaction({1, "12.50", "000900", "20250115095900"});
    const int queries = terminal.queries();
    GpTerminal restarted(hub);
    EXPECT_FALSE(restarted.recoverInterruptedPayment(ttPurchase, 12.5, std::nullopt));
    EXPECT_FALSE(resultFileWritten());
    EXPECT_EQ(terminal.queries(), queries) << "the terminal is not asked";
}

TEST_F(Ecr2Interrupted, AnUnreachableTerminalIsNoRecoveryAndNoError) {
    ClosedPort closed;
    hub.configureTerminalLink("127.0.0.1", closed.port(), 2000, shortReadMs, 500);
    EXPECT_FALSE(hub.recoverInterruptedPayment(ttPurchase, 12.5, clock.current));
    EXPECT_FALSE(resultFileWritten());
}

TEST_F(Ecr2Interrupted, OtherTerminalTypesAreNeverAsked) {
    hub.config().type = 2; // CSOB
    EXPECT_FALSE(hub.recoverInterruptedPayment(ttPurchase, 12.5, clock.current));
    EXPECT_EQ(terminal.connections(), 0);
}

} // namespace
} // namespace ecr2test
