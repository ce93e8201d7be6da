#pragma once
// The hub's terminal link over a real socket to a fake terminal, on which the terminal starts to
// trickle at a point a test chooses: from then on every read gets one more byte of an answer that
// never ends (STX, then 'x'), each after `gapMs` on the test clock, and after `limit` bytes
// nothing more (a silent read costs its timeout on the test clock). No real time passes for the
// trickle. It ends with the connection. Installed in the hub for the object's lifetime.
#include "hub/UnitDM.h"
#include "platform/ByteLink.h"
#include "platform/TcpClient.h"
#include "support/DriverSupport.h"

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

    TricklingLink(TDM& hub, DriverClock& clock, Start start, std::int64_t gapMs = 800,
                  int limit = 1000)
        : hub_(hub), clock_(clock), start_(std::move(start)), gapMs_(gapMs), limit_(limit) {
        hub_.replaceTransport(hub_.IdTCPClientTerm, this);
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
        if (state_ == State::Armed && start_.startsAfterWrite(bytes)) {
            state_ = start_.readFirst == 0 ? State::Trickling : State::Reading;
        }
    }
    std::optional<std::uint8_t> readByte(Timeout timeout) override {
        if (state_ != State::Trickling) {
            const std::optional<std::uint8_t> byte = socket_.readByte(timeout);
            if (state_ == State::Reading && byte == start_.readFirst) {
                state_ = State::Trickling;
            }
            return byte;
        }
        if (trickled >= limit_) {
            clock_.advance(timeout.count());
            return std::nullopt;
        }
        clock_.advance(gapMs_);
        return static_cast<std::uint8_t>(trickled++ == 0 ? 0x02 : 'x');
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

private:
    enum class State { Off, Armed, Reading, Trickling };

    TDM& hub_;
    DriverClock& clock_;
    Start start_;
    std::int64_t gapMs_;
    int limit_;
    State state_ = State::Off;
    TcpClient socket_;
};
