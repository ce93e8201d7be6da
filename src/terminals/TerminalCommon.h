#pragma once
// What the drivers of both terminal protocols share: the helpers that put an answer's terminal
// ID and card block into the hub's result, and the bounds of the link exchanges.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

class TDM;
class payException;
struct CardInfo;

// Far above any answer with both receipts: a peer that streams bytes without ever sending ETX
// must not keep the main thread reading for good. An answer that reaches it unfinished is
// refused like one with a wrong checksum. The fuzz build sets a smaller bound
// (LUMIRA_MAX_ANSWER_LENGTH): the links read byte by byte, and a million instrumented reads per
// input would leave the fuzzer time for little else.
#ifndef LUMIRA_MAX_ANSWER_LENGTH
#define LUMIRA_MAX_ANSWER_LENGTH (1024 * 1024)
#endif
inline constexpr std::size_t maxAnswerLength = LUMIRA_MAX_ANSWER_LENGTH;
static_assert(maxAnswerLength > 0);

// How many silent reads of the link's read timeout the wait for the terminal's answer makes
// before it asks the operator whether to go on waiting: cardTimeout / readTimeout, at least one
// (also when the read timeout is 0 or less, which leaves nothing to divide by).
int answerWaitReads(int cardTimeout, int readTimeout);

// The pause after a refused ENQ before the next one: a terminal that refuses the line is asked
// again at a human pace (about ten times a second), not as fast as the link carries bytes.
inline constexpr std::chrono::milliseconds lineRequestPause{100};

// No end beyond a wait's own: the cap of an exchange that is not part of a bounded whole.
inline constexpr std::int64_t noWaitCap = std::numeric_limits<std::int64_t>::max();

// Asks the terminal for the line (ENQ) until it acknowledges, after dropping unread input each
// time. A refusal (NAK, or any byte but ACK) is followed by lineRequestPause on the hub clock. A
// terminal that keeps refusing is asked again only as long as an answer may take ([timeouts]
// cardTimeout on the hub clock), and never once the hub clock has reached `capTickMs`: the
// program must not freeze on a terminal that never says yes. False: no line (ENQ not sent, a
// silent read, or the time is up).
bool requestLine(TDM& dm, std::int64_t capTickMs = noWaitCap);

// What the terminal did with a request frame. Its first reply decides whether it may have taken
// the request: anything but a NAK (or no reply at all) means it may have.
struct FrameReply {
    enum class Kind {
        Acknowledged, // ACK
        Refused,      // NAK, or no reply at all: the terminal did not take the request
        AnswerBegun,  // STX or ENQ: the terminal took the request and answers at once (`byte`)
        Unclear,      // other bytes first, then no ACK, STX or ENQ: the outcome is unknown
    };
    Kind kind = Kind::Refused;
    std::uint8_t byte = 0;
};

// Reads the reply to the request frame just written. Other bytes are dropped while ACK, STX or
// ENQ is awaited, for at most [timeouts] cardTimeout on the hub clock and never past `capTickMs`.
// As soon as the first reply is not a NAK, `taken` and TDM::answerOutstanding are set (before any
// later read can find the link broken).
FrameReply awaitFrameReply(TDM& dm, bool& taken, std::int64_t capTickMs = noWaitCap);

// The shortest time an answer that has begun is given to arrive, however short cardTimeout is:
// a terminal that sends a long answer (both receipts) at its own pace still gets it through.
inline constexpr std::int64_t minAnswerTransmissionMs = 10000;

// The time an answer may take to arrive once it has begun (its first byte read: PRSK05's STX or
// ENQ, ECR2's ENQ announcement): [timeouts] cardTimeout, never less than minAnswerTransmissionMs,
// on the hub clock from that byte, never past the cap (a recovery query ends with its cycle). The
// wait for the first byte is no part of it: that is counted in read timeouts and ends with the
// operator's question. A customer who pays at the end of the wait must not have the approval cut
// off while it is on its way. A frame the terminal repeats after our NAK has the same time from
// its own STX (see refuseAnswer and skipToAnswerFrame).
class AnswerTransmission {
public:
    // Begins now.
    explicit AnswerTransmission(TDM& dm, std::int64_t capTickMs = noWaitCap);
    // Our NAK asks for the frame again: its STX is awaited within the time, counted anew from
    // now, and the repeated frame has a time of its own from that STX (repeatBegins).
    void awaitRepeat();
    // An STX was read: a frame repeated after our NAK has its time from now. Any other frame
    // keeps the time it has.
    void repeatBegins();
    bool spent() const;
    // The moment it is spent, on the hub clock.
    std::int64_t endTickMs() const { return end_; }

private:
    void restart();

    TDM& dm_;
    std::int64_t cap_;
    std::int64_t end_ = 0;
    bool repeatAwaited_ = false;
};

// The text of an answer frame after its STX, and how it ended.
struct AnswerText {
    enum class End {
        Etx,       // through ETX
        Silence,   // a read timed out within the time: the check byte decides, as for a wrong one
        TooLong,   // maxAnswerLength bytes without ETX: unfinished
        OutOfTime, // the transmission's time ran out without ETX: unfinished
    };
    std::string text; // through ETX when it came
    End end = End::Silence;
    // An incomplete answer, however its bytes keep coming: refused, never read.
    bool unfinished() const { return end == End::TooLong || end == End::OutOfTime; }
};

// Reads the text of an answer frame whose STX has been read, through ETX, within the
// transmission's time and maxAnswerLength bytes.
AnswerText readAnswerText(TDM& dm, const AnswerTransmission& transmission);

// Refuses the answer frame `refused` with NAK. The frame the terminal repeats for it is awaited
// (AnswerTransmission::awaitRepeat); an answer whose time ran out is incomplete, and nothing more
// is awaited for it (its transmission stays spent).
void refuseAnswer(TDM& dm, AnswerTransmission& transmission, const AnswerText& refused);

// Skips to the STX of the next answer frame: false when a NUL byte, a silent read or the spent
// transmission ends the wait first (as does a stream of other bytes, after [timeouts]
// cardTimeout). A frame repeated after our NAK has its own time from the STX found.
bool skipToAnswerFrame(TDM& dm, AnswerTransmission& transmission);

// A write or read that found the link gone (-2002, -2003): once the terminal has taken the frame,
// that is a broken link like any other, and the customer may have paid.
bool linkGone(const payException& error);

// After an exchange that ended in a broken link (-2002, -2003, -2004) or without an answer
// (-2004, -2031), nobody knows what state the terminal's end of the connection is in (a terminal
// stuck in the transaction answers nothing more on it): the terminal link is closed, so that the
// next operation connects afresh. Other errors leave the link as they found it.
void closeLinkAfterFailure(TDM& dm, const payException& error);

// Connects the terminal link unless it is connected. False only when there is no terminal to
// connect to (type NONE): the request then ends without the terminal. A terminal that took the
// connection and hung up at once is a broken link, not an absent terminal: TcpError PeerClosed,
// which the drivers report as -2004. A failed connect raises -2000 (TDM::connectTerminal).
bool connectForExchange(TDM& dm);

// The operator's question after the terminal was silent for the wait for the answer's first byte
// (answerWaitReads): going on waiting returns; No raises payException -2031 "Card waiting ENQ
// timeout".
void askToKeepWaiting();

// The hub's current result takes `card` as its card block (nothing happens when `card` is that
// block itself).
void copyCardData(TDM& dm, const CardInfo& card);

// The current result's terminal ID and the in-memory [terminal] terminal_ID become `id`; the ini
// file is not written.
void setTerminalId(TDM& dm, const std::string& id);

// `text` up to its first NUL byte: the answer text that the drivers hand their parsers.
std::string upToFirstNul(const std::string& text);
