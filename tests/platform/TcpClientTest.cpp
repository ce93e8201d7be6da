/*
 * Drives a TcpClient against scripted loopback servers and checks what its connects, reads and
 * writes return or throw. Many scripts stop in receive(1) until the test writes the step byte, so
 * the test decides when more bytes, a close or a reset may come. A read that runs out of time
 * gives an empty result and keeps both the connection and the bytes that arrived, while a lost
 * connection gives a TcpError whose kind tells how it ended. That kind stays with the client until
 * disconnect, after which calls that need a connection report NotConnected.
 */
#include "platform/TcpClient.h"

#include "fakes/LoopbackServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Kind = TcpError::Kind;

// Long enough never to run out on a loaded machine; only reached when a test fails.
constexpr auto patient = 5000ms;
// For reads that are meant to time out.
constexpr auto brief = 30ms;

const char ETX = '\x03';
// The byte a test sends to let a scripted server go on to its next step.
const std::string step = "s";

// ASSERT_TRUE needs a function that returns void, and its failure leaves only this helper: the
// calling test goes on.
void connectTo(TcpClient& client, const LoopbackServer& server) {
    client.connect(server.host(), server.port(), patient);
    ASSERT_TRUE(client.connected());
}

// Runs call and returns the kind of TcpError it threw; fails the test when it threw none.
std::optional<Kind> errorKindOf(const std::function<void()>& call) {
    try {
        // Only TcpError is turned into a result; another exception passes through to the test
        // framework.
        call();
    } catch (const TcpError& error) {
        return error.kind();
    }
    // ADD_FAILURE records the failure without leaving, so the caller still gets an empty optional,
    // which equals none of the kinds.
    ADD_FAILURE() << "no TcpError";
    return std::nullopt;
}

TEST(TcpClient, ExchangesBytesBothWays) {
    // The length is given because the text holds a zero byte, at which a plain C string would end
    // after one byte. The literal is split because "\xFFab" would be read as one long hex escape.
    const std::string request("\x05\x00\xFF"
                              "ab",
                              5);
    LoopbackServer server([](LoopbackConnection& connection) {
        connection.receive(5);
        connection.send(std::string("\x06\x00\x80", 3));
        connection.receiveUntilClosed();
    });
    TcpClient client;
    connectTo(client, server);

    client.write(request);
    EXPECT_EQ(client.readByte(patient), std::optional<std::uint8_t>(0x06));
    EXPECT_EQ(client.readExactly(2, patient), std::string("\x00\x80", 2));
    // Closing from this side is what lets the script's receiveUntilClosed come to its end.
    client.disconnect();
    EXPECT_FALSE(client.connected());
    EXPECT_EQ(server.received(), request);
}

TEST(TcpClient, ConnectFailuresAreConnectFailed) {
    const ClosedPort closed;
    struct Case {
        std::string host;
        std::uint16_t port;
        int osError;
    };
    // A refused connection carries the system's error number; an empty host name fails with the
    // same kind but with 0 as its number.
    for (const Case& c : {Case{"127.0.0.1", closed.port(), ECONNREFUSED}, Case{"", 20008, 0}}) {
        SCOPED_TRACE(c.host);
        TcpClient client;
        try {
            client.connect(c.host, c.port, patient);
            ADD_FAILURE() << "connected";
        } catch (const TcpError& error) {
            EXPECT_EQ(error.kind(), Kind::ConnectFailed);
            EXPECT_EQ(error.osError(), c.osError);
        }
        EXPECT_FALSE(client.connected());
        // A failed connect leaves the client as if it had never been connected, so the read
        // reports NotConnected and not PeerClosed.
        EXPECT_EQ(errorKindOf([&] { client.readByte(brief); }), Kind::NotConnected);
    }
}

// A listening socket whose accept queue is full: the kernel drops further connection requests,
// so a connect gets no answer, as from a host that is switched off. Returns the socket and its
// port, or -1 when the queue could not be filled here.
std::pair<int, std::uint16_t> listenerThatDoesNotAnswer(std::vector<int>& queued) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still 0 from the initialisation, so bind picks a free one and getsockname writes
    // it back into address, where the probes and the return value take it from.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::listen(fd, 0) != 0) {
        ::close(fd);
        return {-1, 0};
    }
    for (int i = 0; i < 8; ++i) {
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // Stored before the connect, so the caller can close each probe whichever way this
        // function ends. The probes must stay open until the caller has made its own attempt.
        queued.push_back(probe);
        ::connect(probe, reinterpret_cast<sockaddr*>(&address), length);
        // The probe does not block: POLLOUT reports that its connect has finished, well or badly.
        // A poll that returns 0 after 500 ms means that neither happened.
        pollfd p{probe, POLLOUT, 0};
        if (::poll(&p, 1, 500) == 0) {
            return {fd, ntohs(address.sin_port)}; // this request got no answer: the queue is full
        }
    }
    ::close(fd);
    return {-1, 0};
}

TEST(TcpClient, ConnectGivesUpAfterItsTimeout) {
    std::vector<int> queued;
    const auto [listener, port] = listenerThatDoesNotAnswer(queued);
    if (listener >= 0) {
        TcpClient client;
        try {
            client.connect("127.0.0.1", port, 200ms);
            ADD_FAILURE() << "connected";
        } catch (const TcpError& error) {
            EXPECT_EQ(error.kind(), Kind::ConnectFailed);
            EXPECT_EQ(error.osError(), ETIMEDOUT);
        }
        EXPECT_FALSE(client.connected());
        ::close(listener);
    }
    // Runs also when the queue could not be filled, since the probes made up to then are still
    // open.
    for (const int fd : queued) {
        ::close(fd);
    }
    // GTEST_SKIP returns from the test, so it comes only after the sockets are closed.
    if (listener < 0) {
        GTEST_SKIP() << "this kernel answers connection requests beyond the accept queue";
    }
}

TEST(TcpClient, ConnectsByNameAndOverIPv6) {
    {
        LoopbackServer server(LoopbackServer::sends("4", true));
        TcpClient client;
        client.connect("localhost", server.port(), patient);
        EXPECT_EQ(client.readByte(patient), std::optional<std::uint8_t>('4'));
    }
    // The check stands after the first block so that connecting by name is tested also on a
    // machine without IPv6.
    if (!ipv6LoopbackAvailable()) {
        GTEST_SKIP() << "no IPv6 loopback";
    }
    LoopbackServer server(LoopbackServer::sends("6", true), 1, LoopbackServer::Family::IPv6);
    TcpClient client;
    client.connect("::1", server.port(), patient);
    EXPECT_EQ(client.readByte(patient), std::optional<std::uint8_t>('6'));
}

TEST(TcpClient, ReadTimeoutsGiveNoBytesAndKeepTheConnection) {
    LoopbackServer server([](LoopbackConnection& connection) {
        connection.send("12");
        connection.receive(1);
        connection.send(std::string("3\r\n", 3) + ETX);
        connection.receiveUntilClosed();
    });
    TcpClient client;
    connectTo(client, server);
    // Takes both bytes, so the four brief reads below start with nothing to return.
    ASSERT_EQ(client.readExactly(2, patient), "12");

    EXPECT_EQ(client.readByte(brief), std::nullopt);
    // readUpTo has no empty optional for a timeout: it gives an empty string, as its result may be
    // shorter than asked anyway.
    EXPECT_EQ(client.readUpTo(10, brief), "");
    EXPECT_EQ(client.readExactly(1, brief), std::nullopt);
    EXPECT_EQ(client.readUntil("\r\n", brief), std::nullopt);
    EXPECT_TRUE(client.connected());

    client.write(step);
    // The terminator is taken from the input but not returned, so the next byte is the ETX that
    // follows it.
    EXPECT_EQ(client.readUntil("\r\n", patient), "3");
    EXPECT_EQ(client.readByte(patient), std::optional<std::uint8_t>(ETX));
}

TEST(TcpClient, TimeoutsOfZeroOrLessDoNotWait) {
    // A silent peer: a read that treated these timeouts as "forever" would never return.
    LoopbackServer server([](LoopbackConnection& connection) {
        connection.send("AB");
        connection.receiveUntilClosed();
    });
    TcpClient client;
    connectTo(client, server);
    // Waits patiently for the server's bytes, so that the read with 0ms below can find the B
    // already there.
    ASSERT_EQ(client.readByte(patient), std::optional<std::uint8_t>('A'));

    // What has arrived is still read.
    EXPECT_EQ(client.readByte(0ms), std::optional<std::uint8_t>('B'));
    // The most negative duration is the hardest of the three: negating it or converting it to a
    // finer unit overflows.
    for (const auto timeout : {0ms, -1ms, TcpClient::Timeout::min()}) {
        EXPECT_EQ(client.readByte(timeout), std::nullopt);
        EXPECT_EQ(client.readUntil("\x03", timeout), std::nullopt);
    }
}

TEST(TcpClient, ReadsOfSeveralBytesTakeWhatArrived) {
    LoopbackServer server([](LoopbackConnection& connection) {
        connection.send("012345");
        connection.receive(1);
        connection.send("678");
        connection.receiveUntilClosed();
    });
    TcpClient client;
    connectTo(client, server);
    ASSERT_EQ(client.readByte(patient), std::optional<std::uint8_t>('0'));

    // Five of eight bytes: a timeout, and the five wait in the input buffer.
    EXPECT_EQ(client.readExactly(8, brief), std::nullopt);
    // The failed read took nothing: of "012345" only the 0 is gone, which leaves five.
    EXPECT_EQ(client.available(), 5u);
    EXPECT_EQ(client.readUpTo(2, brief), "12");
    client.write(step);
    // "345" was left, so this read needs one byte of the "678" that the step released. The
    // remaining "78" then satisfies readUpTo, which settles for fewer than the 100 asked.
    EXPECT_EQ(client.readExactly(4, patient), "3456");
    EXPECT_EQ(client.readUpTo(100, patient), "78");
    EXPECT_EQ(client.available(), 0u);
}

TEST(TcpClient, ReadUntilATerminator) {
    struct Case {
        std::string terminator;
        std::string incoming;
        std::vector<std::string> lines;
    };
    // Two terminators in a row give an empty line. With ETX as the terminator, CR and LF belong to
    // the line; with CR LF, a lone CR or LF does. The first text is split because "\x03B" would be
    // one hex escape, and the last one has a length because it holds a zero byte.
    const std::vector<Case> cases = {
        {std::string(1, ETX),
         "ANSWER\x03\x03"
         "B\r\n\x03",
         {"ANSWER", "", "B\r\n"}},
        {"\r\n", "line one\r\nCR\ralone\n\r\n\r\n", {"line one", "CR\ralone\n", ""}},
        {"\r\n", std::string("\x00\xFF\r\n", 4), {std::string("\x00\xFF", 2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.incoming);
        LoopbackServer server(LoopbackServer::sends(c.incoming, false));
        TcpClient client;
        connectTo(client, server);
        for (const std::string& line : c.lines) {
            EXPECT_EQ(client.readUntil(c.terminator, patient), line);
        }
        // Each line's terminator was consumed with it, the last one included.
        EXPECT_EQ(client.available(), 0u);
    }
}

TEST(TcpClient, ReadUntilWaitsForATerminatorThatComesInPieces) {
    LoopbackServer server([](LoopbackConnection& connection) {
        connection.send("abc\r");
        connection.receive(1);
        connection.send("\nrest");
        connection.receiveUntilClosed();
    });
    TcpClient client;
    connectTo(client, server);

    // The CR alone ends no line; what arrived stays for the next try.
    EXPECT_EQ(client.readUntil("\r\n", brief), std::nullopt);
    client.write(step);
    // The CR kept from the first try and the LF that comes now must match as one terminator,
    // although they arrived apart.
    EXPECT_EQ(client.readUntil("\r\n", patient), "abc");
    EXPECT_EQ(client.readExactly(4, patient), "rest");
}

TEST(TcpClient, ReadUntilRefusesALineLongerThanItsMaximum) {
    // The literal is split because the digits after "\x03" would otherwise become part of the
    // escape.
    LoopbackServer server(LoopbackServer::sends("1234\x03"
                                                "12345\x03",
                                                false));
    TcpClient client;
    connectTo(client, server);
    // The maximum counts the line without its terminator: "1234" has exactly 4 bytes and passes,
    // "12345" has 5 and is refused.
    EXPECT_EQ(client.readUntil("\x03", patient, 4), "1234");
    EXPECT_EQ(errorKindOf([&] { client.readUntil("\x03", patient, 4); }), Kind::LineTooLong);
}

TEST(TcpClient, PeerClosingDuringAReadIsPeerClosed) {
    struct Case {
        const char* name;
        std::function<void(TcpClient&)> read;
        // Bytes that came before the close and that the read did not need: still readable.
        std::string left;
    };
    // After the first byte "2345" is left. That is too little for readExactly(8) and has no ETX
    // for readUntil, so both fail at the close and must leave the four bytes in place.
    const std::vector<Case> cases = {
        {"readByte", [](TcpClient& c) { c.readByte(patient); }, ""},
        {"readUpTo", [](TcpClient& c) { c.readUpTo(10, patient); }, ""},
        {"readExactly", [](TcpClient& c) { c.readExactly(8, patient); }, "2345"},
        {"readUntil", [](TcpClient& c) { c.readUntil("\x03", patient); }, "2345"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server([](LoopbackConnection& connection) {
            connection.send("12345");
            connection.receive(1);
            connection.close();
        });
        TcpClient client;
        connectTo(client, server);
        ASSERT_EQ(client.readByte(patient), std::optional<std::uint8_t>('1'));
        client.write(step);
        if (c.left.empty()) {
            // These two are served from the input buffer as long as it holds anything.
            ASSERT_EQ(client.readExactly(4, patient), "2345");
        }

        EXPECT_EQ(errorKindOf([&] { c.read(client); }), Kind::PeerClosed);
        EXPECT_FALSE(client.connected());
        // The client remembers that the peer closed, so a write reports that and not NotConnected,
        // even while bytes are still waiting to be read.
        EXPECT_EQ(errorKindOf([&] { client.write("x"); }), Kind::PeerClosed);
        ASSERT_EQ(client.available(), c.left.size());
        if (!c.left.empty()) {
            EXPECT_EQ(client.readUpTo(10, patient), c.left);
        }
        // With the left bytes read, the reason for the lost connection shows again; only the
        // disconnect below replaces it by NotConnected.
        EXPECT_EQ(errorKindOf([&] { client.readByte(patient); }), Kind::PeerClosed);

        client.disconnect();
        EXPECT_EQ(errorKindOf([&] { client.readByte(patient); }), Kind::NotConnected);
    }
}

TEST(TcpClient, ResetConnectionIsASocketError) {
    LoopbackServer server([](LoopbackConnection& connection) {
        connection.receive(1);
        connection.reset();
    });
    TcpClient client;
    connectTo(client, server);
    client.write(step);
    // A reset reaches the waiting read as an error and not as an orderly end of the stream, hence
    // SocketError instead of PeerClosed.
    const auto kind = errorKindOf([&] { client.readByte(patient); });
    EXPECT_EQ(kind, Kind::SocketError);
    EXPECT_FALSE(client.connected());
}

TEST(TcpClient, WritesToAPeerThatHasGoneFailWithoutSigpipe) {
    // SIGPIPE would end this test program; the write must report an error instead.
    LoopbackServer server([](LoopbackConnection& connection) { connection.close(); });
    TcpClient client;
    connectTo(client, server);
    // Waits for the script to end, so the close has been done before the first write.
    server.join();

    std::optional<Kind> kind;
    // A first write can still succeed, because the kernel takes the bytes before the peer's answer
    // to them arrives. The loop repeats until a write reports the loss and is bounded so that a
    // failure cannot hang the test.
    for (int i = 0; i < 100 && !kind; ++i) {
        try {
            client.write("frame");
        } catch (const TcpError& error) {
            kind = error.kind();
        }
    }
    ASSERT_TRUE(kind.has_value());
    // Which kind comes depends on whether the client meets the end of the stream or a socket error
    // first.
    EXPECT_TRUE(*kind == Kind::PeerClosed || *kind == Kind::SocketError);
    EXPECT_FALSE(client.connected());
}

TEST(TcpClient, EverythingButQueriesNeedsAConnection) {
    const std::vector<std::pair<const char*, std::function<void(TcpClient&)>>> calls = {
        {"write",
         [](TcpClient& c) {
             c.write("x");
         }},
        {"readByte",
         [](TcpClient& c) {
             c.readByte(patient);
         }},
        {"readUpTo",
         [](TcpClient& c) {
             c.readUpTo(1, patient);
         }},
        {"readExactly",
         [](TcpClient& c) {
             c.readExactly(1, patient);
         }},
        {"readUntil",
         [](TcpClient& c) {
             c.readUntil("\r\n", patient);
         }},
    };
    LoopbackServer server(LoopbackServer::sends("x", false));
    TcpClient fresh;
    TcpClient disconnected;
    connectTo(disconnected, server);
    disconnected.disconnect();
    // A client that was never connected and one that was disconnected must behave alike.
    for (TcpClient* client : {&fresh, &disconnected}) {
        for (const auto& [name, call] : calls) {
            SCOPED_TRACE(name);
            EXPECT_EQ(errorKindOf([&] { call(*client); }), Kind::NotConnected);
        }
        // These calls are allowed without a connection; an exception from one of them would fail
        // the test.
        EXPECT_FALSE(client->connected());
        EXPECT_EQ(client->available(), 0u);
        client->clearInput();
        client->disconnect();
    }
}

TEST(TcpClient, ClearInputDropsBufferedAndWaitingBytes) {
    LoopbackServer server([](LoopbackConnection& connection) {
        connection.send("old");
        connection.receive(1);
        connection.send("older");
        connection.receive(1);
        connection.send("new");
        connection.receiveUntilClosed();
    });
    TcpClient client;
    connectTo(client, server);
    ASSERT_EQ(client.readByte(patient), std::optional<std::uint8_t>('o'));
    client.write(step);
    // Let "older" reach the socket without reading it.
    const auto giveUp = std::chrono::steady_clock::now() + patient;
    // Seven is the "ld" left of "old" plus the five bytes of "older": available counts what waits
    // in the socket together with what is buffered.
    while (client.available() < 7 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::yield();
    }
    ASSERT_EQ(client.available(), 7u);

    client.clearInput();
    EXPECT_EQ(client.available(), 0u);
    // The server sends "new" only after this step, so clearInput cannot have dropped any of it.
    client.write(step);
    EXPECT_EQ(client.readExactly(3, patient), "new");
}

TEST(TcpClient, ConnectingAgainClosesThePreviousConnection) {
    const auto expectClosedByClient = [](LoopbackConnection& connection) {
        // Returns only when the client's side closes, which here happens without a call to
        // disconnect: connecting to the second server must do it.
        EXPECT_EQ(connection.receiveUntilClosed(), "a");
        EXPECT_TRUE(connection.clientClosed());
    };
    LoopbackServer first(expectClosedByClient);
    LoopbackServer second(LoopbackServer::sends("b", false));
    TcpClient client;
    connectTo(client, first);
    client.write("a");

    connectTo(client, second);
    EXPECT_EQ(first.received(), "a");
    // The byte comes from the second server, so the client reads from the new connection.
    EXPECT_EQ(client.readByte(patient), std::optional<std::uint8_t>('b'));
}

} // namespace
