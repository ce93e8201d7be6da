// The ECR2 driver against a scripted terminal (see ScriptedLink.h), in one of two ways that bit 4
// of the first input byte chooses (the rest of that byte sets the waits, LinkExchangeRun.h).
//
// Clear: GpTerminal::exchangeFrame, the link exchange alone, on a connected link; the rest of
// the input is the script. Whatever the terminal does:
// - the exchange ends with an answer text or with -2002 (a write failed), -2004 (the link broke)
//   or -2031 (the operator stopped waiting), nothing else;
// - only ENQ, ACK, NAK and the request frame are written; the frame goes once at most, right
//   after an ENQ that the terminal granted with ACK, and no ENQ follows it; a terminal that does
//   not take the line or the frame gets ACK and the exchange ends there;
// - at most three answer attempts, so at most three NAKs;
// - an answer text holds the marker and comes from a frame the terminal took: ACK was sent right
//   after STX, the text (through its only ETX, or up to a silent read) and the check byte that
//   matches it, and the one read after that ACK is the terminal's EOT; the text stays within the
//   answer bound;
// - a terminal that falls silent is given up within a few reads.
//
// Set: the whole operation (GpTerminal::doTransaction through one of the operations), lost
// answers and their recovery included. The second byte chooses: bits 0-1 the operation (a
// purchase of 12.34, the same with 5.00 cash back, a withdrawal of 12.34, a refund of 12.34),
// bits 2-3 the transaction the terminal last reported before the run, as the driver remembers it
// (none, one dated inside the time the recovery accepts, one from another day, one at the edge
// of that time), bit 4 the check after a restart (recoverInterruptedPayment) in place of the
// operation, bits 5-6 the moment the interrupted payment went out for it (10:00:00, 09:30:00,
// or not known), bit 7 the terminal ID configured ("T1234567"; clear: none). The rest is the
// script; it runs on across the recovery's reconnects. The hub's clock stands at 2025-01-15
// 10:00:00. On top of what OperationRun.h checks for every run:
// - the last-transaction query "TRANS\4\v116r02\5" is the only other frame, and it follows the
//   request only once the terminal took it, in cycles of at most 31 queries, each further cycle
//   after the operator's Yes to "Opakovať overenie transakcie?";
// - a result taken from a query is a checked answer of the last query, acknowledged once more
//   by the recovery (a failure of that write leaves the result standing), whose transaction the
//   terminal dates from 10 minutes before the request went out to 10 minutes after now and later
//   than the one the driver knew before the run (and is not that one), whose answer has the
//   layout of the operation's type (its field count, the terminal ID where that type has it),
//   and whose amount is the requested one for a purchase or withdrawal (with cash back, the total
//   of both); a refund's answer has no amount.
// After a restart the check raises nothing, queries at most once (a purchase whose sending time
// is known) and writes no other frame, runs no cycle of queries, takes a transaction only as the
// recovery does (writing no result file: that is the caller's), and leaves the link closed.
#include "LinkExchangeRun.h"
#include "OperationRun.h"

#include "platform/DateTime.h"
#include "terminals/ecr2/GpTerminal.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

using linkfuzz::ACK;
using linkfuzz::ENQ;
using linkfuzz::NAK;

// ---- The exchange alone ----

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

void exchangeAlone(const std::uint8_t* data, std::size_t size) {
    linkfuzz::ScriptedTerminal& terminal = linkfuzz::scriptedTerminal();
    const ScriptedLink& link = terminal.link;
    const auto outcome = linkfuzz::run(data, size, TerminalType::GP, terminal, [](TDM& dm) {
        return dynamic_cast<GpTerminal&>(*dm.gpTerminal).exchangeFrame(frame);
    });
    if (!outcome) {
        return;
    }
    linkfuzz::checkLinkOutcome(link, terminal.operatorAnswers, *outcome);
    linkfuzz::checkLineRequests(link, fuzzHub().config().cardTimeout);
    checkWrites(link, outcome->answer, outcome->code);
}

// ---- The whole operation ----

// The query with the default protocol version, as the terminal receives it.
const std::string queryFrame = "\x02TRANS\\4\\v116r02\\5\x03\x34";

constexpr int queriesPerCycle = GpTerminal::RECOVERY_ROUNDS + 1;

// The terminal dates the recovery takes, as 14-digit texts: from 10 minutes before the request
// went out (the clock stands at 10:00:00, so a live request goes out then) to 10 minutes after
// now.
const std::string liveWindowFrom = "20250115095000";
const std::string windowTo = "20250115101000";

struct Operation {
    int type;               // what the answers are read as
    double amount;          // the terminal's amount of the transaction taken; 0: it has none
    std::size_t dateAt;     // where the answer of this type has its timestamp, ...
    std::size_t seqAt;      // ... its sequence number, ...
    std::size_t fieldCount; // ... and how many fields it has (the terminal ID at 10 in each)
};

// Purchase, purchase with cash back, withdrawal, refund: the answer layouts of types 1, 1, 5, 2.
const Operation operations[] = {
    {ttPurchase, 12.34, 20, 15, 25},
    {ttPurchase, 17.34, 20, 15, 25},
    {ttWithdrawal, 12.34, 19, 15, 24},
    {ttRefund, 0, 20, 15, 24},
};

const std::optional<GpTransactionIdentity> knownBefore[] = {
    std::nullopt,
    GpTransactionIdentity{"20250115100500", "0043"},
    GpTransactionIdentity{"20240101120000", "0001"},
    GpTransactionIdentity{"20250115095000", "0042"},
};

constexpr double amount = 12.34;

bool operate(GpTerminal& driver, int choice) {
    switch (choice) {
    case 0:
        return driver.purchase(amount, "REF1", 0, 0, 0);
    case 1:
        return driver.purchaseWithCashback(amount, "REF1", 0, 5.00, 0);
    case 2:
        return driver.withdrawal(amount, 0);
    default:
        return driver.refund(amount, "REF1", 0);
    }
}

// A fresh driver that remembers `known` as the terminal's last transaction, as it would after a
// restart: it reads the identity from its file.
GpTerminal& freshDriver(TDM& dm, const std::optional<GpTransactionIdentity>& known) {
    dm.gpTerminal.reset();
    const std::filesystem::path file =
        std::filesystem::path(dm.config().exeDir) / GpTerminal::identityFileName;
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    if (known) {
        const auto hex = [](const std::string& text) {
            static const char digits[] = "0123456789ABCDEF";
            std::string out;
            for (const char c : text) {
                out += digits[static_cast<unsigned char>(c) >> 4];
                out += digits[static_cast<unsigned char>(c) & 15];
            }
            return out;
        };
        const std::string ini = "[last]\ndateText=" + hex(known->dateText) +
                                "\nseqNumber=" + hex(known->seqNumber) + "\n";
        writeFuzzFile(file, ini.data(), ini.size());
    }
    dm.gpTerminal = std::make_unique<GpTerminal>(dm);
    auto& driver = dynamic_cast<GpTerminal&>(*dm.gpTerminal);
    FUZZ_CHECK(driver.knownIdentity() == known);
    return driver;
}

// The fields of an answer as the terminal separates them: backslashes, the last field ended by
// the answer's last ETX. Nothing for a text without ETX.
std::vector<std::string> answerFields(std::string text) {
    std::vector<std::string> fields;
    const std::size_t etx = text.rfind('\x03');
    if (etx == std::string::npos) {
        return fields;
    }
    text[etx] = '\\';
    for (std::size_t start = 0, end; (end = text.find('\\', start)) != std::string::npos;
         start = end + 1) {
        fields.push_back(text.substr(start, end - start));
    }
    return fields;
}

// The caption of the recovery's question whether to go on after a cycle of queries.
const QString& recoveryCaption() {
    static const QString caption =
        QString::fromUtf8("Chyba overenia poslednej transakcie s platobným terminálom.");
    return caption;
}

bool fourteenDigits(const std::string& text) {
    return text.size() == 14 && text.find_first_not_of("0123456789") == std::string::npos;
}

// The transaction was taken from the last query (`query`, an index of the writes): its checked
// answer, its ACK, the EOT read and the recovery's own ACK last; the terminal dates it from
// `windowFrom` to windowTo and later than `before`, its answer has the operation's layout (with
// `terminalId` where the layout has the ID, unless that is empty) and, where the operation has
// one, the operation's amount.
void checkTakenFromQuery(const TDM& dm, const GpTerminal& driver, const ScriptedLink& link,
                         std::size_t query, const Operation& operation,
                         const std::optional<GpTransactionIdentity>& before,
                         const std::string& windowFrom, const std::string& terminalId) {
    const auto& writes = link.writes();
    const auto& reads = link.reads();
    const std::size_t n = writes.size();
    // The recovery's own ACK went last, one read (the EOT) after the answer's ACK; or it could
    // not be written there (the script made that write fail, or the terminal had hung up where
    // its EOT was due, so the write found no connection), which leaves what the terminal
    // reported standing.
    const auto& failed = link.failedWrite();
    const bool goneAtEot = n >= 1 && !reads.empty() && reads.back() == ScriptedLink::broken &&
                           writes[n - 1].bytes == std::string(1, ACK) &&
                           writes[n - 1].readsBefore + 1 == reads.size();
    const bool ownAckFailed =
        (failed && failed->bytes == std::string(1, ACK) && failed->writesBefore == n) || goneAtEot;
    const std::size_t answerAck = ownAckFailed ? n - 1 : n - 2;
    FUZZ_CHECK(n >= (ownAckFailed ? 1u : 2u));
    FUZZ_CHECK(writes[answerAck].bytes == std::string(1, ACK));
    FUZZ_CHECK(writes[answerAck].readsBefore > writes[query].readsBefore);
    FUZZ_CHECK(writes[answerAck].readsBefore + 1 == reads.size());
    if (!ownAckFailed) {
        FUZZ_CHECK(writes[n - 1].bytes == std::string(1, ACK) &&
                   writes[n - 1].readsBefore == reads.size());
    }
    FUZZ_CHECK(checkedAnswerEndsAt(reads, writes[answerAck].readsBefore, driver.responseText,
                                   maxAnswerLength));

    const std::vector<std::string> fields = answerFields(driver.responseText);
    FUZZ_CHECK(fields.size() == operation.fieldCount);
    FUZZ_CHECK(terminalId.empty() || fields[10] == terminalId);
    const std::string& date = fields[operation.dateAt];
    FUZZ_CHECK(fourteenDigits(date) && date >= windowFrom && date <= windowTo);
    FUZZ_CHECK(dm.result.dateText == date);
    FUZZ_CHECK(!before || !(*before == GpTransactionIdentity{date, fields[operation.seqAt]}));
    // Every date the driver may know before is a time of the terminal's up to 10 minutes after
    // now: the one taken is later.
    FUZZ_CHECK(!before || date > before->dateText);
    if (operation.amount != 0) {
        FUZZ_CHECK(std::fabs(dm.result.amount - operation.amount) < 0.005);
    }
}

void checkRecovery(const TDM& dm, const GpTerminal& driver, const ScriptedLink& link,
                   const ScriptedOperator& operatorAnswers, const linkfuzz::RunOutcome& outcome,
                   const linkfuzz::Frames& frames, const Operation& operation,
                   const std::optional<GpTransactionIdentity>& before,
                   const std::string& terminalId) {
    // Cycles of queries: one, and one more for each answer to the recovery's question but No
    // (the driver goes on for anything else; the scripted operator answers any code).
    std::size_t moreCycles = 0;
    for (const auto& box : operatorAnswers.shown()) {
        moreCycles += box.caption == recoveryCaption() && box.answer != IDNO ? 1 : 0;
    }
    FUZZ_CHECK(frames.queries.size() <= queriesPerCycle * (1 + moreCycles));

    if (outcome.returned && !frames.queries.empty()) {
        // A repeated request went out after a declined answer, whose terminal ID the driver took
        // over: the configured one is known only for the first.
        checkTakenFromQuery(dm, driver, link, frames.queries.back(), operation, before,
                            liveWindowFrom, frames.requests.size() <= 1 ? terminalId : "");
    }
}

// The check after a restart, for a payment of the operation's type and amount sent at the
// moment that bits 5-6 of `choice` give.
void checkAfterRestart(TDM& dm, GpTerminal& driver, const linkfuzz::ScriptedTerminal& terminal,
                       const Operation& operation,
                       const std::optional<GpTransactionIdentity>& before, std::uint8_t choice,
                       const std::string& terminalId) {
    struct Sent {
        std::optional<DateTime> moment;
        std::string windowFrom;
    };
    static const Sent sentAt[] = {
        {DateTime::fromParts({2025, 1, 15, 10, 0, 0, 0}), liveWindowFrom},
        {DateTime::fromParts({2025, 1, 15, 9, 30, 0, 0}), "20250115092000"},
        {std::nullopt, {}},
        {std::nullopt, {}},
    };
    const Sent& sent = sentAt[(choice >> 5) & 3];

    // Raises nothing: an exception here ends the fuzzer with it.
    const bool found = driver.recoverInterruptedPayment(operation.type, amount, sent.moment);

    const ScriptedLink& link = terminal.link;
    const auto& writes = link.writes();
    std::size_t queries = 0;
    for (const ScriptedLink::Write& write : writes) {
        if (write.bytes.size() > 1) {
            FUZZ_CHECK(write.bytes == queryFrame);
            ++queries;
        } else {
            FUZZ_CHECK(write.bytes[0] == ENQ || write.bytes[0] == ACK || write.bytes[0] == NAK);
        }
    }
    const bool asks = operation.type == ttPurchase && sent.moment;
    FUZZ_CHECK(queries <= (asks ? 1u : 0u));
    FUZZ_CHECK(asks || writes.empty());
    // The query's own link may ask the operator (a silent terminal); the recovery's cycles and
    // their question do not run here.
    for (const auto& box : terminal.operatorAnswers.shown()) {
        FUZZ_CHECK(box.caption != recoveryCaption());
    }
    // Whether the register gets the payment's result is the caller's to decide.
    linkfuzz::checkResultFile(terminal.files, false);
    if (found) {
        FUZZ_CHECK(queries == 1);
        std::size_t query = 0;
        while (writes[query].bytes != queryFrame) {
            ++query;
        }
        // The restart knows the amount alone: a plain payment.
        Operation payment = operation;
        payment.amount = amount;
        checkTakenFromQuery(dm, driver, link, query, payment, before, sent.windowFrom, terminalId);
    }
    FUZZ_CHECK(!link.connected());
    FUZZ_CHECK(link.silentReadsAtEnd() <= 16);
}

void wholeOperation(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return;
    }
    linkfuzz::ScriptedTerminal& terminal = linkfuzz::scriptedTerminal();
    const ScriptedLink& link = terminal.link;
    const ScriptedOperator& operatorAnswers = terminal.operatorAnswers;
    TDM& dm = linkfuzz::setUpRun(data[0], TerminalType::GP, terminal, data + 2, size - 2);
    const Operation& operation = operations[data[1] & 3];
    const std::optional<GpTransactionIdentity>& before = knownBefore[(data[1] >> 2) & 3];
    const std::string terminalId = (data[1] & 0x80) != 0 ? "T1234567" : "";
    dm.config().terminalId = terminalId;
    GpTerminal& driver = freshDriver(dm, before);
    if ((data[1] & 0x10) != 0) {
        checkAfterRestart(dm, driver, terminal, operation, before, data[1], terminalId);
        return;
    }

    const linkfuzz::RunOutcome outcome =
        linkfuzz::runOperation(dm, [&driver, data](TDM&) { return operate(driver, data[1] & 3); });

    linkfuzz::DriverTraits traits;
    traits.queryFrame = queryFrame;
    traits.readsAfterAnswer = 1;
    // After the script: the exchange's few reads, then one handshake per query of a cycle.
    traits.silentReadsAllowed = 16 + queriesPerCycle;
    const linkfuzz::Frames frames =
        linkfuzz::checkOperation(dm, terminal, outcome, traits, driver.responseText);
    checkRecovery(dm, driver, link, operatorAnswers, outcome, frames, operation, before,
                  terminalId);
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
