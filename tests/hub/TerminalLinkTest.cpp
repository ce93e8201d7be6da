/*
 * Runs the hub's two TCP links, to the terminal and to the print manager, against loopback servers
 * whose handlers script the peer, and checks flags, status text, log records and error codes. A
 * test makes a hub through the fixture, aims a link at a server, and lets the first operation open
 * the connection. Handlers usually end by waiting for the client to close, so the hub must
 * disconnect or be destroyed before a join can return. Timeouts are chosen per test: a long one
 * where an answer is due, a short one where silence is the point.
 */
#include "fakes/LoopbackServer.h"
#include "hub/HubFixture.h"
#include "platform/ByteLink.h"
#include "shared/Exceptioncorvane.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string_view>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The scripted answers and expected bytes below spell these values as string escapes, "\x06" for
// ACK and "\x15" for NAK, so a change here has to be carried into those literals too.
constexpr std::uint8_t STX = 0x02;
constexpr std::uint8_t ENQ = 0x05;
constexpr std::uint8_t ACK = 0x06;
constexpr std::uint8_t NAK = 0x15;

// Read timeouts (ms): one that a test waits out on purpose, one that never runs out.
constexpr int brief = 40;
constexpr int patient = 5000;

// The debug switch lets records below error level into the log, which the first test counts. Type
// 2 gives the hub a terminal to connect to; makeHub() without text leaves the type at NONE, and
// connectTerminal() then succeeds without opening anything.
const std::string csobTerminal = "[program]\ndebug=1\n[terminal]\ntype=2\n";

class TerminalLink : public HubFixture {
protected:
    // The last argument, 250, is stored as config().scan. The ASSERT leaves only this helper, so
    // after a refused configuration the failure is recorded but the calling test still runs on.
    void aimAt(const LoopbackServer& server, int readTimeout = patient) {
        ASSERT_TRUE(
            hub->configureTerminalLink(server.host(), server.port(), patient, readTimeout, 250));
    }
};

TEST_F(TerminalLink, ConnectsOnDemandOnceAndClosesOnDisconnect) {
    // The handler stays until the client closes, so the later join() returns only if
    // disconnectTerminal() really closed the socket and did not merely clear the flag.
    LoopbackServer server([](LoopbackConnection& c) { c.receiveUntilClosed(); });
    TDM& dm = makeHub(csobTerminal);
    aimAt(server);
    EXPECT_FALSE(dm.isConnected(dm.IdTCPClientTerm)) << "configuring opens nothing";

    ASSERT_TRUE(dm.connectTerminal());
    EXPECT_TRUE(dm.termConnected);
    EXPECT_TRUE(dm.isConnected(dm.IdTCPClientTerm));
    EXPECT_EQ(dm.statusText, "Connected");
    EXPECT_FALSE(dm.pmConnected);

    // Already connected: no second connection (the server takes only one), no event.
    dm.statusText = "untouched";
    EXPECT_TRUE(dm.ensureConnected(dm.IdTCPClientTerm));
    EXPECT_TRUE(dm.connectTerminal());
    EXPECT_EQ(dm.statusText, "untouched");

    dm.disconnectTerminal();
    EXPECT_FALSE(dm.termConnected);
    EXPECT_FALSE(dm.isConnected(dm.IdTCPClientTerm));
    EXPECT_EQ(dm.statusText, "Disconnected");
    server.join(); // the server saw the close

    // Harmless when nothing is open, and still logged.
    dm.disconnectTerminal();
    const std::string text = log();
    // One connect and two disconnects make the three records. The repeated ensureConnected() and
    // connectTerminal() calls add none, while the second disconnect is counted although it had
    // nothing to close.
    EXPECT_EQ(occurrences(text, "[TCP-IP] "), 3u) << text;
    EXPECT_EQ(occurrences(text, "TCP-IP Term Connected"), 1u);
    EXPECT_EQ(occurrences(text, "TERM Disconnected"), 2u);
}

TEST_F(TerminalLink, DestroyingTheHubClosesBothLinks) {
    // Atomic because the two servers' handlers add to it independently of each other and of the
    // test body.
    std::atomic<int> closed{0};
    const auto handler = [&closed](LoopbackConnection& c) {
        c.receiveUntilClosed();
        closed += c.clientClosed() ? 1 : 0;
    };
    LoopbackServer terminal(handler);
    LoopbackServer manager(handler);
    TDM& dm = makeHub(csobTerminal);
    aimAt(terminal);
    dm.configurePrintManagerLink(manager.host(), manager.port(), patient, patient, 0);
    ASSERT_TRUE(dm.connectTerminal());
    ASSERT_TRUE(dm.ensureConnected(dm.IdTCPClientRb));
    // Has to come before the joins: both handlers wait for the client's close, and here only the
    // hub's destructor brings it. The reference dm is dangling from this point on.
    hub.reset();
    terminal.join();
    manager.join();
    EXPECT_EQ(closed, 2);
}

TEST_F(TerminalLink, ReconfiguringClosesTheLinkWithNewSettings) {
    LoopbackServer first([](LoopbackConnection& c) { c.receiveUntilClosed(); });
    LoopbackServer second([](LoopbackConnection& c) { c.send("\x06"); });
    TDM& dm = makeHub(csobTerminal);
    aimAt(first);
    ASSERT_TRUE(dm.connectTerminal());

    // Adding 0x10000 leaves the low 16 bits equal to second.port(). The configuration keeps the
    // full number, as checked below, and only the connection uses the shortened one.
    ASSERT_TRUE(dm.configureTerminalLink(second.host(), second.port() + 0x10000, 1234, 4321, 500));
    EXPECT_FALSE(dm.isConnected(dm.IdTCPClientTerm));
    // Returns only once the first link is closed, so reconfiguring itself must have dropped it,
    // before any new operation.
    first.join();
    const PayConfig& c = dm.config();
    EXPECT_EQ(c.host, second.host());
    EXPECT_EQ(c.port, second.port() + 0x10000);
    EXPECT_EQ(c.connectTimeout, 1234);
    EXPECT_EQ(c.readTimeout, 4321);
    EXPECT_EQ(c.scan, 500);
    EXPECT_TRUE(dm.termConfigured);

    // The next operation connects with the new settings: the low 16 bits of the port.
    ASSERT_TRUE(dm.connectTerminal());
    // Only the second server sends anything, so an ACK here proves which of the two the hub
    // reached.
    EXPECT_EQ(dm.terminalByte(), ACK);
}

TEST_F(TerminalLink, TimeoutsOfZeroOrLessAreTheDefaults) {
    TDM& dm = makeHub(csobTerminal);
    // Covers both replaced values, 0 for connecting and -1 for reading. Nothing is contacted in
    // this test; it looks at stored settings only.
    dm.configureTerminalLink("127.0.0.1", 20008, 0, -1, 0);
    EXPECT_EQ(dm.terminalLinkSettings().connectTimeout, 5000);
    EXPECT_EQ(dm.terminalLinkSettings().readTimeout, 5000);
    // The drivers divide their answer budget by the read timeout.
    EXPECT_EQ(dm.config().readTimeout, 5000);
    EXPECT_EQ(dm.config().connectTimeout, 5000);

    // The print manager has defaults of its own, 7000 for connecting and 15000 for reading,
    // against 5000 for both on the terminal link. The setter used below follows the same rule as
    // the full configuration call.
    dm.configurePrintManagerLink("127.0.0.1", 20543, -5, 0, 0);
    EXPECT_EQ(dm.printManagerLinkSettings().connectTimeout, 7000);
    EXPECT_EQ(dm.printManagerLinkSettings().readTimeout, 15000);
    EXPECT_EQ(dm.config().pmReadTimeout, 15000);
    dm.setPrintManagerReadTimeout(0);
    EXPECT_EQ(dm.printManagerLinkSettings().readTimeout, 15000);
}

TEST_F(TerminalLink, ConnectFailuresAreConnectingTimeout) {
    const ClosedPort closed;
    // Both links aim at the same closed port, so the address cannot tell them apart in the log;
    // the logged prefix does.
    struct Case {
        const char* name;
        std::function<void(TDM&)> call;
        const char* logged; // the error record that keeps the reason
    };
    const std::vector<Case> cases = {
        {"connectTerminal", [](TDM& dm) { dm.connectTerminal(); }, "TERM"},
        {"ensureConnected(term)", [](TDM& dm) { dm.ensureConnected(dm.IdTCPClientTerm); }, "TERM"},
        {"ensureConnected(pm)", [](TDM& dm) { dm.ensureConnected(dm.IdTCPClientRb); }, "LZ/RB"},
        {"printManagerSend",
         [](TDM& dm) {
             // The literal is split because a hex escape swallows all hex digits that follow:
             // "\x1be" would be one escape, not ESC and 'e'. The first ESC needs no split, as 'i'
             // is no hex digit.
             dm.printManagerSend("\x1bi\x1b"
                                 "e");
         },
         "LZ/RB"},
    };
    TDM& dm = makeHub(csobTerminal);
    dm.configureTerminalLink("127.0.0.1", closed.port(), patient, patient, 0);
    dm.configurePrintManagerLink("127.0.0.1", closed.port(), patient, patient, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset in each round, or the text left by the previous case would satisfy the check
        // without this call having set it.
        dm.statusText = "before";
        // Marks where this case's records begin. Without it, a record written by an earlier case
        // could be found in place of a missing one.
        const std::size_t logged = log().size();
        expectPayError([&] { c.call(dm); }, PAY_ERR_CONNECT_TIMEOUT, "Connecting timeout.");
        EXPECT_EQ(dm.statusText, "Connecting timeout.");
        EXPECT_FALSE(dm.termConnected);
        EXPECT_FALSE(dm.pmConnected);
        // The raised error hides why; the log keeps it (address and the system's reason).
        const std::string added = log().substr(logged);
        // The search for the reason starts at this position, so the text must belong to the error
        // record or follow it, not stand in an earlier informational record.
        const auto record = added.find("[ERROR] ");
        ASSERT_NE(record, std::string::npos) << added;
        EXPECT_NE(added.find(std::string(c.logged) +
                                 " connect failed: Cannot connect to 127.0.0.1:" +
                                 std::to_string(closed.port()) + ": ",
                             record),
                  std::string::npos)
            << added;
    }
    // The same connection failure that makes connectTerminal() raise is swallowed here and turned
    // into a plain answer.
    EXPECT_FALSE(dm.isTerminalAlive(false)) << "the probe answers false instead";
}

TEST_F(TerminalLink, WithoutATerminalNothingConnects) {
    const ClosedPort closed;
    // With no terminal type, connectTerminal() returns true without trying. The closed port backs
    // this up: a real attempt would raise an error and change the status text, which stays at its
    // initial value.
    TDM& dm = makeHub(); // type NONE
    dm.configureTerminalLink("127.0.0.1", closed.port(), patient, patient, 0);
    EXPECT_TRUE(dm.connectTerminal());
    EXPECT_TRUE(dm.isTerminalAlive(false));
    EXPECT_FALSE(dm.isTerminalAlive(true)) << "the probe finds the link closed";
    EXPECT_FALSE(dm.termConnected);
    EXPECT_EQ(dm.statusText, "TCP - IP status");
}

TEST_F(TerminalLink, PresenceProbeWantsAckForItsEnq) {
    struct Case {
        std::string answer;
        int readTimeout;
        bool alive;
    };
    // Only the first byte after the ENQ decides. ACK means alive, NAK does not, and STX followed
    // by ACK does not either, since the probe never searches on for the ACK. The empty answer
    // makes the probe run into its read timeout, hence the brief one.
    for (const Case& c : {Case{"\x06", patient, true}, Case{"\x15", patient, false},
                          Case{"\x02\x06", patient, false}, Case{"", brief, false}}) {
        SCOPED_TRACE(testing::PrintToString(c.answer));
        LoopbackServer server([&c](LoopbackConnection& connection) {
            connection.receive(1);
            connection.send(c.answer);
            connection.receiveUntilClosed();
        });
        TDM& dm = makeHub(csobTerminal);
        aimAt(server, c.readTimeout);
        EXPECT_EQ(dm.isTerminalAlive(true), c.alive);
        EXPECT_TRUE(dm.termConnected) << "the probe leaves the link open";
        dm.disconnectTerminal();
        // Exactly one ENQ in all four rounds: neither a NAK nor a timeout makes the probe ask
        // again.
        EXPECT_EQ(server.received(), "\x05");
        hub.reset();
    }
}

TEST_F(TerminalLink, WaitForEitherByte) {
    struct Case {
        std::string sent;
        std::uint8_t first;
        std::uint8_t second;
        int readTimeout;
        std::uint8_t result;
    };
    // The first byte is the wanted one and is returned; the second ends the wait with 0. With ACK
    // and NAK, "ab\x06Z" drops 'a' and 'b' and gives ACK, while "ab\x15Z" gives 0. Silence gives 0
    // as well, so a caller cannot tell a refusal from a timeout. The last entry passes its length,
    // as a string built from the bare literal would end at the embedded zero.
    const std::vector<Case> cases = {
        {"ab\x06Z", ACK, NAK, patient, ACK}, // stray bytes are dropped
        {"ab\x15Z", ACK, NAK, patient, 0},
        {"ab", ACK, NAK, brief, 0}, // silence
        {"x\x02Z", STX, 0, patient, STX},
        {std::string("x\0Z", 3), STX, 0, patient, 0}, // a 0 byte ends the wait
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.sent));
        LoopbackServer server([&c](LoopbackConnection& connection) {
            connection.send(c.sent);
            connection.receiveUntilClosed();
        });
        TDM& dm = makeHub(csobTerminal);
        aimAt(server, c.readTimeout);
        ASSERT_TRUE(dm.connectTerminal());
        EXPECT_EQ(dm.waitForEitherByte(c.first, c.second), c.result);
        // Entries with a 'Z' have it right behind the byte that ends the wait, so it must still be
        // readable. The silent case has none, and reading there would only time out again.
        if (c.sent.back() == 'Z') {
            EXPECT_EQ(dm.terminalByte(), 'Z') << "nothing read past the awaited byte";
        }
        // Destroying the hub closes the link, which lets the handler's receiveUntilClosed() finish
        // while this round's server still exists.
        hub.reset();
    }
}

TEST_F(TerminalLink, WithoutAConnection) {
    TDM& dm = makeHub(csobTerminal);
    std::uint8_t byte = 0;
    // The calls cover both links and reads by single byte, by count and by terminator. Without a
    // connection they all raise the same code and text, even those that would answer a timeout
    // with false or 0.
    const std::vector<std::pair<const char*, std::function<void()>>> reads = {
        {"readByte",
         [&] {
             dm.readByte(dm.IdTCPClientTerm, byte, 0, false);
         }},
        {"readTerminalByte",
         [&] {
             dm.readTerminalByte(byte);
         }},
        {"terminalByte",
         [&] {
             dm.terminalByte();
         }},
        {"waitForEitherByte",
         [&] {
             dm.waitForEitherByte(ACK, NAK);
         }},
        {"printManagerRead",
         [&] {
             dm.printManagerRead(8);
         }},
        {"printManagerReadUntil",
         [&] {
             dm.printManagerReadUntil('\x03', false, false);
         }},
        {"readPrintManagerByte",
         [&] {
             dm.readPrintManagerByte(byte, 0);
         }},
        {"tcpRead(count)",
         [&] {
             dm.tcpRead(dm.IdTCPClientRb, 1, false);
         }},
        {"tcpRead(terminator)",
         [&] {
             dm.tcpRead(dm.IdTCPClientRb, "\r\n", false);
         }},
    };
    // A flag alone does not make a link connected: the client must have a connection too.
    dm.termConnected = dm.pmConnected = true;
    for (const auto& [name, read] : reads) {
        SCOPED_TRACE(name);
        expectPayError(read, PAY_ERR_TCP_READ, "tcpRead() - not connected");
    }
    expectPayError([&] { dm.tcpWrite(dm.IdTCPClientTerm, "\x02frame\x03"); }, PAY_ERR_TCP_WRITE,
                   "tcpWrite() - not connected");
    EXPECT_FALSE(dm.sendByte(dm.IdTCPClientTerm, ENQ)) << "a control byte is simply not sent";

    // The hub looks a client up by identity: it knows its own two and refuses another with
    // invalid_argument, a programming error rather than a payment error.
    TcpClient foreign; // has no flag or settings in the hub
    EXPECT_THROW(dm.sendBytes(foreign, "x"), std::invalid_argument);
}

TEST_F(TerminalLink, WritesAndReads) {
    // The script runs in step with the body. Five bytes, STX, 'A', 'B', 'C' and ENQ, release
    // "abc", the input to be dropped. The single byte 's' sent later releases the STX, so the
    // reads in between meet silence.
    LoopbackServer server([](LoopbackConnection& c) {
        c.receive(5);
        c.send("abc");
        c.receive(1);
        c.send("\x02");
        c.receiveUntilClosed();
    });
    TDM& dm = makeHub(csobTerminal);
    aimAt(server, brief);
    ASSERT_TRUE(dm.connectTerminal());
    // The last argument is an offset: the two 'X' are skipped and four bytes go out. The literal
    // is split after the STX because 'A', 'B' and 'C' are hex digits and would be taken into the
    // escape.
    EXPECT_TRUE(dm.tcpWrite(dm.IdTCPClientTerm,
                            "XX\x02"
                            "ABC",
                            2));
    EXPECT_TRUE(dm.sendByte(dm.IdTCPClientTerm, ENQ));
    // An offset of 3 lies past the end of a two-character text. The call throws before writing, as
    // the received bytes at the end contain nothing from it.
    EXPECT_THROW(dm.tcpWrite(dm.IdTCPClientTerm, "ab", 3), std::out_of_range);

    // Dropped input is gone; the link stays open.
    waitForInput(dm.IdTCPClientTerm, 3);
    // All three bytes have to be there already, which is why the wait comes first. One that
    // arrived after the clearing would answer the reads below, which expect a timeout.
    dm.clearBuffers(dm.IdTCPClientTerm, true, true);

    // Timeouts are answers, never errors, unless asked for.
    std::uint8_t byte = 0x55;
    EXPECT_FALSE(dm.readTerminalByte(byte));
    EXPECT_EQ(byte, 0);
    EXPECT_EQ(dm.terminalByte(), 0);
    byte = 0x55;
    // On a timeout readByte() leaves the caller's variable alone, whereas readTerminalByte() above
    // sets it to 0. Code that looks at the byte without checking the result sees different values
    // from the two.
    EXPECT_FALSE(dm.readByte(dm.IdTCPClientTerm, byte, 0, false));
    EXPECT_EQ(byte, 0x55) << "untouched";
    try {
        // The last argument turns the timeout into a TcpError. The link survives this too, unlike
        // after a close by the peer.
        dm.readByte(dm.IdTCPClientTerm, byte, 0, true);
        ADD_FAILURE() << "no error";
    } catch (const TcpError& error) {
        EXPECT_EQ(error.kind(), TcpError::Kind::ReadTimeout);
    }
    EXPECT_TRUE(dm.isConnected(dm.IdTCPClientTerm));

    // A timeout given to readByte stays the link's read timeout.
    dm.sendByte(dm.IdTCPClientTerm, 's');
    EXPECT_TRUE(dm.readByte(dm.IdTCPClientTerm, byte, patient, false));
    EXPECT_EQ(byte, STX);
    EXPECT_EQ(dm.terminalLinkSettings().readTimeout, patient);
    dm.disconnectTerminal();
    EXPECT_EQ(server.received(), "\x02"
                                 "ABC\x05s");
}

TEST_F(TerminalLink, PeerClosingReachesTheReader) {
    LoopbackServer server([](LoopbackConnection& c) { c.send("\x06"); });
    TDM& dm = makeHub(csobTerminal);
    aimAt(server);
    ASSERT_TRUE(dm.connectTerminal());
    // With the handler finished, the ACK has been sent ahead of the close, so the two reads meet
    // them in that order and without a race.
    server.join();
    std::uint8_t byte = 0;
    EXPECT_TRUE(dm.readTerminalByte(byte)) << "what came before the close is read";
    EXPECT_EQ(byte, ACK);
    try {
        // A closed peer is an error even for the read that reports a timeout as false, so a
        // polling loop cannot mistake a lost link for a quiet one. It also takes the link out of
        // the connected state.
        dm.readTerminalByte(byte);
        ADD_FAILURE() << "no error";
    } catch (const TcpError& error) {
        EXPECT_EQ(error.kind(), TcpError::Kind::PeerClosed);
    }
    EXPECT_FALSE(dm.isConnected(dm.IdTCPClientTerm));
}

// Writes to a peer that has reset the connection until one fails, and returns its error.
std::optional<payException> writeUntilFailure(const std::function<void()>& write) {
    // One write proves nothing: it can succeed after the reset was sent, because the system merely
    // accepts the bytes. With 200 tries and 5 ms after each, the reset has at least a second to
    // show. An empty result means that no write failed.
    for (int i = 0; i < 200; ++i) {
        try {
            write();
        } catch (const payException& error) {
            return error;
        }
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}

TEST_F(TerminalLink, FailedWritesCloseTheLink) {
    struct Case {
        const char* name;
        std::function<void(TDM&)> write;
        // Selects the link under test. Both are aimed at the same server, but only the selected
        // one is opened.
        bool terminal;
        bool disconnectEvents; // a failed frame runs them, a failed control byte does not
    };
    const std::vector<Case> cases = {
        {"tcpWrite", [](TDM& dm) { dm.tcpWrite(dm.IdTCPClientTerm, "frame"); }, true, true},
        {"sendByte", [](TDM& dm) { dm.sendByte(dm.IdTCPClientTerm, ENQ); }, true, false},
        {"printManagerSend", [](TDM& dm) { dm.printManagerSend("document"); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server([](LoopbackConnection& connection) {
            connection.receive(1); // a reset before the connect completes would fail the connect
            connection.reset();
        });
        TDM& dm = makeHub(csobTerminal);
        aimAt(server);
        dm.configurePrintManagerLink(server.host(), server.port(), patient, patient, 0);
        TcpClient& link = c.terminal ? dm.IdTCPClientTerm : dm.IdTCPClientRb;
        ASSERT_TRUE(dm.ensureConnected(link));
        // The handler waits for this byte before it resets, so the connection is complete by then.
        // The join that follows makes sure the reset was issued before the failing writes start.
        ASSERT_TRUE(dm.tcpWrite(link, "s"));
        server.join();

        // For sendByte the error has to come from the very write that fails: once the link is
        // closed it returns false without raising anything, and the loop would run out.
        const auto error = writeUntilFailure([&] { c.write(dm); });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->getCode(), PAY_ERR_TCP_WRITE);
        EXPECT_FALSE(dm.termConnected);
        EXPECT_FALSE(dm.pmConnected);
        EXPECT_FALSE(dm.isConnected(c.terminal ? dm.IdTCPClientTerm : dm.IdTCPClientRb));
        if (c.disconnectEvents) {
            // The message is the status text the disconnect events leave.
            EXPECT_EQ(error->message(), "Disconnected");
        } else {
            EXPECT_NE(error->message(), "Disconnected");
            EXPECT_EQ(error->message(), dm.statusText) << "the error's own text";
        }
        hub.reset();
    }
}

// Stands in for the socket: every read gives ACK, every write is kept.
class AckingTransport final : public ByteLink {
public:
    void connect(const std::string&, std::uint16_t, Timeout) override { open = true; }
    void disconnect() noexcept override { open = false; }
    bool connected() const override { return open; }
    bool peerHasClosed() const override { return false; }
    void write(std::string_view bytes, Timeout) override { written += bytes; }
    std::optional<std::uint8_t> readByte(Timeout) override { return ACK; }
    std::optional<std::string> readExactly(std::size_t count, Timeout) override {
        return std::string(count, static_cast<char>(ACK));
    }
    // The exception among the reads: it finds nothing, as a stream made of ACK alone holds no
    // other terminator.
    std::optional<std::string> readUntil(std::string_view, Timeout, std::size_t) override {
        return std::nullopt;
    }
    void clearInput() noexcept override {}

    bool open = false;
    std::string written;
};

TEST_F(TerminalLink, AReplacedTransportCarriesTheLinkUntilTheSocketIsBack) {
    LoopbackServer server([](LoopbackConnection& c) {
        c.receive(1);
        c.send("\x15");
        c.receiveUntilClosed();
    });
    TDM& dm = makeHub(csobTerminal);
    aimAt(server);
    AckingTransport transport;
    // The hub gets the address of a local object, while the fixture's hub outlives the test body.
    // The socket must therefore be put back before the end, or the hub would keep a dangling
    // pointer.
    dm.replaceTransport(dm.IdTCPClientTerm, &transport);
    EXPECT_TRUE(dm.isTerminalAlive(true));
    EXPECT_EQ(transport.written, "\x05");

    dm.replaceTransport(dm.IdTCPClientTerm, nullptr);
    EXPECT_FALSE(transport.open) << "the replaced transport is closed";
    EXPECT_FALSE(dm.termConnected);
    EXPECT_FALSE(dm.isTerminalAlive(true)) << "the socket again, and the terminal says NAK";
    dm.disconnectTerminal();
    server.join();
    EXPECT_EQ(server.received(), "\x05");
}

} // namespace
