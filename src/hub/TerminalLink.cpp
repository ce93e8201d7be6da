// The terminal link, and the link mechanics that the print-manager link shares: the connected
// flags, connect on demand, the disconnect sequence, the one-byte read and the write failures.
#include "common/DebugLog.h"
#include "hub/LinkTimeouts.h"
#include "hub/UnitDM.h"
#include "platform/Clock.h"
#include "shared/CodePage.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"

#include <chrono>
#include <limits>
#include <stdexcept>

namespace {

constexpr std::uint8_t ENQ = 0x05;
constexpr std::uint8_t ACK = 0x06;

const char* const connectingTimeout = "Connecting timeout.";

} // namespace

TDM::Link TDM::linkOf(TcpClient& client) {
    if (&client == &IdTCPClientTerm) {
        return Link{*termTransport_, termLink_, termConnected, termOpen_, true};
    }
    if (&client == &IdTCPClientRb) {
        return Link{*pmTransport_, pmLink_, pmConnected, pmOpen_, false};
    }
    // A client of somebody else has neither settings nor a flag here.
    throw std::invalid_argument("TDM: not one of the hub's links");
}

void TDM::connectLink(Link link) {
    if (link.terminal) {
        IdTCPClientTermStatus(QStringLiteral("Connecting to %1:%2.")
                                  .arg(codepage::ansiToQString(link.settings.host))
                                  .arg(link.settings.port));
    }
    link.client.connect(link.settings.host, link.settings.port,
                        std::chrono::milliseconds(link.settings.connectTimeout));
    link.open = true;
    if (link.terminal) {
        IdTCPClientTermConnected();
    } else {
        IdTCPClientRbConnected();
    }
}

void TDM::disconnectSequence(Link link) noexcept {
    const bool wasOpen = link.open;
    link.open = false;
    // Unread input goes with the connection: the next exchange must not read an old answer.
    link.client.disconnect();
    if (!wasOpen) {
        return;
    }
    if (link.terminal) {
        IdTCPClientTermDisconnected();
    } else {
        IdTCPClientRbDisconnected();
    }
}

void TDM::replaceTransport(TcpClient& link, ByteLink* transport) {
    const Link l = linkOf(link);
    l.connected = false;
    disconnectSequence(l);
    (l.terminal ? termTransport_ : pmTransport_) = transport ? transport : &link;
}

bool TDM::isOpen(TcpClient& link) {
    const Link l = linkOf(link);
    return l.connected && l.client.connected();
}

bool TDM::isConnected(TcpClient& link) {
    const Link l = linkOf(link);
    // A terminal that hung up between two operations (after the operator stopped waiting, say)
    // leaves the socket open on our side: the next operation must reconnect instead of failing
    // on the dead connection. Unread bytes keep the link up, so that an answer the terminal sent
    // before closing is still read. The print-manager link keeps its rules: its writes report a
    // closed peer themselves.
    return isOpen(link) && !(l.terminal && l.client.peerHasClosed());
}

bool TDM::ensureConnected(TcpClient& link) {
    const Link l = linkOf(link);
    if (isConnected(link)) {
        return true;
    }
    l.connected = false;
    disconnectSequence(l);
    try {
        // Our client closes an open connection itself before it connects, so the platform's
        // "already connected" case cannot occur.
        connectLink(l);
    } catch (const std::exception& error) {
        // The raised error tells the operator no more than that the link is down; why (refused,
        // unknown host, unreachable, timed out) is for the service technician.
        writeLog(std::string(l.terminal ? "TERM" : "LZ/RB") +
                     " connect failed: " + codepage::utf8To1250(error.what()),
                 HeaderConstants::LOG_ERROR);
        statusText = QString::fromLatin1(connectingTimeout);
        l.connected = false;
        throw payException(connectingTimeout, PAY_ERR_CONNECT_TIMEOUT);
    }
    l.connected = true;
    return true;
}

bool TDM::configureTerminalLink(const std::string& host, int port, int connectTimeout,
                                int readTimeout, int pollInterval) {
    termConnected = false;
    disconnectSequence(linkOf(IdTCPClientTerm));
    termConfigured = false;
    connectTimeout = effectiveTimeout(connectTimeout, defaultTerminalConnectTimeout);
    readTimeout = effectiveTimeout(readTimeout, defaultTerminalReadTimeout);
    termLink_ = LinkSettings{host, static_cast<std::uint16_t>(port), connectTimeout, readTimeout};
    payConfig.host = host;
    payConfig.port = port;
    payConfig.readTimeout = readTimeout;
    payConfig.connectTimeout = connectTimeout;
    payConfig.scan = pollInterval;
    termConfigured = true;
    return true;
}

bool TDM::connectTerminal() {
    if (payConfig.type == TerminalType::NONE) {
        return true;
    }
    return ensureConnected(IdTCPClientTerm);
}

void TDM::disconnectTerminal() noexcept {
    writeLog("TERM Disconnected", HeaderConstants::LOG_TCP_IP);
    termConnected = false;
    disconnectSequence(linkOf(IdTCPClientTerm));
    termConnected = false;
}

void TDM::failedWrite(Link link, WriteRules rules, bool closeQuietly) {
    // closeQuietly: a failed single byte closes the connection without the disconnect events,
    // a failed frame disconnects the client with them.
    const auto close = [&] {
        if (closeQuietly) {
            link.open = false;
            link.client.disconnect();
        } else {
            disconnectSequence(link);
        }
        link.connected = false;
    };
    const bool terminalRules = rules == WriteRules::terminalLink;
    try {
        throw;
    } catch (const TcpError& error) {
        switch (error.kind()) {
        case TcpError::Kind::SocketError:
            statusText = error.message();
            close();
            // With the terminal rules the message is the status text that closing leaves: on the
            // terminal link the disconnect events overwrite the error's own text.
            throw payException(terminalRules ? statusText : error.message(), PAY_ERR_TCP_WRITE);
        case TcpError::Kind::PeerClosed:
            close();
            statusText = error.message();
            throw payException(statusText, PAY_ERR_TCP_WRITE);
        default:
            // A failure of the client that left the connection as it was: only the terminal
            // rules keep it.
            if (!terminalRules) {
                close();
            }
            throw payException(error.message(), PAY_ERR_TCP_WRITE);
        }
    } catch (const Exception& error) {
        close();
        throw payException(error.message(), PAY_ERR_TCP_WRITE);
    } catch (const std::exception& error) {
        close();
        throw payException(QString::fromUtf8(error.what()), PAY_ERR_TCP_WRITE);
    }
}

bool TDM::tcpWrite(TcpClient& link, const std::string& bytes, int offset) {
    if (offset < 0 || static_cast<std::size_t>(offset) > bytes.size()) {
        throw std::out_of_range("TDM::tcpWrite: offset outside the bytes");
    }
    if (!isOpen(link)) {
        throw payException("tcpWrite() - not connected", PAY_ERR_TCP_WRITE);
    }
    try {
        linkOf(link).client.write(std::string_view(bytes).substr(static_cast<std::size_t>(offset)));
    } catch (...) {
        failedWrite(linkOf(link), WriteRules::terminalLink, false);
    }
    return true;
}

bool TDM::sendByte(TcpClient& link, std::uint8_t byte) {
    if (!isOpen(link)) {
        return false;
    }
    try {
        linkOf(link).client.write(std::string(1, static_cast<char>(byte)));
    } catch (...) {
        failedWrite(linkOf(link), WriteRules::terminalLink, true);
    }
    return true;
}

bool TDM::readByte(TcpClient& link, std::uint8_t& byte, int timeout, bool raiseOnTimeout) {
    if (!isOpen(link)) {
        throw payException("tcpRead() - not connected", PAY_ERR_TCP_READ);
    }
    const Link l = linkOf(link);
    if (timeout > 0) {
        l.settings.readTimeout = timeout;
    }
    const auto received = l.client.readByte(std::chrono::milliseconds(l.settings.readTimeout));
    if (!received) {
        if (raiseOnTimeout) {
            throw TcpError(TcpError::Kind::ReadTimeout, "Read timed out.");
        }
        return false;
    }
    byte = *received;
    return true;
}

bool TDM::readTerminalByte(std::uint8_t& byte) {
    byte = 0;
    return readByte(IdTCPClientTerm, byte, 0, false);
}

std::uint8_t TDM::terminalByte() {
    std::uint8_t byte = 0;
    return readByte(IdTCPClientTerm, byte, 0, false) ? byte : 0;
}

std::uint8_t TDM::waitForEitherByte(std::uint8_t first, std::uint8_t second) {
    return waitForEitherByte(first, second, std::numeric_limits<std::int64_t>::max());
}

std::uint8_t TDM::waitForEitherByte(std::uint8_t first, std::uint8_t second,
                                    std::int64_t untilTickMs) {
    // Each read waits at most the read timeout. A terminal that keeps sending other bytes must not
    // hold the main thread for good: after [timeouts] cardTimeout (the longest an answer may take)
    // the wait ends as a timed-out read.
    const std::int64_t start = clock_.tickMs();
    if (start >= untilTickMs) {
        return 0;
    }
    std::uint8_t byte = 0;
    while (readTerminalByte(byte)) {
        if (byte == first) {
            return first;
        }
        if (byte == second) {
            return 0;
        }
        const std::int64_t now = clock_.tickMs();
        if (now - start >= payConfig.cardTimeout || now >= untilTickMs) {
            return 0;
        }
    }
    return 0;
}

void TDM::clearBuffers(TcpClient& link, bool clearInput, bool /*clearOutput*/) {
    if (clearInput) {
        linkOf(link).client.clearInput();
    }
}

bool TDM::isTerminalAlive(bool force) {
    try {
        const bool ok =
            payConfig.type == TerminalType::NONE ? true : ensureConnected(IdTCPClientTerm);
        if (!force) {
            return ok;
        }
        sendByte(IdTCPClientTerm, ENQ);
        std::uint8_t answer = 0;
        return readByte(IdTCPClientTerm, answer, 0, false) && answer == ACK;
    } catch (const std::exception&) {
        return false;
    }
}

void TDM::IdTCPClientTermStatus(const QString& text) {
    statusText = text;
}

void TDM::IdTCPClientTermConnected() {
    writeLog("TCP-IP Term Connected", HeaderConstants::LOG_TCP_IP);
    termConnected = true;
    statusText = QStringLiteral("Connected");
}

void TDM::IdTCPClientTermDisconnected() {
    statusText = QStringLiteral("Disconnected");
    termConnected = false;
}
