#pragma once
// A CSOB payment terminal speaking the PRSK05 link on a loopback port, for tests of the terminal
// driver. It plays the terminal's side of each exchange: it acknowledges the host's ENQ, reads
// and checks the request frame, acknowledges it and answers with a scripted frame, announced by
// STX straight away or by ENQ (then it waits for the host's ACK first). It records every byte it
// receives and can misbehave on request.
//
//   FakePrsk05Terminal terminal;
//   terminal.script({{.answer = FakePrsk05Terminal::answerText('0', {"TOK", "A123456"})}});
//   ... connect the driver to 127.0.0.1:terminal.port() and run an operation ...
//   terminal.waitUntilDone();
//   EXPECT_EQ(terminal.frames().at(0), expectedFrame);
//
// One script step serves one exchange, which starts with the host's ENQ; an ENQ that comes while
// no step is left is recorded and not answered. Connections are served one after the other, and
// the script runs on across them. The terminal's own wire constants are written out here on
// purpose, so that a wrong constant in the driver does not pass unnoticed.
#include "fakes/FakeTerminalServer.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class FakePrsk05Terminal final : public FakeTerminalServer {
public:
    // One exchange. Only `answer` is needed for a well-behaved terminal.
    struct Step {
        // The answer frame's text between STX and ETX: the response code and the FS-separated
        // fields. The terminal adds STX, ETX and the LRC.
        std::string answer{};
        // Announce the answer with ENQ and wait for the host's ACK before sending STX.
        bool announceByEnq = false;

        // Misbehaviour, in the order an exchange meets it.
        int nakEnqs = 0;              // answer the first n ENQs of the step with NAK
        bool ignoreEnq = false;       // leave the ENQ unanswered; the step ends there
        std::string beforeAck{};      // stray bytes before the frame's acknowledgement
        bool nakFrame = false;        // refuse a good request frame with NAK; the step ends
        bool ignoreFrame = false;     // leave the frame unacknowledged; the step ends
        bool noAck = false;           // answer at once instead of acknowledging the frame
        bool silent = false;          // acknowledge the frame, never answer; the step ends
        bool stall = false;           // acknowledge the frame, then answer nothing more on this
                                      // connection (stuck in the transaction) until it closes
        bool hold = false;            // answer only after release()
        bool hangUpOnRelease = false; // with hold: close the connection instead of answering
        std::string beforeAnswer{};   // stray bytes before the answer's STX or ENQ
        std::string beforeStx{};      // ENQ announcement: bytes after the host's ACK, before STX
        int badLrc = 0;               // send the answer with a wrong LRC (the good one with every
                                      // bit inverted) this often: once, then after each NAK
        bool goodAfterBadLrc = true;  // a NAK of the last wrong one gets the correct frame
        bool omitLrc = false;         // end the answer at ETX without an LRC byte
        bool closeMidAnswer = false;  // send STX and the first half of the answer, then close
    };

    // Listens on 127.0.0.1 at a free port and serves until destroyed.
    FakePrsk05Terminal();
    ~FakePrsk05Terminal() override;
    FakePrsk05Terminal(const FakePrsk05Terminal&) = delete;
    FakePrsk05Terminal& operator=(const FakePrsk05Terminal&) = delete;

    // Replaces the steps not yet started.
    void script(std::vector<Step> steps);

    // The answer text for a request frame (STX through the LRC byte).
    using Responder = std::function<std::string(const std::string& frame)>;
    // Once the script has run out, every exchange is played as a well-behaved step whose answer
    // `responder` chooses from the request frame (a terminal that answers for as long as it
    // runs). An empty responder turns this off again.
    void answerEveryExchange(Responder responder);

    // Every request frame received, STX through the LRC byte as it came, also the refused ones.
    std::vector<std::string> frames() const;

    // Waits until every scripted step has ended. False when that did not happen in time.
    bool waitUntilDone(int timeoutMs = 5000) const;

    // An answer text: the response code, then FS and each field (tag letter and value).
    static std::string answerText(char responseCode, std::initializer_list<std::string> fields);

private:
    enum class Outcome { Continue, Close };

    void serve(int fd) override;
    // `responder`: set for a step of its own (the script had run out), which it answers.
    Outcome playStep(int fd, const Step& step, const Responder& responder);

    std::deque<Step> steps_;
    Responder responder_;
    bool stepRunning_ = false;
    std::vector<std::string> frames_;
};
