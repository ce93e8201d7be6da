#include "terminals/ecr2/GpTerminal.h"

#include "common/Conversions.h"
#include "common/DebugLog.h"
#include "common/Hex.h"
#include "common/TextHelpers.h"
#include "hub/ReceiptTexts.h"
#include "hub/UnitDM.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/OwnFile.h"
#include "platform/TcpClient.h"
#include "shared/CodePage.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"
#include "terminals/TerminalCommon.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace {

const char* const terminalCaption = "Platobný terminál"; // UTF-8

// The operator may repeat a payment that the terminal declined or that was broken off there.
bool operatorRepeatsDeclinedPayment() {
    static const std::string caption = codepage::utf8To1250("Platba zamietnutá");
    static const std::string text = codepage::utf8To1250(
        "Platba kartou bola zamietnutá (prerušená)\r\nZopakovať platbu kartou?");
    return showMessageBox(nullptr, caption, text, MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) == IDYES;
}

// After a cycle of queries without a new transaction: Yes starts another cycle.
bool operatorRepeatsVerification() {
    static const std::string caption =
        codepage::utf8To1250("Chyba overenia poslednej transakcie s platobným terminálom.");
    static const std::string text = codepage::utf8To1250(
        "Ak je terminál v základnej obrazovke stlačte klávesu Nie\r\n\r\nOpakovať overenie "
        "transakcie?");
    return showMessageBox(nullptr, caption, text, MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDNO;
}

std::string describe(const GpTransactionIdentity& identity) {
    return identity.dateText + " / " + identity.seqNumber;
}

std::string describe(const std::vector<GpTransactionIdentity>& identities) {
    std::string text;
    for (const GpTransactionIdentity& identity : identities) {
        text += (text.empty() ? "" : ", ") + describe(identity);
    }
    return text.empty() ? std::string("(none)") : text;
}

// The terminal's clock and this computer's differ: how far the terminal's date of a transaction
// may lie before the moment the request went out, or after now, for it to be this request's.
constexpr std::int64_t clockToleranceSeconds = 10 * 60;
constexpr double secondsPerDay = 86400.0;

// A moment in whole seconds; nothing for a value that no calendar date stands for.
std::optional<std::int64_t> wholeSeconds(DateTime value) {
    const double seconds = value.value() * secondsPerDay;
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12) {
        return std::nullopt;
    }
    return std::llround(seconds);
}

// The terminal's date of a transaction as it reports it, "yyyymmddhhmmss", in whole seconds.
// Nothing for a text that names no real moment: the answer parser dates such a text "now",
// which must not pass for the time of this request.
std::optional<std::int64_t> terminalSeconds(const std::string& text) {
    if (!isTerminalTimeText(text)) {
        return std::nullopt;
    }
    const auto number = [&text](std::size_t at, std::size_t width) {
        int value = 0;
        for (std::size_t i = at; i < at + width; ++i) {
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const std::optional<DateTime> moment = DateTime::fromParts(
        {number(0, 4), number(4, 2), number(6, 2), number(8, 2), number(10, 2), number(12, 2), 0});
    return moment ? wholeSeconds(*moment) : std::nullopt;
}

std::string secondsText(std::int64_t seconds) {
    return logTimestamp(DateTime(static_cast<double>(seconds) / secondsPerDay));
}

// A terminal's time the recovery may compare with: a real moment, and not later than the
// clock tolerance after `now` (a terminal whose clock ran ahead must not make every later
// transaction of it look older than one it dated in the future).
bool usableNewestTime(const std::string& text, DateTime now) {
    const std::optional<std::int64_t> at = terminalSeconds(text);
    const std::optional<std::int64_t> nowAt = wholeSeconds(now);
    return at && nowAt && *at <= *nowAt + clockToleranceSeconds;
}

// An amount as the request frame carries it ("12.34", ecr2AmountText) in cents.
std::optional<std::int64_t> centsOf(const std::string& text) {
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || text.size() - dot != 3) {
        return std::nullopt;
    }
    std::int64_t cents = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == dot) {
            continue;
        }
        if (text[i] < '0' || text[i] > '9' || cents > 1'000'000'000'000LL) {
            return std::nullopt;
        }
        cents = cents * 10 + (text[i] - '0');
    }
    return cents;
}

std::string centsText(std::int64_t cents) {
    const std::string tail = std::to_string(100 + cents % 100);
    return std::to_string(cents / 100) + "." + tail.substr(1);
}

const char* operationName(int type) {
    switch (type) {
    case ttSubtotal:
        return "subtotal";
    case ttPurchase:
        return "purchase";
    case ttRefund:
        return "refund";
    case ttReversalLast:
        return "reversal";
    case ttWithdrawal:
        return "withdrawal";
    case ttCancellation:
        return "cancellation";
    case ttClosure:
        return "closure";
    default:
        return "operation";
    }
}

} // namespace

int GpTerminal::instanceCount = 0;

GpTerminal::GpTerminal(TDM& dm) : dm_(dm) {
    fillEcr2FieldMaps(fieldMaps);
    if (instanceCount < 1) {
        dm_.result.transType = ttNone;
        dm_.lastTransaction.lastType = ttNone;
    }
    ++instanceCount;

    // The identity file holds the texts of identities as hexadecimal digits: a timestamp or
    // sequence number is the terminal's bytes, which the ini file could not keep as they are
    // (line ends, blanks). [last] is the last transaction read (all that a file of an older
    // version holds); [known] the newest terminal time and the identities read.
    try {
        const IniFile file(identityFile(), IniFile::Access::OwnerOnly,
                           {.followLinks = false, .maxBytes = maxIdentityFileSize});
        const auto date = hexDecode(file.value("last", "dateText").value_or(""));
        const auto seq = hexDecode(file.value("last", "seqNumber").value_or(""));
        std::optional<GpTransactionIdentity> last;
        if (date && seq && !date->empty()) {
            last = GpTransactionIdentity{*date, *seq};
        }
        const std::optional<std::string> identities = file.value("known", "identities");
        const std::optional<std::string> newest = file.value("known", "newest");
        std::optional<std::vector<GpTransactionIdentity>> read =
            identities ? identitiesFromText(*identities) : std::vector<GpTransactionIdentity>{};
        if (!read || (newest && !newest->empty() && !terminalSeconds(*newest))) {
            writeLog("Last GP transactions not read: not as written in " + identityFile().string(),
                     HeaderConstants::LOG_ERROR);
            read = std::vector<GpTransactionIdentity>{};
        } else if (newest) {
            known_.newestTime = *newest;
        }
        known_.identities = std::move(*read);
        if (last) {
            std::erase(known_.identities, *last);
            known_.identities.push_back(*last);
            if (known_.identities.size() > KnownTransactions::maxIdentities) {
                known_.identities.erase(known_.identities.begin());
            }
            // A file of an older version knows the last transaction's time only.
            if (!newest && usableNewestTime(last->dateText, dm_.clock().now())) {
                known_.newestTime = last->dateText;
            }
        }
    } catch (const IniFileError& error) {
        writeLog(std::string("Last GP transaction not read: ") + error.what(),
                 HeaderConstants::LOG_ERROR);
    }
}

GpTerminal::~GpTerminal() {
    --instanceCount;
}

std::filesystem::path GpTerminal::identityFile() const {
    return std::filesystem::path(dm_.config().exeDir) / identityFileName;
}

std::optional<GpTransactionIdentity> GpTerminal::knownIdentity() const {
    if (known_.identities.empty()) {
        return std::nullopt;
    }
    return known_.identities.back();
}

void GpTerminal::rememberIdentity() {
    const TransactionResult& result = dm_.result;
    if (result.dateText.empty()) {
        return;
    }
    KnownTransactions known = known_;
    const GpTransactionIdentity identity{result.dateText, result.seqNumber};
    std::erase(known.identities, identity);
    known.identities.push_back(identity);
    if (known.identities.size() > KnownTransactions::maxIdentities) {
        known.identities.erase(known.identities.begin());
    }
    const std::optional<std::int64_t> at = terminalSeconds(identity.dateText);
    const std::optional<std::int64_t> newest = terminalSeconds(known.newestTime);
    if (at && (!newest || *at > *newest) &&
        usableNewestTime(identity.dateText, dm_.clock().now())) {
        known.newestTime = identity.dateText;
    }
    if (known == known_) {
        return;
    }
    known_ = std::move(known);
    storeKnown();
}

void GpTerminal::storeKnown() const {
    const std::filesystem::path path = identityFile();
    std::string text = "[last]\r\n";
    if (const std::optional<GpTransactionIdentity> last = knownIdentity()) {
        text += "dateText=" + hexEncode(last->dateText, HexCase::Upper) + "\r\n";
        text += "seqNumber=" + hexEncode(last->seqNumber, HexCase::Upper) + "\r\n";
    }
    text += "[known]\r\nnewest=" + known_.newestTime + "\r\n";
    text += "identities=" + identitiesText(known_.identities) + "\r\n";
    // Our own file, written whole: a link or anything else planted at the path is left as it
    // stands (the rename would replace a link, never follow it; this keeps the rule plain).
    std::error_code ignored;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, ignored);
    std::string error;
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        error = path.string() + ": not a regular file";
    } else if (replaceOwnFile(path, text, 0600, error)) {
        return;
    }
    // The memory still holds them; only a restart before the next answer loses them.
    writeLog("Last GP transaction not stored: " + error, HeaderConstants::LOG_ERROR);
}

// ---- Requests ----

void GpTerminal::appendField(const std::string& value) {
    requestText += ecr2::separator;
    requestText += value;
}

std::string GpTerminal::versionField() const {
    const std::string version = dm_.protocolVersion(TerminalType::GP);
    requireEcr2Field("version", version);
    return version;
}

bool GpTerminal::buildTotalsFields() {
    requestText += versionField();
    appendField(std::to_string(request.flags));
    return true;
}

bool GpTerminal::buildPurchaseFields() {
    requireEcr2Field("reference", request.reference);
    requestText += request.amountText;
    appendField(request.texts[6]);
    appendField(request.reference);
    appendField(versionField());
    appendField(request.amount3Text);
    appendField(std::to_string(request.flags));
    return true;
}

bool GpTerminal::buildRefundFields() {
    requireEcr2Field("reference", request.reference);
    requestText += request.amountText;
    appendField(request.reference);
    appendField(versionField());
    appendField(std::to_string(request.number));
    appendField(std::to_string(request.flags));
    return true;
}

bool GpTerminal::buildAmountFields() {
    requestText += request.amountText;
    appendField(versionField());
    appendField(std::to_string(request.flags));
    return true;
}

bool GpTerminal::buildResendFields() {
    requestText += versionField();
    appendField(std::to_string(request.flags));
    return true;
}

bool GpTerminal::buildType6Fields() {
    requireEcr2Field("text5", request.texts[4]);
    requestText += request.amountText;
    appendField(request.texts[3]);
    appendField(request.texts[4]);
    appendField(request.texts[5]);
    appendField(versionField());
    appendField(std::to_string(request.flags));
    return true;
}

bool GpTerminal::buildCancelFields() {
    const std::string& terminalId = dm_.config().terminalId;
    requireEcr2Field("terminal ID", terminalId);
    requireEcr2Field("text4", request.texts[0]);
    requireEcr2Field("text3", request.texts[1]);
    requireEcr2Field("text2", request.texts[2]);
    requestText += request.amountText;
    appendField(terminalId);
    appendField(request.texts[0]);
    appendField(request.texts[1]);
    appendField(request.texts[2]);
    appendField(versionField());
    appendField(std::to_string(request.flags));
    return true;
}

// ---- The run ----

bool GpTerminal::doTransaction(int type, int flags, double amount, const std::string& reference,
                               const std::string& text2, const std::string& text3,
                               const std::string& text4, const std::string& text5, double amount2,
                               double amount3) {
    dm_.beginTransaction(type);
    responseText.clear();

    request.type = type;
    request.amountText = ecr2AmountText(amount);
    request.texts[6] = ecr2AmountText(amount2);
    request.amount3Text = ecr2AmountText(amount3);
    request.flags = type == ttResendInfo ? (flags | 4) : flags;
    request.reference = reference;
    request.number = 0;
    request.texts[2] = text2;
    request.texts[1] = text3;
    request.texts[0] = text4;
    request.texts[4] = text5;

    requestText = request.header + ecr2::separator + std::to_string(type) + ecr2::separator;
    bool built = false;
    switch (type) {
    case ttSubtotal:
    case ttClosure:
        built = buildTotalsFields();
        break;
    case ttPurchase:
        built = buildPurchaseFields();
        break;
    case ttRefund:
        built = buildRefundFields();
        break;
    case ttReversalLast:
    case ttWithdrawal:
        built = buildAmountFields();
        break;
    case ttResendInfo:
        built = buildResendFields();
        break;
    case ttType6:
        built = buildType6Fields();
        break;
    case ttCancellation:
        built = buildCancelFields();
        break;
    default:
        break; // no fields: the terminal is not asked
    }
    writeLog(requestText, HeaderConstants::LOG_TRANS);
    requestText += ecr2::ETX;
    const std::string frame =
        built ? ecr2Frame(requestText.substr(0, requestText.size() - 1)) : std::string();

    if (built) {
        try {
            exchangeAndRecover(type, frame);
        } catch (const payException& error) {
            closeLinkAfterFailure(dm_, error);
            throw;
        }
    }

    dm_.writeResultJson();
    dm_.disconnectTerminal();
    return true;
}

GpCandidateBasis GpTerminal::candidateBasis() const {
    return {known_, dm_.clock().now(), dm_.config().terminalId};
}

void GpTerminal::exchangeAndRecover(int type, const std::string& frame) {
    GpCandidateBasis before = candidateBasis();
    try {
        if (!connectForExchange(dm_)) {
            return;
        }
        for (bool repeat = false;; repeat = true) {
            // The transactions read before this frame went out (those known before the run, and
            // a declined one before a repeat), and when it went out: the recovery takes only a
            // transaction newer than all of them and dated near that moment. The running record
            // learns the same of a repeat, for the check after a restart.
            before = candidateBasis();
            if (repeat && dm_.beforeRepeatedFrame) {
                dm_.beforeRepeatedFrame();
            }
            bool taken = false;
            responseText = upToFirstNul(exchangeFrame(frame, taken));
            if (responseText.empty()) {
                // Once the terminal took the frame, the customer may have paid: an answer that
                // never came whole (silence, a frame cut off, check bytes that never matched, no
                // marker) is asked for like one lost with the link.
                if (taken) {
                    throw Ecr2AnswerLost("Socket Error:  no terminal RESPONSE",
                                         PAY_ERR_NO_TERMINAL);
                }
                throw payException("Socket Error:  no terminal RESPONSE", PAY_ERR_NO_TERMINAL);
            }
            if (!parseResponse(type, responseText) && movesMoney(type)) {
                // A checked answer whose fields cannot be read tells nothing of the payment: it
                // may have approved it, so it is asked for like a lost one, never offered to the
                // operator as a decline to repeat.
                throw Ecr2AnswerLost("Terminal answer not readable", PAY_ERR_NO_TERMINAL);
            }
            dm_.answerOutstanding = false;
            // A repeat sends the very same frame; the next answer writes over the record.
            if (dm_.result.acceptSts == 1 || !operatorRepeatsDeclinedPayment()) {
                return;
            }
        }
    } catch (const Ecr2AnswerLost& lost) {
        if (!movesMoney(type)) {
            // Totals move no money: there is nothing to recover and nobody to ask. The caller
            // learns of a broken link.
            writeLog("No complete answer after the terminal took the request (" +
                         lost.messageAnsi() +
                         "): nothing to recover for an operation that moves "
                         "no money",
                     HeaderConstants::LOG_ERROR);
            throw Ecr2AnswerLost(lost.message(), PAY_ERR_NO_TERMINAL);
        }
        recoverAfterLostLink(type, lost, before);
    } catch (const payException& error) {
        if (error.getCode() != PAY_ERR_OPERATOR_ABORT || !movesMoney(type)) {
            throw;
        }
        // The operator stopped waiting for the answer to a frame the terminal took.
        try {
            recoverLostAnswer(type, before);
        } catch (const payException& failed) {
            // The operator's answers stay his. A query that fails leaves the outcome unknown: a
            // broken link, however it failed (a failed write or reconnect included).
            if (failed.getCode() == PAY_ERR_OPERATOR_ABORT) {
                throw;
            }
            throw payException(failed.message(), PAY_ERR_NO_TERMINAL);
        }
    } catch (const TcpError& error) {
        dm_.disconnectTerminal();
        throw payException(QStringLiteral("Term Socket Error: ") + error.message(),
                           PAY_ERR_NO_TERMINAL);
    }
}

bool GpTerminal::queryOwnTransaction(int type, const GpCandidateBasis& before,
                                     std::int64_t capTickMs) {
    // Reading the answer may have set the terminal ID, from another terminal or from a field
    // that holds something else in this layout: only the request's own transaction keeps it.
    const bool own = queryLastTransaction(type, capTickMs) &&
                     acceptableCandidate(type, before) == Candidate::Own;
    if (!own && !before.terminalId.empty()) {
        setTerminalId(dm_, before.terminalId);
    }
    return own;
}

GpTerminal::Candidate GpTerminal::acceptableCandidate(int type,
                                                      const GpCandidateBasis& before) const {
    const TransactionResult& result = dm_.result;
    const auto refuse = [&](const std::string& test, const std::string& expected,
                            const std::string& found, Candidate verdict = Candidate::NotOwn) {
        writeLog("Last transaction not taken (" + test + "): expected " + expected + ", found " +
                     found,
                 HeaderConstants::LOG_ERROR);
        return verdict;
    };
    if (result.dateText.empty()) {
        return refuse("no timestamp", "a timestamp", "none");
    }
    const KnownTransactions& known = before.known;
    if (known.empty()) {
        writeLog("Last transaction checked without an earlier one to compare: no transaction of "
                 "this terminal known",
                 HeaderConstants::LOG_INFO);
    }
    // Newer than every transaction read from the terminal before the frame went out: none of
    // them, and later by the terminal's clock than the newest (a terminal may report an older
    // one again, its last approved one say, with the declined ones read since in between).
    const GpTransactionIdentity found{result.dateText, result.seqNumber};
    if (std::find(known.identities.begin(), known.identities.end(), found) !=
        known.identities.end()) {
        return refuse("same transaction as before the request",
                      "another than " + describe(known.identities), describe(found));
    }
    const std::optional<std::int64_t> bookedAt = terminalSeconds(result.dateText);
    if (const std::optional<std::int64_t> newest = terminalSeconds(known.newestTime);
        newest && (!bookedAt || *bookedAt <= *newest)) {
        return refuse("older than the transactions before the request",
                      "a time later than " + known.newestTime, result.dateText);
    }
    // The request's operation: the answer has the layout of its type.
    const auto& row = fieldMaps[static_cast<std::size_t>(std::clamp(type, 0, 9))];
    const auto idAt = std::find(row.begin(), row.end(), fidTerminalId);
    const auto lastAt = std::find(row.begin(), row.end(), fidSellerReceipt);
    if (type < 0 || type > 9 || idAt == row.end() || lastAt == row.end()) {
        return refuse("operation", "an answer of type " + std::to_string(type),
                      "a transaction, which that type has not");
    }
    const auto idPosition = static_cast<std::size_t>(idAt - row.begin());
    const auto fieldCount = static_cast<std::size_t>(lastAt - row.begin()) + 1;
    const bool idFits =
        before.terminalId.empty() ||
        (answerFields.size() > idPosition && answerFields[idPosition] == before.terminalId);
    if (answerFields.size() != fieldCount || !idFits) {
        return refuse("operation",
                      std::string("a ") + operationName(type) + " (" + std::to_string(fieldCount) +
                          " fields, the terminal ID at " + std::to_string(idPosition) + ")",
                      std::to_string(answerFields.size()) + " fields" +
                          (idFits ? std::string() : ", another terminal ID there"),
                      Candidate::OtherLayout);
    }
    // The amount, where the request fixes it and the answer of its type reports it (a refund's
    // has no amount field).
    std::optional<std::int64_t> expectedCents;
    if (type == ttPurchase) {
        const auto amount = centsOf(request.amountText);
        const auto cashback = centsOf(request.texts[6]);
        if (amount && cashback) {
            expectedCents = *amount + *cashback; // the terminal reports the total
        }
    } else if (type == ttWithdrawal) {
        expectedCents = centsOf(request.amountText);
    }
    if (ecr2FixesAmount(type)) {
        const std::string amountText = ecr2AmountText(result.amount);
        const std::optional<std::int64_t> foundCents = centsOf(amountText);
        if (!expectedCents || !foundCents || *foundCents != *expectedCents) {
            return refuse("amount", expectedCents ? centsText(*expectedCents) : request.amountText,
                          amountText);
        }
    }
    // The terminal dates its transactions by its own clock, which may differ from ours by the
    // tolerance: a transaction dated before the request went out (less the tolerance) is an
    // older one, whatever matched so far (a fresh installation knows no transaction to compare).
    const std::optional<std::int64_t> sentAt = wholeSeconds(before.sent);
    const std::optional<std::int64_t> nowAt = wholeSeconds(dm_.clock().now());
    if (!sentAt || !nowAt) {
        return refuse("time", "a time the request was sent", "none");
    }
    const std::int64_t from = *sentAt - clockToleranceSeconds;
    const std::int64_t to = *nowAt + clockToleranceSeconds;
    if (!bookedAt || *bookedAt < from || *bookedAt > to) {
        return refuse("time",
                      "from " + secondsText(from) + " to " + secondsText(to) + " (sent " +
                          secondsText(*sentAt) + ")",
                      result.dateText);
    }
    return Candidate::Own;
}

void GpTerminal::recoverAfterLostLink(int type, const payException& lost,
                                      const GpCandidateBasis& before) {
    writeLog("No complete answer after the terminal took the request (" + lost.messageAnsi() +
                 "): asking the terminal for its last transaction",
             HeaderConstants::LOG_ERROR);
    // The connection the answer was lost on may be gone, may still bring the rest of the old
    // answer, or may bring nothing more at all: the queries go on a fresh one.
    dm_.disconnectTerminal();
    try {
        recoverLostAnswer(type, before);
    } catch (const payException& error) {
        // The terminal took the request and nothing it said tells what became of it: the outcome
        // is unknown, whether a query failed too or the operator stopped the verification (nobody
        // chose to give the payment up, as one does who stops waiting for the answer). So the
        // request ends as a broken link, whatever broke first (a failed write included), and the
        // operator is warned where the request ends.
        const bool stopped = error.getCode() == PAY_ERR_OPERATOR_ABORT;
        throw payException(stopped ? error.message() : lost.message(), PAY_ERR_NO_TERMINAL);
    }
}

void GpTerminal::acknowledgeTakenTransaction() {
    // The terminal learns that its transaction was taken. Its answer is read and checked
    // already: a link that fails now changes nothing of what the terminal reported.
    try {
        dm_.sendByte(dm_.IdTCPClientTerm, static_cast<std::uint8_t>(ecr2::ACK));
    } catch (const payException& error) {
        writeLog("Taken transaction not acknowledged: " + error.messageAnsi(),
                 HeaderConstants::LOG_ERROR);
    }
}

void GpTerminal::recoverLostAnswer(int type, const GpCandidateBasis& before) {
    for (;;) {
        // A query may itself wait as long as an answer may take (a terminal that keeps refusing
        // the line, or trickles its answer): a cycle lasts no longer than one such wait and its
        // own pauses before the operator is asked, and no query runs past the cycle's end, so the
        // main thread is never held for an hour.
        const std::int64_t cycleStart = dm_.clock().tickMs();
        const std::int64_t cycleBudget = std::int64_t{dm_.config().cardTimeout} +
                                         (RECOVERY_ROUNDS + 1) * std::int64_t{RECOVERY_PAUSE_MS};
        for (int rounds = RECOVERY_ROUNDS;; --rounds) {
            if (queryOwnTransaction(type, before, cycleStart + cycleBudget)) {
                acknowledgeTakenTransaction();
                dm_.answerOutstanding = false; // the terminal told what became of the request
                return;
            }
            dm_.clock().sleep(std::chrono::milliseconds(RECOVERY_PAUSE_MS));
            if (rounds <= 0 || dm_.clock().tickMs() - cycleStart >= cycleBudget) {
                break;
            }
        }
        if (!operatorRepeatsVerification()) {
            throw payException("Chyba overenia poslednej transakcie", PAY_ERR_OPERATOR_ABORT);
        }
    }
}

bool GpTerminal::getLastInfo(int typeHint) {
    return queryLastTransaction(typeHint, noWaitCap);
}

bool GpTerminal::queryLastTransaction(int typeHint, std::int64_t capTickMs) {
    const std::string text = request.header + ecr2::separator + "4" + ecr2::separator +
                             versionField() + ecr2::separator + "5";
    const std::string frame = ecr2Frame(text);
    if (!dm_.isConnected(dm_.IdTCPClientTerm)) {
        dm_.connectTerminal();
    }
    if (!dm_.isConnected(dm_.IdTCPClientTerm)) {
        throw payException("terminal disconected - getLastInfo()", PAY_ERR_NO_TERMINAL);
    }
    try {
        bool taken = false;
        responseText = upToFirstNul(exchangeFrame(frame, taken, capTickMs));
    } catch (const payException& error) {
        closeLinkAfterFailure(dm_, error);
        throw;
    }
    if (responseText.empty()) {
        // No answer came whole: the next query or operation starts on a fresh connection.
        dm_.disconnectTerminal();
    }
    return parseResponse(typeHint, responseText);
}

// ---- Operations ----

bool GpTerminal::detect() {
    const bool alive = dm_.isTerminalAlive(true);
    dm_.disconnectTerminal();
    return alive;
}

bool GpTerminal::purchase(double amount, const std::string& reference, int flags, double amount2,
                          double amount3) {
    doTransaction(ttPurchase, flags, amount, reference, {}, {}, {}, {}, amount2, amount3);
    return true;
}

bool GpTerminal::purchaseWithCashback(double amount, const std::string& reference, int flags,
                                      double amount2, double amount3) {
    // ECR2 has no type of its own for cash back: the further amounts say it.
    return purchase(amount, reference, flags, amount2, amount3);
}

bool GpTerminal::withdrawal(double amount, int flags) {
    doTransaction(ttWithdrawal, flags, amount, {}, {}, {}, {}, {}, 0, 0);
    return true;
}

bool GpTerminal::refund(double amount, const std::string& reference, int flags) {
    doTransaction(ttRefund, flags, amount, reference, {}, {}, {}, {}, 0, 0);
    return true;
}

void GpTerminal::cancel(double amount, const std::string& expiry, const std::string& reference,
                        const std::string& date, int flags) {
    if (amount == 0) {
        return;
    }
    doTransaction(ttCancellation, flags, amount, {}, expiry, reference, date, {}, 0, 0);
}

void GpTerminal::reverseLast(int flags) {
    const double amount = dm_.result.amount;
    if (amount == 0) {
        return; // nothing answered since the start that could be reversed
    }
    doTransaction(ttReversalLast, flags, amount, {}, {}, {}, {}, {}, 0, 0);
}

bool GpTerminal::subtotalOrClosure(bool subtotal, bool print) {
    static const std::string caption = codepage::utf8To1250(terminalCaption);
    const int type = subtotal ? ttSubtotal : ttClosure;
    // Whatever becomes of it, the result is this operation's own: never an earlier one's left
    // in the record or the result file.
    const auto notDone = [this, type] {
        dm_.beginTransaction(type);
        dm_.writeResultJson();
        return false;
    };
    try {
        if (!subtotal) {
            static const std::string question =
                codepage::utf8To1250("Vytlačiť uzávierku terminálu?\r\n");
            if (showMessageBox(nullptr, caption, question,
                               MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TOPMOST) != IDYES) {
                return notDone();
            }
        }
        doTransaction(type, 5 - (print ? 1 : 0), 0, {}, {}, {}, {}, {}, 0, 0);
        return true;
    } catch (const Ecr2AnswerLost& lost) {
        // The terminal took the totals and their answer was lost: a broken link, for the caller
        // to report as a payment terminal's does (nothing moved, so nobody is warned here).
        throw payException(lost.message(), PAY_ERR_NO_TERMINAL);
    } catch (const Exception& error) {
        showMessageBox(nullptr, caption, codepage::qStringToAnsi(error.message()),
                       MB_OK | MB_ICONWARNING | MB_TOPMOST);
        return notDone();
    }
}

QString GpTerminal::totalsReport(bool preferReceipt) {
    try {
        std::string text;
        if (dm_.subtotalOrClosure(true, false)) {
            const CloseInfo& close = dm_.result.close;
            char amount[64];
            const auto printed = std::to_chars(amount, amount + sizeof amount, close.billAmount);
            text = "----  Closure Number " + close.number + "  --------------\r\n\n";
            text += "From:\t\t" + dateTimeToText(DT_NOW, close.prevDate) + "\r\n";
            text += "To:\t\t" + dateTimeToText(DT_NOW, close.closeDate) + "\r\n";
            text += "Amount:\t\t" + std::string(amount, printed.ptr) + "\r\n";
            text += "Count:\t\t" + std::to_string(close.billCount) + "\r\n";
        }
        const std::string receipt = sellerReceiptText(dm_);
        return codepage::ansiToQString(!receipt.empty() && preferReceipt ? receipt : text);
    } catch (const Exception&) {
        return QString();
    }
}

// ---- After a restart ----

bool GpTerminal::recoverInterruptedPayment(int type, double amount, std::optional<DateTime> sent,
                                           const std::optional<KnownTransactions>& known) {
    if (type != ttPurchase) {
        return false; // only a plain payment can be told by its amount
    }
    // What was known when the payment went out, as its running record kept it: the identity file
    // may hold the payment's own answer already (read just before the kill). A record of an
    // older version keeps nothing: what this driver knows now stands in.
    GpCandidateBasis before = candidateBasis();
    if (known) {
        before.known = *known;
    }
    if (sent) {
        before.sent = *sent;
    }
    dm_.beginTransaction(type);
    request.type = type;
    request.amountText = ecr2AmountText(amount);
    request.texts[6] = ecr2AmountText(0);
    request.amount3Text = ecr2AmountText(0);
    bool found = false;
    try {
        if (!sent) {
            // A record of an older version: no transaction can be checked against the time.
            writeLog("Last transaction not taken after a restart: the time the payment was sent "
                     "is not known",
                     HeaderConstants::LOG_ERROR);
        } else {
            // One query, ended by its own time: nobody is asked to go on waiting.
            const PayConfig& config = dm_.config();
            const std::int64_t cap =
                dm_.clock().tickMs() +
                2 * std::int64_t{std::max(config.cardTimeout, config.readTimeout)};
            found = queryOwnTransaction(type, before, cap);
        }
        if (found) {
            acknowledgeTakenTransaction();
        }
    } catch (const Exception& error) {
        writeLog("Last transaction not queried after a restart: " +
                     codepage::qStringToAnsi(error.message()),
                 HeaderConstants::LOG_ERROR);
    } catch (const std::exception& error) {
        writeLog(std::string("Last transaction not queried after a restart: ") + error.what(),
                 HeaderConstants::LOG_ERROR);
    }
    dm_.disconnectTerminal();
    return found;
}

std::unique_ptr<GpDriver> makeGpDriver(TDM& hub) {
    return std::make_unique<GpTerminal>(hub);
}
