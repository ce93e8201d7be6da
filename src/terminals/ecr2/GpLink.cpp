// The ECR2 link layer: one exchange of a request frame and its answer on the terminal link.
#include "terminals/ecr2/GpTerminal.h"

#include "common/DebugLog.h"
#include "common/Hex.h"
#include "common/TextHelpers.h"
#include "hub/UnitDM.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/TcpClient.h"
#include "shared/CodePage.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"
#include "terminals/TerminalCommon.h"

#include <cstdint>

namespace {

constexpr auto STX = static_cast<std::uint8_t>(ecr2::STX);
constexpr auto ETX = static_cast<std::uint8_t>(ecr2::ETX);
constexpr auto ENQ = static_cast<std::uint8_t>(ecr2::ENQ);
constexpr auto ACK = static_cast<std::uint8_t>(ecr2::ACK);
constexpr auto NAK = static_cast<std::uint8_t>(ecr2::NAK);

constexpr int answerAttempts = 3;

void logError(const std::string& text) {
    writeLog(text, HeaderConstants::LOG_ERROR);
}

// Waits for the terminal to announce its answer. The customer may take long at the terminal, so
// after the budget of silent reads the operator decides whether to go on waiting. An ENQ is
// acknowledged; any other byte is shown to the operator and the answer is awaited without ACK.
void waitForAnnouncement(TDM& dm) {
    for (;;) {
        // A fresh budget from the settings as they are now.
        const PayConfig& config = dm.config();
        for (int reads = answerWaitReads(config.cardTimeout, config.readTimeout); reads > 0;
             --reads) {
            std::uint8_t byte = 0;
            if (!dm.readTerminalByte(byte)) {
                continue;
            }
            if (byte == ENQ) {
                dm.sendByte(dm.IdTCPClientTerm, ACK);
                return;
            }
            const char read = static_cast<char>(byte);
            showMessageBox(nullptr, codepage::utf8To1250("Platobný terminál"),
                           "Wait ENQ after sending <trans> readChar = " +
                               hexEncode(std::string_view(&read, 1), HexCase::Upper),
                           MB_OK | MB_ICONWARNING | MB_TOPMOST);
            return;
        }
        askToKeepWaiting();
    }
}

enum class Attempt { Accepted, Failed, NoMarker };

// One answer attempt: STX (a NUL byte or a silent read uses the attempt up), the text through
// ETX, the marker, the checksum. A good answer is acknowledged, a bad checksum refused with NAK.
Attempt receiveAnswer(TDM& dm, const std::string& marker, std::string& answer) {
    answer.clear();
    if (dm.waitForEitherByte(STX, 0) != STX) {
        return Attempt::Failed;
    }
    std::uint8_t byte = 0;
    while (answer.size() < maxAnswerLength && dm.readTerminalByte(byte)) {
        answer += static_cast<char>(byte);
        if (byte == ETX) {
            break;
        }
    }
    if (answer.size() >= maxAnswerLength && byte != ETX) {
        logError("Answer without ETX within " + std::to_string(maxAnswerLength) + " bytes");
        dm.sendByte(dm.IdTCPClientTerm, NAK);
        answer.clear();
        return Attempt::Failed;
    }
    if (answer.find(marker) == std::string::npos) {
        logError(answer);
        logError("RESPV  not found in response");
        answer.clear();
        return Attempt::NoMarker;
    }
    if (dm.terminalByte() == lrcXor(answer, 0)) {
        dm.sendByte(dm.IdTCPClientTerm, ACK);
        return Attempt::Accepted;
    }
    logError(answer);
    logError("LRC incorrect");
    dm.sendByte(dm.IdTCPClientTerm, NAK);
    answer.clear();
    return Attempt::Failed;
}

// `taken`: set once the terminal has acknowledged the frame.
std::string exchange(TDM& dm, const std::string& frame, const std::string& marker, bool& taken) {
    dm.clearBuffers(dm.IdTCPClientTerm, false, true);
    const auto refused = [&dm] {
        dm.sendByte(dm.IdTCPClientTerm, ACK);
        logError("Missing EOT after TRANS data");
        return std::string();
    };
    if (!requestLine(dm)) {
        return refused();
    }
    dm.tcpWrite(dm.IdTCPClientTerm, frame);
    // A refused frame is not sent again: the run reports it.
    if (dm.waitForEitherByte(ACK, NAK) != ACK) {
        return refused();
    }
    taken = true;
    dm.answerOutstanding = true;

    waitForAnnouncement(dm);

    std::string answer;
    for (int attempt = 0; attempt < answerAttempts; ++attempt) {
        const Attempt outcome = receiveAnswer(dm, marker, answer);
        if (outcome != Attempt::Failed) {
            break;
        }
    }
    // The terminal's EOT; what comes, or whether anything comes, does not matter. A terminal that
    // hangs up instead of sending it must not turn an acknowledged answer into a failure.
    try {
        dm.terminalByte();
    } catch (const TcpError&) {
    } catch (const payException&) {
    }
    return answer;
}

} // namespace

std::string GpTerminal::exchangeFrame(const std::string& frame) {
    bool taken = false;
    return exchangeFrame(frame, taken);
}

std::string GpTerminal::exchangeFrame(const std::string& frame, bool& taken) {
    taken = false;
    try {
        return exchange(dm_, frame, marker, taken);
    } catch (const TcpError& error) {
        // The link broke mid-exchange; the terminal gets its ACK where the link still takes it.
        dm_.sendByte(dm_.IdTCPClientTerm, ACK);
        if (taken) {
            throw Ecr2AnswerLost(error.message(), PAY_ERR_NO_TERMINAL);
        }
        throw payException(error.message(), PAY_ERR_NO_TERMINAL);
    } catch (const payException& error) {
        // A write or read that found the link gone after the terminal took the frame.
        if (!taken || !linkGone(error)) {
            throw;
        }
        throw Ecr2AnswerLost(error.message(), error.getCode());
    }
}
