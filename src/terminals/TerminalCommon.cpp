#include "terminals/TerminalCommon.h"

#include "common/TextHelpers.h"
#include "hub/UnitDM.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/TcpClient.h"
#include "shared/CodePage.h"
#include "shared/Exceptioncorvane.h"

#include <algorithm>
#include <cstdint>

int answerWaitReads(int cardTimeout, int readTimeout) {
    if (readTimeout <= 0) {
        return 1;
    }
    return std::max(1, cardTimeout / readTimeout);
}

bool connectForExchange(TDM& dm) {
    if (dm.isConnected(dm.IdTCPClientTerm)) {
        return true;
    }
    dm.connectTerminal();
    if (dm.isConnected(dm.IdTCPClientTerm)) {
        return true;
    }
    if (dm.config().type == TerminalType::NONE) {
        return false;
    }
    // The connect succeeded, so only the terminal's own close takes the link down here.
    throw TcpError(TcpError::Kind::PeerClosed, "Connection closed by the peer.");
}

void copyCardData(TDM& dm, const CardInfo& card) {
    if (&card != &dm.result.card) {
        dm.result.card = card;
    }
}

void setTerminalId(TDM& dm, const std::string& id) {
    if (&id != &dm.result.terminalId) {
        dm.result.terminalId = id;
    }
    dm.config().terminalId = id;
}

std::string upToFirstNul(const std::string& text) {
    return text.substr(0, text.find('\0'));
}

bool requestLine(TDM& dm) {
    constexpr std::uint8_t ENQ = 0x05;
    constexpr std::uint8_t ACK = 0x06;
    const std::int64_t start = dm.clock().tickMs();
    for (;;) {
        dm.clearBuffers(dm.IdTCPClientTerm, true, true);
        if (!dm.sendByte(dm.IdTCPClientTerm, ENQ)) {
            return false;
        }
        std::uint8_t byte = 0;
        if (!dm.readTerminalByte(byte)) {
            return false;
        }
        if (byte == ACK) {
            return true;
        }
        if (dm.clock().tickMs() - start >= dm.config().cardTimeout) {
            return false;
        }
        dm.clock().sleep(lineRequestPause);
    }
}

bool linkGone(const payException& error) {
    return error.getCode() == PAY_ERR_TCP_WRITE || error.getCode() == PAY_ERR_TCP_READ;
}

void closeLinkAfterFailure(TDM& dm, const payException& error) {
    switch (error.getCode()) {
    case PAY_ERR_TCP_WRITE:
    case PAY_ERR_TCP_READ:
    case PAY_ERR_NO_TERMINAL:
    case PAY_ERR_OPERATOR_ABORT:
        dm.disconnectTerminal();
        break;
    default:
        break;
    }
}

void askToKeepWaiting() {
    static const std::string caption = codepage::utf8To1250("Timeout pri komunikácii s terminálom");
    static const std::string text = codepage::utf8To1250(
        "- skontroľujte displej platobného terminálu\r\n- zrušte alebo potvrdte platobnú "
        "transakciu na termináli\r\n\r\nObnoviť komunikáciu s terminálom?");
    if (showMessageBox(nullptr, caption, text, MB_YESNO | MB_ICONWARNING | MB_TOPMOST) == IDNO) {
        throw payException("Card waiting ENQ timeout", PAY_ERR_OPERATOR_ABORT);
    }
}
