// The fake terminal drives the driver's tests, so its own conversations are pinned here with a
// plain socket client, byte for byte.
#include "fakes/FakePrsk05Terminal.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Step = FakePrsk05Terminal::Step;

// These are strings, not chars, so that they can be joined with + into longer expectations such as
// ACK + answerWire.
const std::string ENQ = "\x05";
const std::string ACK = "\x06";
const std::string NAK = "\x15";
const std::string STX = "\x02";
// Request: class N with field V1; LRC 'N' ^ FS ^ 'V' ^ '1' ^ ETX = 0x36.
const std::string frame = "\x02N\x1cV1\x03\x36";
// Differs from the good frame in the lowest bit of the LRC only, 0x37 for 0x36, so a refusal can
// come from nothing but the check byte.
const std::string frameBadLrc = "\x02N\x1cV1\x03\x37";
// Answer text "0", FS, "TOK" as it goes on the wire, with LRC 0x7F and the inverted 0x80.
const std::string answer = FakePrsk05Terminal::answerText('0', {"TOK"});
// The literal is split after \x02 because a hex escape takes every hex digit that follows: "\x020"
// would be read as one escape, not as STX and '0'. The LRC leaves STX out and takes ETX in: 30 ^
// 1C ^ 54 ^ 4F ^ 4B ^ 03 = 7F.
const std::string answerWire = "\x02"
                               "0\x1cTOK\x03\x7f";
const std::string answerWireBadLrc = "\x02"
                                     "0\x1cTOK\x03\x80";

// Owns one blocking loopback socket. Copying is deleted because two owners would close the same
// descriptor.
class RawClient {
public:
    // Reports failure by exception, since gtest's ASSERT macros contain a return statement and
    // cannot be used in a constructor.
    explicit RawClient(std::uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("cannot connect to the fake terminal");
        }
    }
    ~RawClient() { close(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // A failed ASSERT in here returns from this helper only; the calling test is marked as failed
    // but runs on. MSG_NOSIGNAL turns a write to a closed connection into an error result, where
    // SIGPIPE would end the whole test program.
    void send(const std::string& bytes) {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }

    // Up to `n` bytes; fewer when the peer closed or nothing came for `timeoutMs`.
    std::string read(std::size_t n, int timeoutMs = 5000) {
        // Reading byte by byte never takes more than was asked for, so whatever follows stays in
        // the socket for the next read. The timeout starts anew for each byte and does not limit
        // the call as a whole.
        std::string bytes;
        while (bytes.size() < n) {
            pollfd fd{fd_, POLLIN, 0};
            if (poll(&fd, 1, timeoutMs) <= 0) {
                break;
            }
            char c;
            // A closed connection also makes poll report the socket as ready; recv then gives 0,
            // or -1 after a reset, and both count as closed.
            if (recv(fd_, &c, 1, 0) != 1) {
                closedByPeer_ = true;
                break;
            }
            bytes += c;
        }
        return bytes;
    }

    // Waits up to the default timeout of read for the close. A byte that arrives instead is
    // consumed and lost to later reads. Once set, the flag stays set.
    bool closedByPeer() {
        read(1);
        return closedByPeer_;
    }

    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            // Makes a second call harmless: a test may close early and the destructor calls this
            // again, by which time the descriptor number could belong to another socket.
            fd_ = -1;
        }
    }

private:
    int fd_;
    bool closedByPeer_ = false;
};

// One turn of a conversation: '>' the client sends, '<' the client expects exactly these bytes,
// '.' nothing comes for a while, 'x' the terminal closes the connection.
struct Turn {
    char op;
    std::string bytes;
};

// One row of the table: steps is what the terminal is told to play, turns is what the client does
// and expects in answer.
struct Conversation {
    const char* name;
    std::vector<Step> steps;
    std::vector<Turn> turns;
};

// The common opening up to the accepted frame. Cases whose step disturbs this part, such as
// nakEnqs or ignoreFrame, spell out their turns instead.
std::vector<Turn> wellBehavedUntilAnswer() {
    return {{'>', ENQ}, {'<', ACK}, {'>', frame}, {'<', ACK}};
}

// The left operand is taken by value and extended, so the pieces can be chained without changing
// the originals.
std::vector<Turn> operator+(std::vector<Turn> a, const std::vector<Turn>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(FakePrsk05Terminal, PlaysEachScriptedConversation) {
    // Each step names only the fields that depart from the defaults. Designated initializers have
    // to follow the order in which Step declares its fields, so a new one must be put in its
    // place.
    const Conversation cases[] = {
        {"answer by STX",
         {{.answer = answer}},
         wellBehavedUntilAnswer() + std::vector<Turn>{{'<', answerWire}, {'>', ACK}}},
        {"answer announced by ENQ",
         {{.answer = answer, .announceByEnq = true}},
         wellBehavedUntilAnswer() +
             std::vector<Turn>{{'<', ENQ}, {'>', ACK}, {'<', answerWire}, {'>', ACK}}},
        {"NAK to the first two ENQs",
         {{.answer = answer, .nakEnqs = 2}},
         {{'>', ENQ},
          {'<', NAK},
          {'>', ENQ},
          {'<', NAK},
          {'>', ENQ},
          {'<', ACK},
          {'>', frame},
          {'<', ACK},
          {'<', answerWire},
          {'>', ACK}}},
        {"ENQ unanswered", {{.answer = answer, .ignoreEnq = true}}, {{'>', ENQ}, {'.', ""}}},
        {"good frame refused",
         {{.answer = answer, .nakFrame = true}},
         {{'>', ENQ}, {'<', ACK}, {'>', frame}, {'<', NAK}, {'.', ""}}},
        {"frame with a wrong LRC refused",
         {{.answer = answer}},
         {{'>', ENQ}, {'<', ACK}, {'>', frameBadLrc}, {'<', NAK}, {'.', ""}}},
        {"frame left unacknowledged",
         {{.answer = answer, .ignoreFrame = true}},
         {{'>', ENQ}, {'<', ACK}, {'>', frame}, {'.', ""}}},
        {"stray bytes before the frame's ACK",
         {{.answer = answer, .beforeAck = "01"}},
         {{'>', ENQ}, {'<', ACK}, {'>', frame}, {'<', "01" + ACK}, {'<', answerWire}, {'>', ACK}}},
        {"a second ACK before the answer",
         {{.answer = answer, .beforeAnswer = ACK}},
         wellBehavedUntilAnswer() + std::vector<Turn>{{'<', ACK + answerWire}, {'>', ACK}}},
        {"NUL and noise between ENQ announcement and STX",
         {{.answer = answer, .announceByEnq = true, .beforeStx = std::string(1, '\0') + "z"}},
         wellBehavedUntilAnswer() + std::vector<Turn>{{'<', ENQ},
                                                      {'>', ACK},
                                                      {'<', std::string(1, '\0') + "z"},
                                                      {'<', answerWire},
                                                      {'>', ACK}}},
        {"silent after the frame's ACK",
         {{.answer = answer, .silent = true}},
         wellBehavedUntilAnswer() + std::vector<Turn>{{'.', ""}}},
        {"wrong LRC, correct repeat after NAK",
         {{.answer = answer, .badLrc = 1}},
         wellBehavedUntilAnswer() +
             std::vector<Turn>{{'<', answerWireBadLrc}, {'>', NAK}, {'<', answerWire}, {'>', ACK}}},
        {"wrong LRC twice over the ENQ path, nothing after",
         {{.answer = answer, .announceByEnq = true, .badLrc = 2, .goodAfterBadLrc = false}},
         wellBehavedUntilAnswer() + std::vector<Turn>{{'<', ENQ},
                                                      {'>', ACK},
                                                      {'<', answerWireBadLrc},
                                                      {'>', NAK},
                                                      {'<', answerWireBadLrc},
                                                      {'>', NAK},
                                                      {'.', ""}}},
        {"no LRC byte",
         {{.answer = answer, .omitLrc = true}},
         wellBehavedUntilAnswer() + std::vector<Turn>{{'<', "\x02"
                                                            "0\x1cTOK\x03"},
                                                      {'.', ""},
                                                      {'>', NAK}}},
        {"connection closed mid-answer",
         {{.answer = answer, .closeMidAnswer = true}},
         wellBehavedUntilAnswer() + std::vector<Turn>{{'<', STX + "0\x1c"}, {'x', ""}}},
        {"two exchanges on one connection, ENQ beyond the script unanswered",
         {{.answer = answer}, {.answer = "1"}},
         wellBehavedUntilAnswer() + std::vector<Turn>{{'<', answerWire}, {'>', ACK}} +
             wellBehavedUntilAnswer() +
             std::vector<Turn>{{'<', "\x02"
                                     "1\x03\x32"},
                               {'>', ACK},
                               {'>', ENQ},
                               {'.', ""}}},
    };

    for (const Conversation& c : cases) {
        SCOPED_TRACE(c.name);
        // A new terminal for each case keeps script, received bytes and connection from leaking
        // into the next. The client is declared after it and is therefore destroyed first.
        FakePrsk05Terminal terminal;
        terminal.script(c.steps);
        RawClient client(terminal.port());
        std::string sent;
        for (const Turn& turn : c.turns) {
            switch (turn.op) {
            case '>':
                client.send(turn.bytes);
                sent += turn.bytes;
                break;
            case '<':
                // A mismatch or a timeout leaves the two sides out of step, so the test stops
                // here, later cases included.
                ASSERT_EQ(client.read(turn.bytes.size()), turn.bytes);
                break;
            case '.':
                // Silence is taken as proven after 100 ms, which each '.' turn adds to the running
                // time.
                EXPECT_EQ(client.read(1, 100), "");
                break;
            case 'x':
                EXPECT_TRUE(client.closedByPeer());
                break;
            }
        }
        // The client's last bytes may still be under way when the turns end, so the wait has to
        // come before received() is compared.
        EXPECT_TRUE(terminal.waitUntilDone());
        EXPECT_EQ(terminal.received(), sent);
    }
}

TEST(FakePrsk05Terminal, RecordsEveryRequestFrameAsReceived) {
    FakePrsk05Terminal terminal;
    // Two steps for two frames: one is met by the refused frame, the other by the good one.
    terminal.script({{.answer = answer}, {.answer = answer}});
    RawClient client(terminal.port());
    client.send(ENQ);
    ASSERT_EQ(client.read(1), ACK);
    client.send(frameBadLrc);
    ASSERT_EQ(client.read(1), NAK);
    client.send(ENQ);
    ASSERT_EQ(client.read(1), ACK);
    client.send(frame);
    ASSERT_EQ(client.read(1 + answerWire.size()), ACK + answerWire);
    client.send(ACK);
    ASSERT_TRUE(terminal.waitUntilDone());
    // The refused frame is listed too, and both are kept whole, from STX to the LRC byte, in order
    // of arrival.
    EXPECT_EQ(terminal.frames(), (std::vector<std::string>{frameBadLrc, frame}));
}

TEST(FakePrsk05Terminal, HeldAnswerGoesOutOnRelease) {
    FakePrsk05Terminal terminal;
    terminal.script({{.answer = answer, .hold = true}});
    RawClient client(terminal.port());
    client.send(ENQ);
    ASSERT_EQ(client.read(1), ACK);
    client.send(frame);
    ASSERT_EQ(client.read(1), ACK);
    // The frame is already acknowledged, so silence here shows that only the answer is being held
    // back.
    EXPECT_EQ(client.read(1, 100), "");
    terminal.release();
    EXPECT_EQ(client.read(answerWire.size()), answerWire);
    client.send(ACK);
    EXPECT_TRUE(terminal.waitUntilDone());
}

TEST(FakePrsk05Terminal, ScriptRunsOnAcrossConnections) {
    FakePrsk05Terminal terminal;
    terminal.script({{.answer = answer}, {.answer = answer, .announceByEnq = true}});
    {
        RawClient first(terminal.port());
        first.send(ENQ);
        ASSERT_EQ(first.read(1), ACK);
        first.send(frame);
        ASSERT_EQ(first.read(1 + answerWire.size()), ACK + answerWire);
        first.send(ACK);
    }
    // The first client closes at the end of its block; waiting until the terminal has noticed
    // keeps the two connections from overlapping.
    ASSERT_TRUE(terminal.waitUntilClosed());
    RawClient second(terminal.port());
    second.send(ENQ);
    ASSERT_EQ(second.read(1), ACK);
    second.send(frame);
    // Only the second step announces its answer by ENQ, so this byte proves that the script went
    // on and did not start over.
    ASSERT_EQ(second.read(2), ACK + ENQ);
    second.send(ACK);
    ASSERT_EQ(second.read(answerWire.size()), answerWire);
    second.send(ACK);
    EXPECT_TRUE(terminal.waitUntilDone());
    EXPECT_EQ(terminal.connections(), 2);
    EXPECT_EQ(terminal.frames().size(), 2u);
}

// The terminal program of the benchmarks: after the script, the responder answers each frame, and
// the wire log holds every byte both ways, per connection.
TEST(FakePrsk05Terminal, ResponderAnswersAfterTheScriptAndTheWireIsLogged) {
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    // Declared outside the block because the responder writes to it by reference for as long as
    // the terminal lives.
    std::string seenByResponder;
    {
        // The block ends the terminal's life before the log is read and closed below, so nothing
        // writes to the file any more.
        FakePrsk05Terminal terminal;
        terminal.logWireTo(log);
        terminal.script({{.answer = answer}});
        terminal.answerEveryExchange([&](const std::string& request) {
            seenByResponder += request;
            return answer;
        });
        RawClient client(terminal.port());
        for (int exchange = 0; exchange < 3; ++exchange) {
            client.send(ENQ);
            ASSERT_EQ(client.read(1), ACK);
            client.send(frame);
            ASSERT_EQ(client.read(1 + answerWire.size()), ACK + answerWire);
            client.send(ACK);
        }
        // The client is still in scope, so without this explicit close waitUntilClosed would have
        // nothing to wait for.
        client.close();
        ASSERT_TRUE(terminal.waitUntilDone());
        ASSERT_TRUE(terminal.waitUntilClosed());
    }
    // The scripted step answered the first exchange, the responder the other two.
    EXPECT_EQ(seenByResponder, frame + frame);

    // Besides going back to the start, this is the repositioning that C requires between writing
    // to a stream and reading from it.
    std::rewind(log);
    std::string lines;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, log)) > 0;) {
        lines.append(buffer, n);
    }
    std::fclose(log);
    // Counts occurrences, not lines, and searches on from one character after each hit.
    const auto count = [&lines](const std::string& what) {
        std::size_t found = 0;
        for (std::size_t at = lines.find(what); at != std::string::npos;
             at = lines.find(what, at + 1)) {
            ++found;
        }
        return found;
    };
    // Per exchange the client sends ENQ, the frame's 7 bytes and ACK, one line per byte; the
    // terminal sends an ACK to the ENQ, one to the frame and the answer (in one piece).
    EXPECT_EQ(count(R"("dir": "rx")"), 3u * 9u);
    EXPECT_EQ(count(R"("dir": "tx")"), 3u * 3u);
    EXPECT_EQ(count(R"("conn": 1, "dir": "rx", "hex": "05", "len": 1)"), 3u);
    // The answer's 8 bytes must stand in a single entry, once per exchange.
    EXPECT_EQ(count(R"("hex": "02 30 1C 54 4F 4B 03 7F", "len": 8)"), 3u);
    EXPECT_EQ(count(R"("event": "connected")"), 1u);
    EXPECT_EQ(count(R"("event": "closed")"), 1u);
    // Each exchange gives 9 received and 3 sent entries, so 3 * 12 = 36, plus one line for
    // connecting and one for closing: 38.
    EXPECT_EQ(count("\n"), 3u * 12u + 2u);
    // Comparing with the number of newlines checks that the event lines carry the time fields as
    // well.
    EXPECT_EQ(count(R"({"t": )"), count("\n"));
    EXPECT_EQ(count(R"(, "mono": )"), count("\n"));
}

} // namespace
