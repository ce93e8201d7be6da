#pragma once
// One link exchange of a terminal driver against the scripted terminal, as both link targets run
// it. The first input byte sets the waits: bits 0-1 the silent reads before the operator is
// asked (1 to 4), bits 2-3 the read timeout (5, 50, 500 or 5000 ms); cardTimeout is their
// product. The rest is the terminal's script. checkLinkOutcome holds what every exchange must
// keep to, whichever protocol it speaks.
#include "FuzzHub.h"
#include "ScriptedLink.h"

#include "hub/UnitDM.h"
#include "shared/Exceptioncorvane.h"
#include "terminals/TerminalCommon.h"

#include <cstdint>
#include <optional>
#include <string>

namespace linkfuzz {

constexpr char ENQ = 0x05;
constexpr char ACK = 0x06;
constexpr char NAK = 0x15;
constexpr char ETX = 0x03;

struct Outcome {
    std::string answer;
    int code = 0; // the payException's code, 0 when an answer came
};

// The exchange of the driver of `terminalType` (a TerminalType value) over `link`, or nothing
// when the input is empty or the connect failed (as the script may decide). `exchange(dm)` runs
// the driver's exchangeFrame.
template <typename Exchange>
std::optional<Outcome> run(const std::uint8_t* data, std::size_t size, int terminalType,
                           ScriptedLink& link, ScriptedOperator& operatorAnswers,
                           Exchange exchange) {
    static constexpr int readTimeouts[] = {5, 50, 500, 5000};
    if (size == 0) {
        return std::nullopt;
    }
    TDM& dm = fuzzHub();
    static const bool installed = [&dm, terminalType, &link] {
        dm.config().type = terminalType;
        dm.replaceTransport(dm.IdTCPClientTerm, &link);
        return true;
    }();
    (void)installed;

    const int budget = 1 + (data[0] & 3);
    const int readTimeout = readTimeouts[(data[0] >> 2) & 3];
    dm.configureTerminalLink("terminal", 2050, 1000, readTimeout, 250);
    dm.config().cardTimeout = budget * readTimeout;
    dropFuzzHubLog();
    link.load(data + 1, size - 1);
    operatorAnswers.clear();
    try {
        dm.ensureConnected(dm.IdTCPClientTerm);
    } catch (const payException& error) {
        FUZZ_CHECK(error.getCode() == PAY_ERR_CONNECT_TIMEOUT);
        return std::nullopt;
    }

    Outcome outcome;
    try {
        outcome.answer = exchange(dm);
    } catch (const payException& error) {
        outcome.code = error.getCode();
    }
    return outcome;
}

// The exchange ends with an answer or with -2002 (a write failed), -2004 (the link broke) or
// -2031 (the operator stopped waiting), each only when its cause happened; an answer ends at its
// only ETX, or stays within the 1 MiB bound; a terminal that falls silent is given up within a
// few reads.
inline void checkLinkOutcome(const ScriptedLink& link, const ScriptedOperator& operatorAnswers,
                             const Outcome& outcome) {
    const std::string& answer = outcome.answer;
    switch (outcome.code) {
    case 0:
        break;
    case PAY_ERR_TCP_WRITE:
        FUZZ_CHECK(link.writeFailed());
        break;
    case PAY_ERR_NO_TERMINAL:
        FUZZ_CHECK(link.broke());
        break;
    case PAY_ERR_OPERATOR_ABORT:
        FUZZ_CHECK(!operatorAnswers.shown().empty() &&
                   (operatorAnswers.shown().back().flags & MB_TYPEMASK) == MB_YESNO);
        break;
    default:
        FUZZ_CHECK(!"an error the exchange does not raise");
    }
    FUZZ_CHECK(outcome.code == 0 || answer.empty());
    FUZZ_CHECK(answer.size() <= maxAnswerLength);
    if (!answer.empty()) {
        const std::size_t etx = answer.find(ETX);
        FUZZ_CHECK(etx == std::string::npos || etx == answer.size() - 1);
        FUZZ_CHECK(etx != std::string::npos || answer.size() < maxAnswerLength);
    }
    FUZZ_CHECK(link.silentReadsAtEnd() <= 16);
}

} // namespace linkfuzz
