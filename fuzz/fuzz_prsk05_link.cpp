// The PRSK05 driver against a scripted terminal (see ScriptedLink.h), in one of two ways that
// bit 4 of the first input byte chooses (the rest of that byte sets the waits,
// LinkExchangeRun.h).
//
// Clear: CsobTerminal::exchangeFrame, the link exchange alone, on a connected link; the rest of
// the input is the script. Whatever the terminal does:
// - the exchange ends with an answer text or with -2002 (a write failed), -2004 (the link broke)
//   or -2031 (the operator stopped waiting), nothing else;
// - only ENQ, ACK, NAK and the request frame are written; the frame goes once at most, right
//   after an ENQ that the terminal granted with ACK, and no ENQ follows it;
// - an answer text comes from a frame the terminal took: the last byte written is ACK, sent right
//   after STX, the text (through its only ETX, or up to a silent read) and the check byte that
//   matches it; the text stays within the answer bound;
// - a terminal that falls silent is given up within a few reads.
//
// Set: the whole operation (CsobTerminal::doTransaction through one of the operations); bits 0-1
// of the second byte choose a purchase of 12.34, the same with 5.00 cash back, a withdrawal or a
// refund of 12.34, and the rest is the script. It keeps to what OperationRun.h checks for every
// run: among others, a write or read that fails after the terminal took the request ends as
// -2004, and the link is closed after every run but one that an unreadable answer ended.
#include "LinkExchangeRun.h"
#include "OperationRun.h"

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

void exchangeAlone(const std::uint8_t* data, std::size_t size) {
    linkfuzz::ScriptedTerminal& terminal = linkfuzz::scriptedTerminal();
    const ScriptedLink& link = terminal.link;
    const auto outcome = linkfuzz::run(data, size, TerminalType::CSOB, terminal, [](TDM& dm) {
        return dynamic_cast<CsobTerminal&>(*dm.csobTerminal).exchangeFrame(frame);
    });
    if (!outcome) {
        return;
    }
    linkfuzz::checkLinkOutcome(link, terminal.operatorAnswers, *outcome);
    linkfuzz::checkLineRequests(link, fuzzHub().config().cardTimeout);
    checkWrites(link, outcome->answer);
}

constexpr double amount = 12.34;

bool operate(CsobTerminal& driver, int choice) {
    switch (choice) {
    case 0:
        return driver.purchase(amount, 0, 0, "1234", 0, "");
    case 1:
        return driver.purchaseWithCashback(amount, 0, 0, "1234", 5.00, 0, "");
    case 2:
        return driver.withdrawal(amount, 0, 0, "1234", "");
    default:
        return driver.refund(0, amount, 0, "");
    }
}

void wholeOperation(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return;
    }
    linkfuzz::ScriptedTerminal& terminal = linkfuzz::scriptedTerminal();
    TDM& dm = linkfuzz::setUpRun(data[0], TerminalType::CSOB, terminal, data + 2, size - 2);
    auto& driver = dynamic_cast<CsobTerminal&>(*dm.csobTerminal);

    const linkfuzz::RunOutcome outcome =
        linkfuzz::runOperation(dm, [&driver, data](TDM&) { return operate(driver, data[1] & 3); });

    linkfuzz::DriverTraits traits;
    traits.unreadableEnds = true;
    linkfuzz::checkOperation(dm, terminal, outcome, traits, driver.lastAnswer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    linkfuzz::scriptedTerminal();
    if (linkfuzz::asksForOperation(data, size)) {
        wholeOperation(data, size);
    } else {
        exchangeAlone(data, size);
    }
    return 0;
}
