/*
 * Plays the terminal's half of each exchange on the server's thread. serve() skips bytes until an
 * ENQ, takes the next scripted step or else the responder, and playStep() carries it through
 * handshake, request frame and answer. Its outcome decides whether serve() waits for another ENQ
 * on this connection or gives it up. The queue, the responder and the recorded frames are shared
 * with the test's thread under mutex_, which is released while a step plays, so a test can look in
 * meanwhile.
 */
#include "fakes/FakePrsk05Terminal.h"

#include <chrono>

namespace {

constexpr int STX = 0x02;
constexpr int ETX = 0x03;
constexpr int ENQ = 0x05;
constexpr int ACK = 0x06;
constexpr int NAK = 0x15;
constexpr char FS = 0x1C;

// The LRC runs over the text and its ETX but not the STX: text "0" gives 0x30 ^ 0x03 = 0x33.
unsigned char xorOf(const std::string& bytes) {
    unsigned char lrc = 0;
    for (char c : bytes) {
        lrc ^= static_cast<unsigned char>(c);
    }
    return lrc;
}

std::string byte(int value) {
    return std::string(1, static_cast<char>(value));
}

} // namespace

// The thread calls the virtual serve(), so it is started here, once the base class is fully built.
FakePrsk05Terminal::FakePrsk05Terminal() : FakeTerminalServer("FakePrsk05Terminal") {
    start();
}

// Joins the thread while serve() and this class's members still exist; leaving it to the base
// destructor would be too late.
FakePrsk05Terminal::~FakePrsk05Terminal() {
    stop();
}

void FakePrsk05Terminal::script(std::vector<Step> steps) {
    std::lock_guard lock(mutex_);
    steps_.assign(std::make_move_iterator(steps.begin()), std::make_move_iterator(steps.end()));
}

void FakePrsk05Terminal::answerEveryExchange(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

std::vector<std::string> FakePrsk05Terminal::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

bool FakePrsk05Terminal::waitUntilDone(int timeoutMs) const {
    std::unique_lock lock(mutex_);
    // A step leaves the queue before it is played, so an empty queue alone would end the wait in
    // the middle of the last exchange.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return steps_.empty() && !stepRunning_; });
}

std::string FakePrsk05Terminal::answerText(char responseCode,
                                           std::initializer_list<std::string> fields) {
    std::string text(1, responseCode);
    for (const std::string& field : fields) {
        text += FS;
        text += field;
    }
    return text;
}

void FakePrsk05Terminal::serve(int fd) {
    for (;;) {
        const int b = readByte(fd);
        if (b < 0) {
            return;
        }
        if (b != ENQ) {
            continue; // a late ACK or NAK of the host, or noise: the terminal waits for ENQ
        }
        Step step;
        Responder responder;
        {
            std::lock_guard lock(mutex_);
            if (!steps_.empty()) {
                step = std::move(steps_.front());
                steps_.pop_front();
            } else if (responder_) {
                responder = responder_;
            } else {
                continue;
            }
            // Set under the same lock that took the step, so waitUntilDone() can't see the gap
            // between the two.
            stepRunning_ = true;
        }
        // Played without the lock: reading, sending and recording take mutex_ themselves, and it
        // isn't recursive.
        const Outcome outcome = playStep(fd, step, responder);
        {
            std::lock_guard lock(mutex_);
            stepRunning_ = false;
        }
        changed_.notify_all();
        if (outcome == Outcome::Close) {
            return;
        }
    }
}

FakePrsk05Terminal::Outcome FakePrsk05Terminal::playStep(int fd, const Step& step,
                                                         const Responder& responder) {
    // Handshake: the ENQ that started the step has been read.
    for (int refused = 0; refused < step.nakEnqs; ++refused) {
        // With nakEnqs = 2 the first two ENQs get NAK and the third goes on to the ACK below;
        // other bytes in between are skipped.
        sendBytes(fd, byte(NAK));
        int b;
        while ((b = readByte(fd)) != ENQ) {
            if (b < 0) {
                return Outcome::Close;
            }
        }
    }
    if (step.ignoreEnq) {
        return Outcome::Continue;
    }
    sendBytes(fd, byte(ACK));

    // The request frame: STX, text, ETX, LRC. A repeated ENQ gets a fresh ACK.
    int b;
    while ((b = readByte(fd)) != STX) {
        if (b < 0) {
            return Outcome::Close;
        }
        if (b == ENQ) {
            sendBytes(fd, byte(ACK));
        }
    }
    std::string frame = byte(STX);
    do {
        if ((b = readByte(fd)) < 0) {
            return Outcome::Close;
        }
        frame += static_cast<char>(b);
    } while (b != ETX);
    // Read apart from the loop above because the LRC can have any value, even that of ETX.
    const int lrc = readByte(fd);
    if (lrc < 0) {
        return Outcome::Close;
    }
    frame += static_cast<char>(lrc);
    // Leaves out the STX in front and the LRC at the end: of the 4 bytes STX '0' ETX LRC,
    // substr(1, 2) keeps '0' ETX.
    const bool lrcGood = xorOf(frame.substr(1, frame.size() - 2)) == lrc;
    {
        // Recorded before any reply goes out, so a host that has seen the ACK or NAK finds its
        // frame in frames() already.
        std::lock_guard lock(mutex_);
        frames_.push_back(frame);
    }

    sendBytes(fd, step.beforeAck);
    if (step.ignoreFrame) {
        return Outcome::Continue;
    }
    if (step.nakFrame || !lrcGood) {
        sendBytes(fd, byte(NAK));
        return Outcome::Continue;
    }
    if (!step.noAck) {
        sendBytes(fd, byte(ACK));
    }
    if (step.silent) {
        return Outcome::Continue;
    }
    if (step.stall) {
        ignoreUntilClosed(fd);
        return Outcome::Close;
    }
    // False means the server is being torn down, not released.
    if (step.hold && !waitForRelease()) {
        return Outcome::Close;
    }
    if (step.hangUpOnRelease) {
        return Outcome::Close;
    }

    // The answer.
    sendBytes(fd, step.beforeAnswer);
    if (step.announceByEnq) {
        sendBytes(fd, byte(ENQ));
        if (readByte(fd) < 0) {
            return Outcome::Close;
        }
        sendBytes(fd, step.beforeStx);
    }
    const std::string answer = responder ? responder(frame) : step.answer;
    const std::string text = answer + byte(ETX);
    const unsigned char goodLrc = xorOf(text);
    if (step.closeMidAnswer) {
        // Half is rounded down: of a 7-byte answer, STX and 3 bytes go out.
        sendBytes(fd, byte(STX) + answer.substr(0, answer.size() / 2));
        return Outcome::Close;
    }
    const std::string good = byte(STX) + text + (step.omitLrc ? "" : byte(goodLrc));
    // Inverting each bit can't give the right value by chance: 0x33 becomes 0xCC.
    const std::string bad = byte(STX) + text + byte(static_cast<unsigned char>(~goodLrc));

    int badSent = 0;
    bool goodSent = false;
    // With badLrc = 2 and goodAfterBadLrc: wrong frame, NAK, wrong frame, NAK, good frame. One
    // more NAK ends the step. With badLrc = 0 the good frame goes first, and a NAK of it ends the
    // step without a repeat.
    if (step.badLrc > 0) {
        sendBytes(fd, bad);
        ++badSent;
    } else {
        sendBytes(fd, good);
        goodSent = true;
    }
    for (;;) {
        const int reply = readByte(fd);
        if (reply < 0) {
            return Outcome::Close;
        }
        if (reply == ACK) {
            return Outcome::Continue;
        }
        // serve() starts a step only on an ENQ it reads itself, so one swallowed here would cost
        // the host its next exchange.
        if (reply == ENQ) {
            // The host has given up on this answer and starts its next exchange.
            pushBack(ENQ);
            return Outcome::Continue;
        }
        if (reply != NAK) {
            continue;
        }
        if (badSent < step.badLrc) {
            sendBytes(fd, bad);
            ++badSent;
        } else if (!goodSent && step.goodAfterBadLrc) {
            sendBytes(fd, good);
            goodSent = true;
        } else {
            return Outcome::Continue;
        }
    }
}
