// GpTerminal::exchangeFrame, the ECR2 link exchange, against a scripted terminal (see
// ScriptedLink.h). The first input byte sets the waits: bits 0-1 the silent reads before the
// operator is asked (1 to 4), bits 2-3 the read timeout (5, 50, 500 or 5000 ms); cardTimeout is
// their product. The rest is the terminal's script. Whatever the terminal does:
// - the exchange ends with an answer text or with -2002 (a write failed), -2004 (the link broke)
//   or -2031 (the operator stopped waiting), nothing else;
// - only ENQ, ACK, NAK and the request frame are written; the frame goes once at most, right
//   after an ENQ that the terminal granted with ACK, and no ENQ follows it; a terminal that does
//   not take the line or the frame gets ACK and the exchange ends there;
// - at most three answer attempts, so at most three NAKs;
// - an answer text holds the marker and comes from an acknowledged frame: ACK was sent right
//   after STX, the text (through its only ETX, or up to a silent read) and the check byte that
//   matches it, and the one read after that ACK is the terminal's EOT; the text stays within the
//   1 MiB bound;
// - a terminal that falls silent is given up within a few reads.
#include "ScriptedLink.h"

#include "hub/UnitDM.h"
#include "shared/Exceptioncorvane.h"
#include "terminals/TerminalCommon.h"
#include "terminals/ecr2/GpTerminal.h"

#include <cstdint>
#include <string>

namespace {

constexpr char ENQ = 0x05;
constexpr char ACK = 0x06;
constexpr char NAK = 0x15;
constexpr char ETX = 0x03;

const std::string frame = "\x02TRANS\\1\\1250\\978\x03\x51";

constexpr int readTimeouts[] = {5, 50, 500, 5000};

bool isYesNoQuestion(const ScriptedOperator::Box& box) {
    return (box.flags & MB_TYPEMASK) == MB_YESNO;
}

void checkWrites(const ScriptedLink& link, const std::string& answer, int code) {
    const auto& writes = link.writes();
    const auto& reads = link.reads();
    std::size_t frameAt = writes.size();
    int naks = 0;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const std::string& bytes = writes[i].bytes;
        if (bytes == frame) {
            FUZZ_CHECK(frameAt == writes.size());
            frameAt = i;
            continue;
        }
        FUZZ_CHECK(bytes.size() == 1);
        FUZZ_CHECK(bytes[0] == ENQ || bytes[0] == ACK || bytes[0] == NAK);
        naks += bytes[0] == NAK ? 1 : 0;
    }
    FUZZ_CHECK(naks <= 3);
    if (frameAt == writes.size()) {
        // The line was not granted: ENQs, and the ACK of the refusal path when it could be sent.
        FUZZ_CHECK(answer.empty());
        for (std::size_t i = 0; i + 1 < writes.size(); ++i) {
            FUZZ_CHECK(writes[i].bytes[0] == ENQ);
        }
        if (code == 0) {
            FUZZ_CHECK(!writes.empty() && writes.back().bytes[0] == ACK);
        }
        return;
    }
    for (std::size_t i = 0; i < frameAt; ++i) {
        FUZZ_CHECK(writes[i].bytes[0] == ENQ);
    }
    for (std::size_t i = frameAt + 1; i < writes.size(); ++i) {
        FUZZ_CHECK(writes[i].bytes[0] != ENQ);
    }
    FUZZ_CHECK(frameAt > 0);
    const std::size_t granted = writes[frameAt - 1].readsBefore;
    FUZZ_CHECK(writes[frameAt].readsBefore == granted + 1 && reads[granted] == ACK);

    if (!answer.empty()) {
        FUZZ_CHECK(answer.find("RESPV") != std::string::npos);
        const ScriptedLink::Write& last = writes.back();
        FUZZ_CHECK(last.bytes == std::string(1, ACK));
        FUZZ_CHECK(last.readsBefore + 1 == reads.size());
        FUZZ_CHECK(framedAnswerEndsAt(reads, last.readsBefore, answer));
        FUZZ_CHECK(last.readsBefore > writes[frameAt].readsBefore + answer.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The link before the hub: the hub closes it when it goes at exit.
    static ScriptedLink link;
    static ScriptedOperator operatorAnswers(link);
    TDM& dm = fuzzHub();
    static const bool installed = [&dm] {
        dm.config().type = TerminalType::GP;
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
        return 0;
    }

    auto& gp = dynamic_cast<GpTerminal&>(*dm.gpTerminal);
    std::string answer;
    int code = 0;
    try {
        answer = gp.exchangeFrame(frame);
    } catch (const payException& error) {
        code = error.getCode();
    }

    switch (code) {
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
                   isYesNoQuestion(operatorAnswers.shown().back()));
        break;
    default:
        FUZZ_CHECK(!"an error the exchange does not raise");
    }
    FUZZ_CHECK(code == 0 || answer.empty());
    FUZZ_CHECK(answer.size() <= maxAnswerLength);
    if (!answer.empty()) {
        const std::size_t etx = answer.find(ETX);
        FUZZ_CHECK(etx == std::string::npos || etx == answer.size() - 1);
        FUZZ_CHECK(etx != std::string::npos || answer.size() < maxAnswerLength);
    }
    checkWrites(link, answer, code);
    FUZZ_CHECK(link.silentReadsAtEnd() <= 16);
    return 0;
}
