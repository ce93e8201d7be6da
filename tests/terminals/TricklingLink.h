#pragma once
// The hub's terminal link over a real socket to a fake terminal, on which the terminal starts to
// trickle at a point a test chooses: from then on the reads get the bytes of an answer one by
// one, each at its own moment on the test clock, counted from the trickle's start. A read that
// would have to wait longer than its timeout for the next byte costs that timeout and gives
// nothing, as does every read after the last byte. No real time passes for the trickle. It ends
// with the connection. Installed in the hub for the object's lifetime.
//
// Either an answer that never ends (STX, then 'x'), a byte every `gapMs` up to `limit` bytes, or
// given bytes (Scripted): the first `firstMs` after the start, the last `spreadMs` after the
// first, those between evenly spread. Several Scripted pieces play one after the other, each
// timed from the trickle's start: a pause of the terminal's own between two frames.
#include "hub/UnitDM.h"
#include "platform/ByteLink.h"
#include "platform/TcpClient.h"
#include "support/DriverSupport.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TricklingLink final : public ByteLink {
public:
    // When the trickle starts on a connection: after the host wrote bytes for which
    // `startsAfterWrite` is true, and then read `readFirst` from the socket (0: nothing).
    // `everyConnection`: each connection trickles; otherwise only the first.
    struct Start {
        std::function<bool(std::string_view)> startsAfterWrite;
        std::uint8_t readFirst = 0;
        bool everyConnection = false;
    };

    struct Scripted {
        std::string bytes;
        std::int64_t firstMs = 0;
        std::int64_t spreadMs = 0;
    };

    TricklingLink(TDM& hub, DriverClock& clock, Start start, std::int64_t gapMs = 800,
                  int limit = 1000)
        : hub_(hub), clock_(clock), start_(std::move(start)), gapMs_(gapMs), limit_(limit) {
        hub_.replaceTransport(hub_.IdTCPClientTerm, this);
    }
    TricklingLink(TDM& hub, DriverClock& clock, Start start, Scripted scripted)
        : TricklingLink(hub, clock, std::move(start), std::vector<Scripted>{std::move(scripted)}) {}
    TricklingLink(TDM& hub, DriverClock& clock, Start start, const std::vector<Scripted>& pieces)
        : TricklingLink(hub, clock, std::move(start), 0, 0) {
        for (const Scripted& piece : pieces) {
            const auto last = static_cast<std::int64_t>(piece.bytes.size()) - 1;
            for (std::int64_t index = 0; index <= last; ++index) {
                scripted_.push_back(piece.bytes[static_cast<std::size_t>(index)]);
                dues_.push_back(piece.firstMs + (last > 0 ? piece.spreadMs * index / last : 0));
            }
        }
        limit_ = static_cast<int>(scripted_.size());
    }
    ~TricklingLink() override { hub_.replaceTransport(hub_.IdTCPClientTerm, nullptr); }
    TricklingLink(const TricklingLink&) = delete;
    TricklingLink& operator=(const TricklingLink&) = delete;

    void connect(const std::string& host, std::uint16_t port, Timeout timeout) override {
        socket_.connect(host, port, timeout);
        connectTicks.push_back(clock_.tickMs());
        state_ = (connectTicks.size() == 1 || start_.everyConnection) ? State::Armed : State::Off;
        trickled = 0;
    }
    void disconnect() noexcept override {
        socket_.disconnect();
        state_ = State::Off;
    }
    bool connected() const override { return socket_.connected(); }
    bool peerHasClosed() const override {
        return state_ != State::Trickling && socket_.peerHasClosed();
    }
    void write(std::string_view bytes, Timeout timeout = defaultWriteTimeout) override {
        socket_.write(bytes, timeout);
        if (state_ == State::Trickling) {
            writtenWhileTrickling.append(bytes);
        }
        if (state_ == State::Armed && start_.startsAfterWrite(bytes)) {
            state_ = State::Reading;
            startTrickleIf(start_.readFirst == 0);
        }
    }
    std::optional<std::uint8_t> readByte(Timeout timeout) override {
        if (state_ != State::Trickling) {
            const std::optional<std::uint8_t> byte = socket_.readByte(timeout);
            startTrickleIf(state_ == State::Reading && byte == start_.readFirst);
            return byte;
        }
        if (trickled >= limit_) {
            clock_.advance(timeout.count());
            return std::nullopt;
        }
        const std::int64_t wait = startTick_ + dueMs(trickled) - clock_.tickMs();
        if (wait > timeout.count()) {
            clock_.advance(timeout.count());
            return std::nullopt;
        }
        clock_.advance(std::max<std::int64_t>(wait, 0));
        const int index = trickled++;
        if (!dues_.empty()) {
            return static_cast<std::uint8_t>(scripted_[static_cast<std::size_t>(index)]);
        }
        return static_cast<std::uint8_t>(index == 0 ? 0x02 : 'x');
    }
    std::optional<std::string> readExactly(std::size_t count, Timeout timeout) override {
        return socket_.readExactly(count, timeout);
    }
    std::optional<std::string> readUntil(std::string_view terminator, Timeout timeout,
                                         std::size_t maxLength = defaultMaxLineLength) override {
        return socket_.readUntil(terminator, timeout, maxLength);
    }
    void clearInput() noexcept override { socket_.clearInput(); }

    std::vector<std::int64_t> connectTicks; // the test clock at each connect
    int trickled = 0;                       // bytes trickled on the current connection
    std::string writtenWhileTrickling;      // what the host wrote once a trickle had started

private:
    enum class State { Off, Armed, Reading, Trickling };

    void startTrickleIf(bool starts) {
        if (starts) {
            state_ = State::Trickling;
            startTick_ = clock_.tickMs();
        }
    }
    // When byte `index` arrives, counted from the trickle's start.
    std::int64_t dueMs(int index) const {
        if (dues_.empty()) {
            return (index + 1) * gapMs_;
        }
        return dues_[static_cast<std::size_t>(index)];
    }

    TDM& hub_;
    DriverClock& clock_;
    Start start_;
    std::int64_t gapMs_;
    int limit_;
    std::string scripted_;           // the given bytes of all pieces
    std::vector<std::int64_t> dues_; // when each arrives; empty without given bytes
    State state_ = State::Off;
    std::int64_t startTick_ = 0;
    TcpClient socket_;
};
