// The print-manager link: documents and card slips to the cash register's print manager (or to a
// slip printer it is retargeted at), and its answers back. Connecting, the connected flag, the
// one-byte read and the write-failure rules are the shared mechanics of TerminalLink.cpp.
#include "common/DebugLog.h"
#include "hub/LinkTimeouts.h"
#include "hub/UnitDM.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"

#include <algorithm>
#include <chrono>

// Points the link at a new print manager and records the same values in payConfig, which is where
// a later retarget takes its timeouts from. The old connection is closed before pmLink_ changes.
// Both timeouts are stored after effectiveTimeout has settled them, while infoWait is stored as
// given. Nothing is connected here: sendBytes does that through ensureConnected.
bool TDM::configurePrintManagerLink(const std::string& host, int port, int connectTimeout,
                                    int readTimeout, int infoWait) {
    pmConnected = false;
    disconnectSequence(linkOf(IdTCPClientRb));
    pmConfigured = false;
    connectTimeout = effectiveTimeout(connectTimeout, defaultPrintManagerConnectTimeout);
    readTimeout = effectiveTimeout(readTimeout, defaultPrintManagerReadTimeout);
    pmLink_ = LinkSettings{host, static_cast<std::uint16_t>(port), connectTimeout, readTimeout};
    payConfig.pmHost = host;
    payConfig.pmPort = port;
    payConfig.pmReadTimeout = readTimeout;
    payConfig.pmConnectTimeout = connectTimeout;
    payConfig.info = infoWait;
    pmConfigured = true;
    return true;
}

// Changes the address but takes the timeouts from payConfig, so a read timeout set meanwhile by
// setPrintManagerReadTimeout is dropped.
bool TDM::retargetPrintManagerLink(const std::string& host, int port) {
    pmConnected = false;
    disconnectSequence(linkOf(IdTCPClientRb));
    pmConfigured = false;
    pmLink_ = LinkSettings{
        host, static_cast<std::uint16_t>(port),
        effectiveTimeout(payConfig.pmConnectTimeout, defaultPrintManagerConnectTimeout),
        effectiveTimeout(payConfig.pmReadTimeout, defaultPrintManagerReadTimeout)};
    payConfig.pmHost = host;
    payConfig.pmPort = port;
    pmConfigured = true;
    return true;
}

// The bytes are logged before the send, so the log also shows those of a failed send.
bool TDM::printManagerSend(const std::string& bytes) {
    writeLog(bytes, HeaderConstants::LOG_TO_LZDEV);
    return sendBytes(IdTCPClientRb, bytes);
}

// Connects before looking at the bytes, so an empty text serves to open the link without writing
// anything.
bool TDM::sendBytes(TcpClient& link, const std::string& bytes) {
    ensureConnected(link);
    if (bytes.empty()) {
        return true;
    }
    // One write: the stream the peer reads is the same as byte by byte, without a segment for
    // every byte.
    try {
        linkOf(link).client.write(bytes);
    } catch (...) {
        failedWrite(linkOf(link), WriteRules::printManagerLink, false);
    }
    return true;
}

// Gives the requested bytes in full or none of them: a timeout yields an empty text, or a TcpError
// with raiseOnTimeout.
std::string TDM::tcpRead(TcpClient& link, int count, bool raiseOnTimeout) {
    if (!isOpen(link)) {
        throw payException("tcpRead() - not connected", PAY_ERR_TCP_READ);
    }
    const Link l = linkOf(link);
    const auto wait = std::chrono::milliseconds(l.settings.readTimeout);
    // A negative count becomes 0; cast directly, -1 would ask for the largest possible size.
    auto bytes = l.client.readExactly(static_cast<std::size_t>(std::max(count, 0)), wait);
    if (!bytes) {
        if (raiseOnTimeout) {
            throw TcpError(TcpError::Kind::ReadTimeout, "Read timed out.");
        }
        return std::string();
    }
    return std::move(*bytes);
}

// A timeout becomes an empty text, and raiseOnEmpty turns an empty text into a payException, not
// the TcpError of the counted read.
std::string TDM::tcpRead(TcpClient& link, const std::string& terminator, bool raiseOnEmpty) {
    if (!isOpen(link)) {
        throw payException("tcpRead() - not connected", PAY_ERR_TCP_READ);
    }
    const Link l = linkOf(link);
    const auto wait = std::chrono::milliseconds(l.settings.readTimeout);
    std::string line = l.client.readUntil(terminator, wait).value_or(std::string());
    if (raiseOnEmpty && line.empty()) {
        throw payException("tcpRead() - timeout", PAY_ERR_TCP_READ);
    }
    return line;
}

// A timeout is not raised but shows as an empty result; a closed link still throws.
std::string TDM::printManagerRead(int count) {
    std::string bytes = tcpRead(IdTCPClientRb, count, false);
    writeLog(bytes, HeaderConstants::LOG_FROM_LZDEV);
    return bytes;
}

// With crlf the terminator argument is ignored and the read runs to CR LF.
std::string TDM::printManagerReadUntil(char terminator, bool crlf, bool raiseOnEmpty) {
    const std::string end = crlf ? std::string("\r\n") : std::string(1, terminator);
    std::string bytes = tcpRead(IdTCPClientRb, end, raiseOnEmpty);
    writeLog(bytes, HeaderConstants::LOG_FROM_LZDEV);
    return bytes;
}

bool TDM::readPrintManagerByte(std::uint8_t& byte, int timeout) {
    // 0 means the terminal's read timeout ([timeouts] read), not the print manager's.
    return readByte(IdTCPClientRb, byte, timeout == 0 ? payConfig.readTimeout : timeout, false);
}

// Changes the live link only: payConfig keeps the configured timeout.
bool TDM::setPrintManagerReadTimeout(int timeout) {
    pmLink_.readTimeout = effectiveTimeout(timeout, defaultPrintManagerReadTimeout);
    return true;
}

void TDM::disconnectPrintManager() noexcept {
    writeLog("LZ/RB Disconnected", HeaderConstants::LOG_TCP_IP);
    pmConnected = false;
    disconnectSequence(linkOf(IdTCPClientRb));
    pmConnected = false;
}

void TDM::IdTCPClientRbConnected() {
    writeLog("TCP-IP LZ-RB Connected", HeaderConstants::LOG_TCP_IP);
}

// Nothing to log here: disconnectPrintManager writes the disconnect message itself.
void TDM::IdTCPClientRbDisconnected() {}
