// GpTerminal::exchangeFrame, the ECR2 link exchange, against a scripted terminal (see
// ScriptedLink.h), run as LinkExchangeRun.h says. Whatever the terminal does:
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
#include "LinkExchangeRun.h"

#include "terminals/ecr2/GpTerminal.h"

#include <cstdint>
#include <string>

namespace {

using linkfuzz::ACK;
using linkfuzz::ENQ;
using linkfuzz::NAK;

const std::string frame = "\x02TRANS\\1\\1250\\978\x03\x51";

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
    // The link before the hub: the hub closes it when it goes at exit.
    static ScriptedLink link;
    static ScriptedOperator operatorAnswers(link);
    const auto outcome =
        linkfuzz::run(data, size, TerminalType::GP, link, operatorAnswers, [](TDM& dm) {
            return dynamic_cast<GpTerminal&>(*dm.gpTerminal).exchangeFrame(frame);
        });
    if (!outcome) {
        return 0;
    }
    linkfuzz::checkLinkOutcome(link, operatorAnswers, *outcome);
    checkWrites(link, outcome->answer, outcome->code);
    return 0;
}
