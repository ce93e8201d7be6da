// CsobTerminal::exchangeFrame, the PRSK05 link exchange, against a scripted terminal (see
// ScriptedLink.h), run as LinkExchangeRun.h says. Whatever the terminal does:
// - the exchange ends with an answer text or with -2002 (a write failed), -2004 (the link broke)
//   or -2031 (the operator stopped waiting), nothing else;
// - only ENQ, ACK, NAK and the request frame are written; the frame goes once at most, right
//   after an ENQ that the terminal granted with ACK, and no ENQ follows it;
// - an answer text comes from an acknowledged frame: the last byte written is ACK, sent right
//   after STX, the text (through its only ETX, or up to a silent read) and the check byte that
//   matches it; the text stays within the 1 MiB bound;
// - a terminal that falls silent is given up within a few reads.
#include "LinkExchangeRun.h"

#include "terminals/prsk05/CsobTerminal.h"

#include <cstdint>
#include <string>

namespace {

using linkfuzz::ACK;
using linkfuzz::ENQ;
using linkfuzz::NAK;

const std::string frame = "\x02"
                          "1\x1cI42\x1c"
                          "B1234\x03\x2c";

void checkWrites(const ScriptedLink& link, const std::string& answer) {
    const auto& writes = link.writes();
    const auto& reads = link.reads();
    std::size_t frameAt = writes.size();
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const std::string& bytes = writes[i].bytes;
        if (bytes == frame) {
            FUZZ_CHECK(frameAt == writes.size());
            frameAt = i;
            continue;
        }
        FUZZ_CHECK(bytes.size() == 1);
        FUZZ_CHECK(bytes[0] == ENQ || bytes[0] == ACK || bytes[0] == NAK);
        // ENQs ask for the line before the frame, never after it.
        FUZZ_CHECK((bytes[0] == ENQ) == (frameAt == writes.size()));
    }
    if (frameAt == writes.size()) {
        FUZZ_CHECK(answer.empty());
        return;
    }
    // Granted: the ENQ just before the frame drew an ACK as the only read in between.
    FUZZ_CHECK(frameAt > 0 && writes[frameAt - 1].bytes[0] == ENQ);
    const std::size_t granted = writes[frameAt - 1].readsBefore;
    FUZZ_CHECK(writes[frameAt].readsBefore == granted + 1 && reads[granted] == ACK);

    if (!answer.empty()) {
        const ScriptedLink::Write& last = writes.back();
        FUZZ_CHECK(last.bytes == std::string(1, ACK));
        FUZZ_CHECK(last.readsBefore == reads.size());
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
        linkfuzz::run(data, size, TerminalType::CSOB, link, operatorAnswers, [](TDM& dm) {
            return dynamic_cast<CsobTerminal&>(*dm.csobTerminal).exchangeFrame(frame);
        });
    if (!outcome) {
        return 0;
    }
    linkfuzz::checkLinkOutcome(link, operatorAnswers, *outcome);
    checkWrites(link, outcome->answer);
    return 0;
}
