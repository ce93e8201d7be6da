#pragma once
// A byte link as the hub's terminal and print-manager links use it: what TcpClient does over a
// socket. The hub reaches its links only through this interface, so that a scripted byte source
// can stand in for the socket (fuzzing the readers of the terminal and print-manager answers).
// The contract of every member is TcpClient's (platform/TcpClient.h), errors included.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class ByteLink {
public:
    using Timeout = std::chrono::milliseconds;
    // Writes only wait when the peer stops reading and the socket's send buffer is full.
    static constexpr Timeout defaultWriteTimeout{30000};
    static constexpr std::size_t defaultMaxLineLength = 16384;

    virtual ~ByteLink() = default;

    virtual void connect(const std::string& host, std::uint16_t port, Timeout timeout) = 0;
    virtual void disconnect() noexcept = 0;
    virtual bool connected() const = 0;
    virtual bool peerHasClosed() const = 0;
    virtual void write(std::string_view bytes, Timeout timeout = defaultWriteTimeout) = 0;
    virtual std::optional<std::uint8_t> readByte(Timeout timeout) = 0;
    virtual std::optional<std::string> readExactly(std::size_t count, Timeout timeout) = 0;
    virtual std::optional<std::string> readUntil(std::string_view terminator, Timeout timeout,
                                                 std::size_t maxLength = defaultMaxLineLength) = 0;
    virtual void clearInput() noexcept = 0;
};
