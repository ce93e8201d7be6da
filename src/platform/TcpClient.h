#pragma once
// Our blocking TCP client for the card-terminal and print-manager links. One connection, owned by
// the calling thread; every call blocks at most for the timeout it is given.
//
// - A read that times out is an answer ("no byte"), never an error: the protocols above decide
//   what silence means. Errors are the failures of the connection itself (TcpError).
// - A timeout bounds each wait for more bytes, i.e. how long the peer may stay silent. A timeout
//   of zero or less does not wait at all; only `waitForever` waits without limit, so a bad
//   setting can never hang the main thread.
// - Received bytes go through an input buffer. Bytes the peer sent before it closed the
//   connection stay readable; only a read that needs more than the buffer holds fails.
// - Writes never raise SIGPIPE.
#include "platform/ByteLink.h"
#include "shared/Exceptioncorvane.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TcpError : public Exception {
public:
    enum class Kind {
        NotConnected,  // there is no connection to use
        ConnectFailed, // unknown host, refused, unreachable or timed out
        PeerClosed,    // the peer closed the connection
        SocketError,   // any other failure of the connection (reset, write stalled, ...)
        LineTooLong,   // readUntil met no terminator within its maximum line length
        // Never raised by TcpClient, whose reads answer a timeout with "no bytes": the links of
        // the hub raise it where their caller asks for a timeout as an error.
        ReadTimeout,
    };

    // message is in the local 8-bit encoding (the texts of the operating system).
    TcpError(Kind kind, const std::string& message, int osError = 0);

    Kind kind() const { return kind_; }
    // The errno value behind the error, 0 when there is none.
    int osError() const { return osError_; }

private:
    Kind kind_;
    int osError_;
};

class TcpClient : public ByteLink {
public:
    static constexpr Timeout waitForever = Timeout::max();

    TcpClient() = default;
    ~TcpClient() override;
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // Resolves host (a name, an IPv4 or an IPv6 address) and connects to the first address that
    // answers; timeout bounds the whole attempt (not the name look-up). An open connection is
    // closed first. Throws ConnectFailed.
    void connect(const std::string& host, std::uint16_t port, Timeout timeout) override;
    // Drops unread input and closes the connection. Harmless when not connected.
    void disconnect() noexcept override;
    // The socket is open: false before connect, after disconnect, and once a read or write
    // found the connection closed by the peer or broken.
    bool connected() const override { return fd_ >= 0; }
    // The peer has closed (or reset) its side and nothing it sent is left unread: the connection
    // can carry no further exchange. Looks without consuming a byte or waiting; false without a
    // connection.
    bool peerHasClosed() const override;

    // Writes all of bytes or throws (NotConnected, PeerClosed, SocketError); a failed write
    // closes the connection, as the peer's view of the stream is unknown.
    void write(std::string_view bytes, Timeout timeout = defaultWriteTimeout) override;

    // Reads take the input buffer first and go to the network only for more. Their errors:
    // NotConnected when there is no connection; PeerClosed when the peer closed it (also for
    // every later read or write that needs the network, until the next connect or disconnect);
    // SocketError for any other failure. PeerClosed and SocketError leave the client
    // disconnected; LineTooLong leaves it as it is.

    // One byte, or nothing when none arrived within the timeout.
    std::optional<std::uint8_t> readByte(Timeout timeout) override;
    // What arrived, at most maxCount bytes: waits for the first byte only; empty on a timeout.
    std::string readUpTo(std::size_t maxCount, Timeout timeout);
    // Exactly count bytes, or nothing on a timeout; then the bytes that did arrive stay in the
    // input buffer (available(), readUpTo()).
    std::optional<std::string> readExactly(std::size_t count, Timeout timeout) override;
    // The bytes before the terminator (which is consumed, not returned), or nothing on a
    // timeout, when the part of the line that arrived stays in the input buffer. Throws
    // LineTooLong when more than maxLength bytes arrived without the terminator.
    std::optional<std::string> readUntil(std::string_view terminator, Timeout timeout,
                                         std::size_t maxLength = defaultMaxLineLength) override;

    // Bytes that can be read without waiting: the input buffer and what the socket holds.
    std::size_t available() const;
    // Drops the input buffer and the bytes the socket holds; waits for nothing.
    void clearInput() noexcept override;

private:
    class Deadline;

    std::size_t buffered() const { return in_.size() - inPos_; }
    std::string_view bufferedView() const { return std::string_view(in_).substr(inPos_); }
    std::string take(std::size_t count);
    // Receives what the socket holds into the input buffer, waiting for it at most until the
    // deadline; false when nothing arrived in time.
    bool fill(const Deadline& deadline);
    bool waitUntilReady(short events, const Deadline& deadline);
    void throwIfNoSocket() const;
    [[noreturn]] void fail(TcpError::Kind kind, int osError, const std::string& text);
    void closeSocket() noexcept;

    int fd_ = -1;
    bool closedByPeer_ = false;
    std::string in_;
    std::size_t inPos_ = 0;
};
