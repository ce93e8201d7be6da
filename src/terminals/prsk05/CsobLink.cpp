// The PRSK05 link layer: one exchange of a request frame and its answer on the terminal link.
#include "terminals/prsk05/CsobTerminal.h"

#include "common/TextHelpers.h"
#include "hub/UnitDM.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/TcpClient.h"
#include "shared/CodePage.h"
#include "shared/Exceptioncorvane.h"
#include "terminals/TerminalCommon.h"
#include "terminals/prsk05/CsobRequest.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

using prsk05::ACK;
using prsk05::ENQ;
using prsk05::NAK;
using prsk05::STX;

// The first byte of the answer. The customer may take long at the terminal, so after the budget
// of timed-out reads (cardTimeout / read) the operator decides whether to go on waiting.
std::uint8_t waitForAnswerStart(TDM& dm) {
    for (;;) {
        // A fresh budget from the settings as they are now.
        const PayConfig& config = dm.config();
        for (int reads = answerWaitReads(config.cardTimeout, config.readTimeout); reads > 0;
             --reads) {
            std::uint8_t byte = 0;
            if (dm.readTerminalByte(byte)) {
                return byte;
            }
        }
        askToKeepWaiting();
    }
}

// One answer frame whose STX has been read: the text through ETX, then the LRC byte (0 when none
// comes). A good LRC is acknowledged and gives the text; a wrong one is refused with NAK, and so
// is an unfinished answer.
std::optional<std::string> receiveAnswer(TDM& dm, AnswerTransmission& transmission) {
    const AnswerText answer = readAnswerText(dm, transmission);
    if (!answer.unfinished() && dm.terminalByte() == lrcXor(answer.text, 0)) {
        dm.sendByte(dm.IdTCPClientTerm, ACK);
        return answer.text;
    }
    refuseAnswer(dm, transmission, answer);
    return std::nullopt;
}

// A frame after the answer's first byte: skip to its STX (a NUL byte, a silent read or the spent
// transmission ends the wait) and receive it.
std::optional<std::string> receiveRepeatedAnswer(TDM& dm, AnswerTransmission& transmission) {
    if (!skipToAnswerFrame(dm, transmission)) {
        return std::nullopt;
    }
    return receiveAnswer(dm, transmission);
}

// `taken`: set once the terminal may have taken the frame (any reply but a refusal).
std::string exchange(TDM& dm, const std::string& frame, bool& taken) {
    if (!requestLine(dm)) {
        return {};
    }
    dm.tcpWrite(dm.IdTCPClientTerm, frame);
    // Other bytes are dropped while the reply is awaited. The frame is not sent again here: a
    // refused request is for the operation to report.
    const FrameReply reply = awaitFrameReply(dm, taken);
    if (reply.kind == FrameReply::Kind::Refused) {
        return {};
    }
    if (reply.kind == FrameReply::Kind::Unclear) {
        return {};
    }
    // A terminal that answers at once, without acknowledging the frame, has begun its answer.
    const std::uint8_t first =
        reply.kind == FrameReply::Kind::AnswerBegun ? reply.byte : waitForAnswerStart(dm);
    // The answer has begun: it has its own time to arrive.
    AnswerTransmission transmission(dm);
    switch (first) {
    case STX:
        if (std::optional<std::string> answer = receiveAnswer(dm, transmission)) {
            return *answer;
        }
        return receiveRepeatedAnswer(dm, transmission).value_or(std::string());
    case ENQ:
        // The terminal announces its answer and sends it once the line is granted.
        dm.sendByte(dm.IdTCPClientTerm, ACK);
        for (int pass = 0; pass < 2; ++pass) {
            if (std::optional<std::string> answer = receiveRepeatedAnswer(dm, transmission)) {
                return *answer;
            }
        }
        return {};
    default: {
        static const std::string caption = codepage::utf8To1250("Platobný terminál");
        showMessageBox(nullptr, caption, "Missing ENQ after sending <Request>",
                       MB_OK | MB_ICONWARNING);
        dm.sendByte(dm.IdTCPClientTerm, ACK);
        return {};
    }
    }
}

} // namespace

std::string CsobTerminal::exchangeFrame(const std::string& frame) {
    bool taken = false;
    return exchangeFrame(frame, taken);
}

std::string CsobTerminal::exchangeFrame(const std::string& frame, bool& taken) {
    taken = false;
    try {
        return exchange(dm_, frame, taken);
    } catch (const TcpError& error) {
        // The link broke mid-exchange: whatever part of an answer arrived is refused (nothing is
        // sent when the link is gone) and the exchange ends as a terminal failure.
        dm_.sendByte(dm_.IdTCPClientTerm, NAK);
        throw payException(error.message(), PAY_ERR_NO_TERMINAL);
    }
}
