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
// False, without asking, once `capTickMs` is reached (a recovery query at the end of its cycle),
// for a capped exchange once the reads are spent, and for a capped exchange at any other byte:
// the operator is never asked during a recovery query or the check after a restart.
bool waitForAnnouncement(TDM& dm, std::int64_t capTickMs) {
    const bool capped = capTickMs != noWaitCap;
    for (;;) {
        // A fresh budget from the settings as they are now.
        const PayConfig& config = dm.config();
        for (int reads = answerWaitReads(config.cardTimeout, config.readTimeout); reads > 0;
             --reads) {
            std::uint8_t byte = 0;
            if (!dm.readTerminalByte(byte)) {
                if (dm.clock().tickMs() >= capTickMs) {
                    return false;
                }
                continue;
            }
            if (byte == ENQ) {
                dm.sendByte(dm.IdTCPClientTerm, ACK);
                return true;
            }
            const char read = static_cast<char>(byte);
            if (capped) {
                logError("Wait ENQ after sending <trans> readChar = " +
                         hexEncode(std::string_view(&read, 1), HexCase::Upper) +
                         ": no answer taken");
                return false;
            }
            showMessageBox(nullptr, codepage::utf8To1250("Platobný terminál"),
                           "Wait ENQ after sending <trans> readChar = " +
                               hexEncode(std::string_view(&read, 1), HexCase::Upper),
                           MB_OK | MB_ICONWARNING | MB_TOPMOST);
            return true;
        }
        if (capped) {
            return false;
        }
        askToKeepWaiting();
    }
}

enum class Attempt { Accepted, Failed, NoMarker };

// One answer attempt: STX (a NUL byte or a silent read uses the attempt up; `stxRead`: it came
// already), the text through ETX, the marker, the checksum. A good answer is acknowledged, a bad
// checksum refused with NAK, and so is an unfinished answer.
Attempt receiveAnswer(TDM& dm, const std::string& marker, AnswerTransmission& transmission,
                      bool stxRead, std::string& answer) {
    answer.clear();
    if (!stxRead && !skipToAnswerFrame(dm, transmission)) {
        return Attempt::Failed;
    }
    const AnswerText received = readAnswerText(dm, transmission);
    if (received.unfinished()) {
        logError(received.end == AnswerText::End::TooLong
                     ? "Answer without ETX within " + std::to_string(maxAnswerLength) + " bytes"
                     : "Answer not complete within its time (" +
                           std::to_string(received.text.size()) + " bytes)");
        refuseAnswer(dm, transmission, received);
        return Attempt::Failed;
    }
    if (received.text.find(marker) == std::string::npos) {
        logError(received.text);
        logError("RESPV  not found in response");
        return Attempt::NoMarker;
    }
    if (dm.terminalByte() == lrcXor(received.text, 0)) {
        dm.sendByte(dm.IdTCPClientTerm, ACK);
        answer = received.text;
        return Attempt::Accepted;
    }
    logError(received.text);
    logError("LRC incorrect");
    refuseAnswer(dm, transmission, received);
    return Attempt::Failed;
}

// `taken`: set once the terminal may have taken the frame (any reply but a refusal). Every wait
// ends at `capTickMs` on the hub clock.
std::string exchange(TDM& dm, const std::string& frame, const std::string& marker, bool& taken,
                     std::int64_t capTickMs) {
    dm.clearBuffers(dm.IdTCPClientTerm, false, true);
    const auto refused = [&dm] {
        dm.sendByte(dm.IdTCPClientTerm, ACK);
        logError("Missing EOT after TRANS data");
        return std::string();
    };
    if (!requestLine(dm, capTickMs)) {
        return refused();
    }
    dm.tcpWrite(dm.IdTCPClientTerm, frame);
    // A refused frame is not sent again: the run reports it.
    const FrameReply reply = awaitFrameReply(dm, taken, capTickMs);
    if (reply.kind == FrameReply::Kind::Refused) {
        return refused();
    }
    bool stxRead = false;
    switch (reply.kind) {
    case FrameReply::Kind::AnswerBegun:
        // The terminal answers without acknowledging the frame: an announcement, or the answer
        // itself.
        if (reply.byte == ENQ) {
            dm.sendByte(dm.IdTCPClientTerm, ACK);
        } else {
            stxRead = true;
        }
        break;
    case FrameReply::Kind::Unclear:
        logError("No acknowledgement of TRANS data, other bytes instead");
        return {};
    default:
        if (!waitForAnnouncement(dm, capTickMs)) {
            return {};
        }
        break;
    }
    // The answer has begun: it has its own time to arrive.
    AnswerTransmission transmission(dm, capTickMs);

    std::string answer;
    for (int attempt = 0; attempt < answerAttempts; ++attempt) {
        const Attempt outcome =
            receiveAnswer(dm, marker, transmission, stxRead && attempt == 0, answer);
        if (outcome != Attempt::Failed) {
            break;
        }
    }
    // The terminal's EOT; what comes, or whether anything comes, does not matter. A terminal that
    // hangs up instead of sending it must not turn an acknowledged answer into a failure, and one
    // whose answer's time ran out without an answer is not waited for any longer.
    if (answer.empty() && transmission.spent()) {
        return answer;
    }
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

std::string GpTerminal::exchangeFrame(const std::string& frame, bool& taken,
                                      std::int64_t capTickMs) {
    taken = false;
    try {
        return exchange(dm_, frame, marker, taken, capTickMs);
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
