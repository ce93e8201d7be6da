#pragma once
// A scripted peer in place of the socket, for the targets that fuzz the readers of the terminal
// and print-manager links: the input decides every byte the peer sends, where a read times out,
// where the peer hangs up, and what the operator answers in a message box.
//
// The script is the input's bytes as they are, with 0xFF as the escape:
//   FF FF      a data byte 0xFF
//   FF 'P'     a pause: the bytes after it have not arrived yet (a clear of the input stops here)
//   FF 'T'     one read times out here
//   FF 'C'     the peer closes the connection: the read that reaches it fails, and so does
//              everything after it
//   FF 'E'     the connection breaks (a socket error)
//   FF 'W'     the next write fails: the peer has gone (reached by a write, skipped by a read)
//   FF 'F'     the next connect fails
//   FF 'R' b n the byte b, (n + 1) times the link's repeat unit, which the target chooses so that
//              its reader's bounds lie within reach (on the terminal links n = 255 is exactly the
//              answer bound); handed out as it is read, so a long run costs only what is read
//   FF 'Y' / 'N' / 'O' / 'X'  the operator answers the next box Yes / No / OK / Cancel
// Other escapes mean nothing. A read that finds the script used up times out; a box that finds
// no answer in the script is answered No (Yes/No boxes), OK (OK boxes) or Cancel.
//
// The script runs on across connections: a disconnect drops what had arrived (up to the next
// pause, timeout or hang-up), and the next connect goes on from there.
//
// Time: every timed-out read moves the hub clock on by its timeout, every byte read by 1 ms.
#include "FuzzHub.h"

#include "platform/ByteLink.h"
#include "platform/MessageBox.h"
#include "platform/TcpClient.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class ScriptedLink final : public ByteLink {
public:
    enum class Kind { Data, Pause, Timeout, Close, Break, WriteFails, ConnectFails, Answer };
    struct Event {
        Kind kind;
        std::string bytes;       // Data: the bytes, or the one byte a repeat sends
        std::size_t repeats = 0; // Data: how many times bytes[0] comes (0: bytes as they are)
        int answer = 0;          // Answer

        std::size_t size() const { return repeats > 0 ? repeats : bytes.size(); }
    };
    // One write, and how many single-byte reads (readByte) had been made before it.
    struct Write {
        std::string bytes;
        std::size_t readsBefore;
    };
    // The write the script made fail, and how many writes went before it.
    struct FailedWrite {
        std::string bytes;
        std::size_t writesBefore;
    };
    // What a readByte gave: the byte, or one of these.
    static constexpr int timedOut = -1;
    static constexpr int broken = -2;
    // The most the script hands over in one receive.
    static constexpr std::size_t receiveSize = 4096;

    // `repeatUnit`: the bytes of one step of an 'R' escape. All 'R' escapes of one script
    // together send at most three times 256 steps: three answers that reach the bound.
    explicit ScriptedLink(std::size_t repeatUnit)
        : repeatUnit_(repeatUnit), maxRepeated_(3 * 256 * repeatUnit) {}

    // A fresh script for a fresh connection: nothing of the previous one is left.
    void load(const std::uint8_t* data, std::size_t size) {
        events_.clear();
        std::size_t repeated = 0;
        const auto addData = [this](char byte) {
            if (events_.empty() || events_.back().kind != Kind::Data ||
                events_.back().repeats > 0) {
                events_.push_back({Kind::Data, {}, 0, 0});
            }
            events_.back().bytes += byte;
        };
        const auto add = [this](Kind kind, int answer = 0) {
            events_.push_back({kind, {}, 0, answer});
        };
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] != 0xFF) {
                addData(static_cast<char>(data[i]));
                continue;
            }
            if (++i >= size) {
                break;
            }
            switch (data[i]) {
            case 0xFF:
                addData('\xff');
                break;
            case 'P':
                add(Kind::Pause);
                break;
            case 'T':
                add(Kind::Timeout);
                break;
            case 'C':
                add(Kind::Close);
                break;
            case 'E':
                add(Kind::Break);
                break;
            case 'W':
                add(Kind::WriteFails);
                break;
            case 'F':
                add(Kind::ConnectFails);
                break;
            case 'Y':
                add(Kind::Answer, IDYES);
                break;
            case 'N':
                add(Kind::Answer, IDNO);
                break;
            case 'O':
                add(Kind::Answer, IDOK);
                break;
            case 'X':
                add(Kind::Answer, IDCANCEL);
                break;
            case 'R':
                if (i + 2 < size) {
                    const std::size_t count = (std::size_t{data[i + 2]} + 1) * repeatUnit_;
                    if (repeated + count <= maxRepeated_) {
                        repeated += count;
                        events_.push_back(
                            {Kind::Data, std::string(1, static_cast<char>(data[i + 1])), count, 0});
                    }
                }
                i += 2;
                break;
            default:
                break;
            }
        }
        next_ = 0;
        offset_ = 0;
        dropUnread();
        connected_ = false;
        closedByPeer_ = false;
        broke_ = false;
        writeFailed_ = false;
        failedWrite_.reset();
        connectsFailed_ = 0;
        silentReadsAtEnd_ = 0;
        reads_.clear();
        pieces_.clear();
        writes_.clear();
    }

    // ---- ByteLink ----

    void connect(const std::string&, std::uint16_t, Timeout) override {
        disconnect();
        if (at(Kind::ConnectFails)) {
            ++next_;
            ++connectsFailed_;
            throw TcpError(TcpError::Kind::ConnectFailed, "Cannot connect: scripted refusal");
        }
        connected_ = true;
    }

    void disconnect() noexcept override {
        if (connected_) {
            clearInput();
        }
        connected_ = false;
        closedByPeer_ = false;
        dropUnread();
    }

    bool connected() const override { return connected_; }

    bool peerHasClosed() const override {
        return connected_ && unread().empty() && (at(Kind::Close) || at(Kind::Break));
    }

    void write(std::string_view bytes, Timeout) override {
        throwIfNoSocket();
        if (at(Kind::WriteFails)) {
            ++next_;
            writeFailed_ = true;
            failedWrite_ = FailedWrite{std::string(bytes), writes_.size()};
            closedByPeer_ = true;
            connected_ = false;
            throw TcpError(TcpError::Kind::PeerClosed, "Connection closed by the peer.");
        }
        writes_.push_back({std::string(bytes), reads_.size()});
    }

    std::optional<std::uint8_t> readByte(Timeout timeout) override {
        try {
            if (inPos_ == in_.size() && !fill(timeout)) {
                reads_.push_back(timedOut);
                return std::nullopt;
            }
        } catch (const TcpError&) {
            reads_.push_back(broken);
            throw;
        }
        const auto byte = static_cast<std::uint8_t>(in_[inPos_]);
        skip(1);
        reads_.push_back(byte);
        return byte;
    }

    std::optional<std::string> readExactly(std::size_t count, Timeout timeout) override {
        while (unread().size() < count) {
            if (!fill(timeout)) {
                pieces_.push_back(std::nullopt);
                return std::nullopt;
            }
        }
        pieces_.push_back(take(count));
        return pieces_.back();
    }

    // TcpClient's line reader on the script's bytes.
    std::optional<std::string> readUntil(std::string_view terminator, Timeout timeout,
                                         std::size_t maxLength) override {
        if (terminator.empty()) {
            throw std::invalid_argument("readUntil needs a terminator");
        }
        std::size_t searchFrom = 0;
        for (;;) {
            const std::string_view data = unread();
            const std::size_t at = data.find(terminator, searchFrom);
            if (at != std::string::npos && at <= maxLength) {
                std::string line(data.substr(0, at));
                take(at + terminator.size());
                pieces_.push_back(line);
                return line;
            }
            const std::size_t tail = terminator.size() - 1;
            const std::size_t lineSoFar = data.size() > tail ? data.size() - tail : 0;
            if (at != std::string::npos || lineSoFar > maxLength) {
                throw TcpError(TcpError::Kind::LineTooLong, "No line end within the maximum.");
            }
            searchFrom = lineSoFar;
            if (!fill(timeout)) {
                pieces_.push_back(std::nullopt);
                return std::nullopt;
            }
        }
    }

    // The unread bytes, and those of the script that have arrived: the data up to the next
    // pause, timeout or hang-up.
    void clearInput() noexcept override {
        dropUnread();
        if (!connected_) {
            return;
        }
        while (next_ < events_.size() && events_[next_].kind == Kind::Data) {
            ++next_;
            offset_ = 0;
        }
    }

    // ---- The operator ----

    // The answer the script gives the box now shown, or 0 when it gives none here.
    int takeAnswer() {
        if (!at(Kind::Answer)) {
            return 0;
        }
        return events_[next_++].answer;
    }

    // ---- What happened ----

    // Every single-byte read in order: the byte, timedOut or broken.
    const std::vector<int>& reads() const { return reads_; }
    // What every readExactly and readUntil gave, in order (nothing on a timeout).
    const std::vector<std::optional<std::string>>& pieces() const { return pieces_; }
    const std::vector<Write>& writes() const { return writes_; }
    // The peer hung up or the connection broke (a read or a write found it).
    bool broke() const { return broke_ || writeFailed_; }
    bool writeFailed() const { return writeFailed_; }
    // The last write the script made fail, if any.
    const std::optional<FailedWrite>& failedWrite() const { return failedWrite_; }
    // Connects the script refused.
    int connectsFailed() const { return connectsFailed_; }
    // Reads that timed out only because the script was used up: a reader that keeps reading
    // silence for ever shows here.
    int silentReadsAtEnd() const { return silentReadsAtEnd_; }

private:
    bool at(Kind kind) const { return next_ < events_.size() && events_[next_].kind == kind; }

    void throwIfNoSocket() const {
        if (connected_) {
            return;
        }
        if (closedByPeer_) {
            throw TcpError(TcpError::Kind::PeerClosed, "Connection closed by the peer.");
        }
        throw TcpError(TcpError::Kind::NotConnected, "Not connected.");
    }

    // More bytes into the input buffer, as one receive from the socket: false when the read
    // times out.
    bool fill(Timeout timeout) {
        throwIfNoSocket();
        for (;;) {
            if (next_ >= events_.size()) {
                ++silentReadsAtEnd_;
                fuzzClock().advance(timeout.count());
                return false;
            }
            Event& event = events_[next_];
            switch (event.kind) {
            case Kind::Data: {
                const std::size_t count = std::min(receiveSize, event.size() - offset_);
                in_.erase(0, inPos_);
                inPos_ = 0;
                if (event.repeats > 0) {
                    in_.append(count, event.bytes[0]);
                } else {
                    in_.append(event.bytes, offset_, count);
                }
                offset_ += count;
                if (offset_ == event.size()) {
                    ++next_;
                    offset_ = 0;
                }
                return true;
            }
            case Kind::Timeout:
                ++next_;
                fuzzClock().advance(timeout.count());
                return false;
            case Kind::Close:
            case Kind::Break: {
                ++next_;
                const bool close = event.kind == Kind::Close;
                broke_ = true;
                closedByPeer_ = close;
                connected_ = false;
                dropUnread();
                throw TcpError(close ? TcpError::Kind::PeerClosed : TcpError::Kind::SocketError,
                               close ? "Connection closed by the peer."
                                     : "Socket error: connection reset by peer");
            }
            default:
                // Pauses, and what only writes, connects or boxes take.
                ++next_;
                break;
            }
        }
    }

    std::string_view unread() const { return std::string_view(in_).substr(inPos_); }
    void dropUnread() {
        in_.clear();
        inPos_ = 0;
    }

    std::string take(std::size_t count) {
        std::string bytes = in_.substr(inPos_, count);
        skip(bytes.size());
        return bytes;
    }

    void skip(std::size_t count) {
        inPos_ += count;
        if (inPos_ == in_.size()) {
            dropUnread();
        }
        fuzzClock().advance(static_cast<std::int64_t>(count));
    }

    const std::size_t repeatUnit_;
    const std::size_t maxRepeated_;
    std::vector<Event> events_;
    std::size_t next_ = 0;   // the event the peer is at
    std::size_t offset_ = 0; // within a Data event
    std::string in_;         // received; read up to inPos_
    std::size_t inPos_ = 0;
    bool connected_ = false;
    bool closedByPeer_ = false;
    bool broke_ = false;
    bool writeFailed_ = false;
    std::optional<FailedWrite> failedWrite_;
    int connectsFailed_ = 0;
    int silentReadsAtEnd_ = 0;
    std::vector<int> reads_;
    std::vector<std::optional<std::string>> pieces_;
    std::vector<Write> writes_;
};

// The operator: each box is answered by the script where the peer is at, or by the fallback.
class ScriptedOperator final : public MessageBoxService {
public:
    explicit ScriptedOperator(ScriptedLink& link) : link_(link) { setMessageBoxService(this); }
    ~ScriptedOperator() override { setMessageBoxService(nullptr); }
    ScriptedOperator(const ScriptedOperator&) = delete;
    ScriptedOperator& operator=(const ScriptedOperator&) = delete;

    int show(void*, const QString& caption, const QString& text, unsigned flags) override {
        int answer = link_.takeAnswer();
        if (answer == 0) {
            switch (flags & MB_TYPEMASK) {
            case MB_YESNO:
            case MB_YESNOCANCEL:
                answer = IDNO;
                break;
            case MB_OK:
                answer = IDOK;
                break;
            default:
                answer = IDCANCEL;
                break;
            }
        }
        shown_.push_back({caption, text, flags, answer, link_.writes().size()});
        return answer;
    }

    struct Box {
        QString caption;
        QString text;
        unsigned flags;
        int answer;
        std::size_t writesBefore; // the link's writes made before the box was shown
    };
    const std::vector<Box>& shown() const { return shown_; }
    void clear() { shown_.clear(); }

private:
    ScriptedLink& link_;
    std::vector<Box> shown_;
};

// The single-byte reads before `end` finish with an answer frame as both terminal links receive
// it: STX, the bytes of `text`, a timed-out read where the text does not end in ETX (the text is
// then what came before the silence), and the check byte, the XOR of the text's bytes (a read
// that timed out counts as 0).
inline bool framedAnswerEndsAt(const std::vector<int>& reads, std::size_t end,
                               const std::string& text) {
    constexpr int stx = 0x02;
    constexpr char etx = 0x03;
    const bool cut = text.empty() || text.back() != etx;
    const std::size_t length = 1 + text.size() + (cut ? 1 : 0) + 1;
    if (end > reads.size() || end < length) {
        return false;
    }
    std::size_t at = end - length;
    if (reads[at++] != stx) {
        return false;
    }
    int check = 0;
    for (const char c : text) {
        const int byte = static_cast<std::uint8_t>(c);
        if (reads[at++] != byte) {
            return false;
        }
        check ^= byte;
    }
    if (cut && reads[at++] != ScriptedLink::timedOut) {
        return false;
    }
    const int sent = reads[at];
    return sent != ScriptedLink::broken && (sent == ScriptedLink::timedOut ? 0 : sent) == check;
}

// As framedAnswerEndsAt, for an answer known only up to its first NUL byte (what the drivers
// keep of it): some text of at most `maxLength` bytes that reads as `upToNul` up to its first
// NUL ends at `end` so.
inline bool checkedAnswerEndsAt(const std::vector<int>& reads, std::size_t end,
                                const std::string& upToNul, std::size_t maxLength) {
    if (framedAnswerEndsAt(reads, end, upToNul)) {
        return true;
    }
    end = std::min(end, reads.size());
    // The text is the reads before the check byte (and before the silent read of a cut text).
    for (const std::size_t silent : {std::size_t{0}, std::size_t{1}}) {
        std::string text;
        for (std::size_t at = end >= 1 + silent ? end - 1 - silent : 0;
             at > 0 && text.size() < maxLength; --at) {
            const int byte = reads[at - 1];
            if (byte < 0) {
                break;
            }
            text.insert(text.begin(), static_cast<char>(byte));
            if (text.size() > upToNul.size() && text.compare(0, upToNul.size(), upToNul) == 0 &&
                text[upToNul.size()] == '\0' && framedAnswerEndsAt(reads, end, text)) {
                return true;
            }
        }
    }
    return false;
}
