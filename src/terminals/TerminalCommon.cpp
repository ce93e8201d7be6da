/*
 * Carries out the link steps of a terminal exchange on the hub's TCP client: connect, ask for the
 * line, read the reply to a request frame, then read the answer within a time limit. The functions
 * keep no state of their own. They work on the TDM passed in, while the deadline of an answer
 * lives in an AnswerTransmission that skipToAnswerFrame, readAnswerText and refuseAnswer share.
 * Waits are measured on the hub clock, so a cap has to be a tick value of that same clock.
 */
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
    // Integer division rounds down: 60000 / 7000 gives 8 reads, and 5000 / 7000 gives 0, which the
    // lower bound raises to 1.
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
    // Set even when `id` is the result's own string, because the configuration may still hold
    // another ID.
    dm.config().terminalId = id;
}

std::string upToFirstNul(const std::string& text) {
    // Without a NUL, find returns npos and substr keeps the whole text.
    return text.substr(0, text.find('\0'));
}

namespace {

// The link bytes that both terminal protocols share.
constexpr std::uint8_t STX = 0x02;
constexpr std::uint8_t ETX = 0x03;
constexpr std::uint8_t ENQ = 0x05;
constexpr std::uint8_t ACK = 0x06;
constexpr std::uint8_t NAK = 0x15;

} // namespace

bool requestLine(TDM& dm, std::int64_t capTickMs) {
    const std::int64_t start = dm.clock().tickMs();
    for (;;) {
        // Cleared in every round, so that a late byte from an earlier ENQ is not taken for the
        // reply to this one.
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
        const std::int64_t now = dm.clock().tickMs();
        // Checked only after a refusal, so one ENQ goes out even when the cap has already passed.
        if (now - start >= dm.config().cardTimeout || now >= capTickMs) {
            return false;
        }
        dm.clock().sleep(lineRequestPause);
    }
}

FrameReply awaitFrameReply(TDM& dm, bool& taken, std::int64_t capTickMs) {
    const std::int64_t start = dm.clock().tickMs();
    std::uint8_t byte = 0;
    while (dm.readTerminalByte(byte)) {
        // `taken` is read as well as set: once it is true, a NAK no longer proves a refusal and
        // the result becomes Unclear.
        if (byte == NAK && !taken) {
            return {FrameReply::Kind::Refused, byte};
        }
        // Whatever follows, even a break of the link: the terminal may have taken the request.
        taken = true;
        dm.answerOutstanding = true;
        if (byte == ACK) {
            return {FrameReply::Kind::Acknowledged, byte};
        }
        if (byte == STX || byte == ENQ) {
            return {FrameReply::Kind::AnswerBegun, byte};
        }
        const std::int64_t now = dm.clock().tickMs();
        if (byte == NAK || now - start >= dm.config().cardTimeout || now >= capTickMs) {
            break;
        }
    }
    return {taken ? FrameReply::Kind::Unclear : FrameReply::Kind::Refused, 0};
}

AnswerTransmission::AnswerTransmission(TDM& dm, std::int64_t capTickMs) : dm_(dm), cap_(capTickMs) {
    restart();
}

void AnswerTransmission::restart() {
    const std::int64_t now = dm_.clock().tickMs();
    const std::int64_t time =
        std::max(std::int64_t{dm_.config().cardTimeout}, minAnswerTransmissionMs);
    // Compares by subtracting from the cap, since adding to a clock value near the int64 limit
    // could overflow. With now 45000, time 10000 and cap 50000, 45000 > 40000 holds and the end is
    // 50000.
    end_ = now > cap_ - time ? cap_ : now + time;
}

void AnswerTransmission::awaitRepeat() {
    // The wait for the repeat's STX must end too: it has the time from the NAK.
    restart();
    repeatAwaited_ = true;
}

void AnswerTransmission::repeatBegins() {
    // Only the first STX after a NAK renews the time; otherwise each further STX would push the
    // deadline out.
    if (repeatAwaited_) {
        repeatAwaited_ = false;
        restart();
    }
}

bool AnswerTransmission::spent() const {
    return dm_.clock().tickMs() >= end_;
}

AnswerText readAnswerText(TDM& dm, const AnswerTransmission& transmission) {
    AnswerText answer;
    std::uint8_t byte = 0;
    for (;;) {
        // Tested before the read, so an ETX that arrives as the last permitted byte still ends the
        // answer normally.
        if (answer.text.size() >= maxAnswerLength) {
            answer.end = AnswerText::End::TooLong;
            return answer;
        }
        if (transmission.spent()) {
            answer.end = AnswerText::End::OutOfTime;
            return answer;
        }
        if (!dm.readTerminalByte(byte)) {
            // The silent read may itself have used up the remaining time, so the clock decides
            // between the two endings.
            answer.end =
                transmission.spent() ? AnswerText::End::OutOfTime : AnswerText::End::Silence;
            return answer;
        }
        answer.text += static_cast<char>(byte);
        if (byte == ETX) {
            answer.end = AnswerText::End::Etx;
            return answer;
        }
    }
}

void refuseAnswer(TDM& dm, AnswerTransmission& transmission, const AnswerText& refused) {
    dm.sendByte(dm.IdTCPClientTerm, NAK);
    if (refused.end != AnswerText::End::OutOfTime) {
        transmission.awaitRepeat();
    }
}

bool skipToAnswerFrame(TDM& dm, AnswerTransmission& transmission) {
    if (dm.waitForEitherByte(STX, 0, transmission.endTickMs()) != STX) {
        return false;
    }
    transmission.repeatBegins();
    return true;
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
    // Only IDNO raises the exception; with any other result the caller goes on waiting.
    if (showMessageBox(nullptr, caption, text, MB_YESNO | MB_ICONWARNING | MB_TOPMOST) == IDNO) {
        throw payException("Card waiting ENQ timeout", PAY_ERR_OPERATOR_ABORT);
    }
}
