#pragma once
// The hub's terminal link over a real socket whose writes fail where a test says: a failing write
// closes the connection and raises as TcpClient's write does when the peer has gone. Installed in
// the hub for the object's lifetime.
#include "hub/UnitDM.h"
#include "platform/ByteLink.h"
#include "platform/TcpClient.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>

class FailingWritesLink final : public ByteLink {
public:
    // `fails(bytes)` decides whether the write of `bytes` fails (every write, every connection).
    FailingWritesLink(TDM& hub, std::function<bool(std::string_view)> fails)
        : hub_(hub), fails_(std::move(fails)) {
        hub_.replaceTransport(hub_.IdTCPClientTerm, this);
    }
    ~FailingWritesLink() override { hub_.replaceTransport(hub_.IdTCPClientTerm, nullptr); }
    FailingWritesLink(const FailingWritesLink&) = delete;
    FailingWritesLink& operator=(const FailingWritesLink&) = delete;

    void connect(const std::string& host, std::uint16_t port, Timeout timeout) override {
        socket_.connect(host, port, timeout);
    }
    void disconnect() noexcept override { socket_.disconnect(); }
    bool connected() const override { return socket_.connected(); }
    bool peerHasClosed() const override { return socket_.peerHasClosed(); }
    void write(std::string_view bytes, Timeout timeout = defaultWriteTimeout) override {
        if (fails_(bytes)) {
            socket_.disconnect();
            throw TcpError(TcpError::Kind::PeerClosed, "Connection closed by the peer.");
        }
        socket_.write(bytes, timeout);
    }
    std::optional<std::uint8_t> readByte(Timeout timeout) override {
        return socket_.readByte(timeout);
    }
    std::optional<std::string> readExactly(std::size_t count, Timeout timeout) override {
        return socket_.readExactly(count, timeout);
    }
    std::optional<std::string> readUntil(std::string_view terminator, Timeout timeout,
                                         std::size_t maxLength = defaultMaxLineLength) override {
        return socket_.readUntil(terminator, timeout, maxLength);
    }
    void clearInput() noexcept override { socket_.clearInput(); }

private:
    TDM& hub_;
    std::function<bool(std::string_view)> fails_;
    TcpClient socket_;
};
