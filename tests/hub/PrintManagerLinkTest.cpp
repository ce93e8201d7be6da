/*
 * Drives the hub's print-manager link over real loopback connections, with a scripted server as
 * the peer, and checks the bytes, errors, settings and log records that result. Each test first
 * starts its server, then makes the hub and aims the link at that server. The script's receive
 * calls hold back its next answer until the test has sent a byte, which keeps both ends in step.
 * Unread input stays with the link between reads, so the order of the reads matters throughout.
 */
#include "fakes/LoopbackServer.h"
#include "hub/HubFixture.h"
#include "shared/Exceptioncorvane.h"

#include <gtest/gtest.h>

namespace {

constexpr char ETX = '\x03';
// For reads that are meant to run out; patient is for reads that must succeed even when the peer
// is slow.
constexpr int brief = 40;
constexpr int patient = 5000;

// The byte that lets a scripted print manager go on to its next answer.
const std::string step = "s";

class PrintManagerLink : public HubFixture {
protected:
    // Needs makeHub to have run, as it works through the fixture's hub. A failed ASSERT_TRUE
    // leaves only this helper, so the test body still goes on. The 3000 ends up in config().info.
    void aimAt(const LoopbackServer& server, int readTimeout = patient) {
        ASSERT_TRUE(hub->configurePrintManagerLink(server.host(), server.port(), patient,
                                                   readTimeout, 3000));
    }
};

TEST_F(PrintManagerLink, ExchangesDocumentsAndAnswers) {
    // A binary status answer: bytes are handed back exactly as they came.
    const std::string status("\x06\x00\xFF\x80PK61", 8);
    // The first receive takes the four bytes ESC i ESC e, the later ones a step byte each. The
    // length 8 given to status keeps its NUL, where a plain C string would end.
    LoopbackServer server([&status](LoopbackConnection& c) {
        c.receive(4);
        c.send(status);
        c.receive(1);
        // The text after ETX stays buffered and opens the next line: "rest" and "riadok" are later
        // read as "restriadok".
        c.send("stav OK\x03rest");
        c.receive(1);
        c.send("riadok\r\n");
        c.receive(1);
        c.send("\x06");
        c.receiveUntilClosed();
    });
    TDM& dm = makeHub("[program]\ndebug=1\n[timeouts]\nread=4500\n");
    aimAt(server);

    // The literal is split because e is a hex digit: unsplit, the compiler would read \x1be as one
    // escape.
    EXPECT_TRUE(dm.printManagerSend("\x1bi\x1b"
                                    "e"));
    EXPECT_TRUE(dm.pmConnected);
    EXPECT_EQ(dm.printManagerRead(8), status);

    dm.printManagerSend(step);
    EXPECT_EQ(dm.printManagerReadUntil(ETX, false, true), "stav OK");
    dm.printManagerSend(step);
    // With crlf the line ends at CR LF, whatever the character.
    EXPECT_EQ(dm.printManagerReadUntil(ETX, true, true), "restriadok");
    dm.printManagerSend(step);
    std::uint8_t byte = 0;
    EXPECT_TRUE(dm.readPrintManagerByte(byte, 0));
    EXPECT_EQ(byte, 0x06);
    EXPECT_EQ(dm.printManagerLinkSettings().readTimeout, 4500)
        << "timeout 0 is [timeouts] read, and the link keeps it";

    // An empty document connects (already done) and writes nothing.
    EXPECT_TRUE(dm.printManagerSend(""));
    dm.disconnectPrintManager();
    EXPECT_FALSE(dm.pmConnected);
    // The first document and three step bytes, which also makes the four [TO_LZDEV] records
    // counted below.
    EXPECT_EQ(server.received(), "\x1bi\x1b"
                                 "esss");
    EXPECT_EQ(dm.statusText, "TCP - IP status") << "the link has no status events";

    const std::string text = log();
    EXPECT_EQ(occurrences(text, "TCP-IP LZ-RB Connected"), 1u);
    EXPECT_EQ(occurrences(text, "LZ/RB Disconnected"), 1u);
    EXPECT_EQ(occurrences(text, "[TO_LZDEV] "), 4u) << "the empty document is not logged";
    EXPECT_EQ(occurrences(text, "[FROM_LZDEV] "), 3u);
    EXPECT_NE(text.find("stav OK"), std::string::npos);
}

TEST_F(PrintManagerLink, PartialAndTimedOutReads) {
    LoopbackServer server([](LoopbackConnection& c) {
        c.send("12345");
        c.receive(1);
        c.send("678");
        c.receive(1);
        c.send("abc");
        c.receive(1);
        c.send("\x03\x03");
        c.receiveUntilClosed();
    });
    TDM& dm = makeHub();
    aimAt(server, brief);
    // Connects without sending, so that the server's first bytes arrive before any step byte.
    ASSERT_TRUE(dm.ensureConnected(dm.IdTCPClientRb));

    // Five of eight bytes: nothing, and the five stay for the next read.
    waitForInput(dm.IdTCPClientRb, 5);
    EXPECT_EQ(dm.printManagerRead(8), "");
    // printManagerRead turns the timeout into an empty string, while the tcpRead beneath it
    // throws.
    try {
        dm.tcpRead(dm.IdTCPClientRb, 8, true);
        ADD_FAILURE() << "no error";
    } catch (const TcpError& error) {
        EXPECT_EQ(error.kind(), TcpError::Kind::ReadTimeout);
    }
    // Releases "678". The next read gets its eight bytes only if the timed-out reads left "12345"
    // in place.
    dm.printManagerSend(step);
    dm.setPrintManagerReadTimeout(patient);
    EXPECT_EQ(dm.printManagerRead(8), "12345678");
    // A marker value: a failed read must leave the caller's byte alone.
    std::uint8_t byte = 0x55;
    EXPECT_FALSE(dm.readPrintManagerByte(byte, brief));
    EXPECT_EQ(byte, 0x55);

    // A line without its terminator: empty, or -2003 when that is asked for.
    dm.printManagerSend(step);
    waitForInput(dm.IdTCPClientRb, 3);
    EXPECT_EQ(dm.printManagerReadUntil(ETX, false, false), "");
    expectPayError([&] { dm.printManagerReadUntil(ETX, false, true); }, PAY_ERR_TCP_READ,
                   "tcpRead() - timeout");

    // The line completes; an empty line counts as nothing read.
    dm.printManagerSend(step);
    dm.setPrintManagerReadTimeout(patient);
    EXPECT_EQ(dm.printManagerReadUntil(ETX, false, false), "abc");
    // The second ETX ends a line of no bytes, which gives the same error as a line that never
    // ended.
    expectPayError([&] { dm.printManagerReadUntil(ETX, false, true); }, PAY_ERR_TCP_READ,
                   "tcpRead() - timeout");
    EXPECT_TRUE(dm.isConnected(dm.IdTCPClientRb)) << "timeouts keep the link";
}

TEST_F(PrintManagerLink, RetargetingMovesTheLinkAndNotTheTerminalLink) {
    LoopbackServer manager([](LoopbackConnection& c) { c.receiveUntilClosed(); });
    LoopbackServer printer([](LoopbackConnection& c) { c.receiveUntilClosed(); });
    LoopbackServer terminal([](LoopbackConnection& c) { c.receiveUntilClosed(); });
    TDM& dm = makeHub("[terminal]\ntype=1\n");
    aimAt(manager);
    dm.configureTerminalLink(terminal.host(), terminal.port(), patient, patient, 0);
    ASSERT_TRUE(dm.connectTerminal());
    ASSERT_TRUE(dm.printManagerSend("to the manager"));
    // A value set at run time, which retargeting must replace with the configured one.
    dm.setPrintManagerReadTimeout(77);

    ASSERT_TRUE(dm.retargetPrintManagerLink(printer.host(), printer.port()));
    // Retargeting closes the link without opening the new one; the next send connects.
    EXPECT_FALSE(dm.pmConnected);
    EXPECT_TRUE(dm.pmConfigured);
    manager.join(); // the old connection was closed
    EXPECT_EQ(dm.config().pmHost, printer.host());
    EXPECT_EQ(dm.config().pmPort, printer.port());
    EXPECT_EQ(dm.printManagerLinkSettings().readTimeout, patient) << "the configured timeouts";
    EXPECT_EQ(dm.config().info, 3000);

    ASSERT_TRUE(dm.printManagerSend("to the printer"));
    dm.disconnectPrintManager();
    EXPECT_EQ(manager.received(), "to the manager");
    EXPECT_EQ(printer.received(), "to the printer");

    // Neither retargeting nor reconfiguring the print-manager link touches the terminal link.
    dm.configurePrintManagerLink(manager.host(), manager.port(), patient, patient, 0);
    EXPECT_TRUE(dm.isConnected(dm.IdTCPClientTerm));
}

} // namespace
