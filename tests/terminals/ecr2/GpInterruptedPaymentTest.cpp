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
            terminal.setLastTransaction({1, amount, "000777", "20250115120000", true});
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
