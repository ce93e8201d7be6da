#pragma once
// One link exchange of a terminal driver against the scripted terminal, as both link targets run
// it. The first input byte sets the waits: bits 0-1 the silent reads before the operator is
// asked (1 to 4), bits 2-3 the read timeout (5, 50, 500 or 5000 ms); cardTimeout is their
// product. Bit 4 chooses the whole operation (OperationRun.h) over the exchange alone. The rest
// is the terminal's script. checkLinkOutcome holds what every exchange must keep to, whichever
// protocol it speaks.
#include "FuzzHub.h"
#include "RecordingFiles.h"
#include "ScriptedLink.h"

#include "common/DebugLog.h"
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

// The scripted terminal of a terminal link, the operator it answers for and the files the hub
// writes its results to: one step of the link's 'R' escape is 1/256 of the answer bound. Made
// before the hub (call it first), so that it is still there when the hub closes its link at exit.
struct ScriptedTerminal {
    ScriptedLink link{maxAnswerLength / 256};
    ScriptedOperator operatorAnswers{link};
    RecordingFiles files;
};

inline ScriptedTerminal& scriptedTerminal() {
    static ScriptedTerminal terminal;
    return terminal;
}

// Whether the input asks for the whole operation rather than the exchange alone.
inline bool asksForOperation(const std::uint8_t* data, std::size_t size) {
    return size > 0 && (data[0] & 0x10) != 0;
}

// Puts the scripted terminal in place of the terminal link and its files in place of the hub's
// (once), sets the waits the first input byte chooses and loads `script`; the link stays closed.
// The hub's state that one run leaves for the next (the terminal ID an answer reported, the last
// transaction's references) is reset, so that every input runs alike whatever ran before it.
//
// The debug log is off: every record is a file opened, appended to and closed, which costs more
// than the exchange around it (a recovery writes dozens), and these targets check what the
// drivers do, not the log's writer. The records' texts are still built by the drivers.
inline TDM& setUpRun(std::uint8_t waits, int terminalType, ScriptedTerminal& terminal,
                     const std::uint8_t* script, std::size_t size) {
    static constexpr int readTimeouts[] = {5, 50, 500, 5000};
    TDM& dm = fuzzHub();
    static const bool installed = [&dm, terminalType, &terminal] {
        dm.config().type = terminalType;
        dm.replaceTransport(dm.IdTCPClientTerm, &terminal.link);
        dm.setFiles(terminal.files);
        clearLogContext();
        dropFuzzHubLog();
        return true;
    }();
    (void)installed;

    const int budget = 1 + (waits & 3);
    const int readTimeout = readTimeouts[(waits >> 2) & 3];
    dm.configureTerminalLink("terminal", 2050, 1000, readTimeout, 250);
    dm.config().cardTimeout = budget * readTimeout;
    dm.config().terminalId.clear();
    dm.lastTransaction = LastTransactionRef{};
    // A new request: as the request pipeline does before its operation.
    dm.answerOutstanding = false;
    terminal.link.load(script, size);
    terminal.operatorAnswers.clear();
    terminal.files.clear();
    return dm;
}

// The exchange of the driver of `terminalType` (a TerminalType value) with `terminal`, or
// nothing when the input is empty or the connect failed (as the script may decide).
// `exchange(dm)` runs the driver's exchangeFrame.
template <typename Exchange>
std::optional<Outcome> run(const std::uint8_t* data, std::size_t size, int terminalType,
                           ScriptedTerminal& terminal, Exchange exchange) {
    if (size == 0) {
        return std::nullopt;
    }
    TDM& dm = setUpRun(data[0], terminalType, terminal, data + 1, size - 1);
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
// only ETX, or stays within the answer bound; a terminal that falls silent is given up within a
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
