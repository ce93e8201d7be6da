#pragma once
// The driver of GP payment terminals (ECR2 protocol) over the hub's terminal link. A run
// (doTransaction) starts a fresh result record, builds the request and its frame, connects the
// link, exchanges the frame (exchangeFrame), reads the answer into the hub's result through the
// field map of its type (parseResponse), lets the operator repeat a declined payment, writes the
// result file and disconnects. When the operator stops waiting for the answer, or once the
// terminal took the frame no complete, checked answer comes (the link breaks or a write fails,
// silence, a frame cut off, check bytes that never match, an answer without the marker), a run
// that moves money asks the terminal for its last transaction until it reports one that is this
// request's own: newer than every transaction read before the frame went out, of the request's
// operation and amount, and dated near the moment the frame went out (recovery; see
// acceptableCandidate); a subtotal or closure ends as -2004.
//
// The operations that return true do so once their run has returned, whatever the terminal
// decided: the outcome is in TDM::result (acceptSts 1 = approved) and the result file. Failures
// raise payException: -2000 when the link cannot connect, -2004 when no answer comes or the link
// breaks (a terminal that hangs up as soon as it is connected included, and every recovery of an
// answer lost after the terminal took the frame that does not find the payment), -2031 when the
// operator stops waiting for the answer and the transaction cannot be verified, -2002 / -2003
// from the link's writes and reads before the terminal took the frame, -2010 for a request value
// that cannot go into a frame. A run that ends with one of these link and timeout errors closes
// the terminal link, so that the next operation connects afresh. Main thread only; each call
// blocks until the terminal has answered.
#include "hub/KnownTransactions.h"
#include "hub/TerminalDrivers.h"
#include "platform/DateTime.h"
#include "shared/Exceptioncorvane.h"
#include "terminals/TerminalCommon.h"
#include "terminals/ecr2/GpRequest.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class TDM;

// The meaning of one field of an answer (an entry of GpTerminal::fieldMaps).
enum Ecr2FieldId : std::int32_t {
    fidHeader = 0,
    fidSellerName = 1,
    fidSellerStreet = 2,
    fidSellerCity = 3,
    fidSellerPsc = 4,
    fidPeriodDate1 = 5,
    fidPeriodTime1 = 6,
    fidCloseNumber = 7,
    fidCardNumber = 8,
    fidCardAid = 9,
    fidCardType = 10,
    fidCardAppPrefName = 11,
    fidCardExpiration = 12,
    fidTerminalId = 13,
    fidOrigDate = 14,
    fidOrigText1 = 15,
    fidOrigText2 = 16,
    fidOrigAmount = 17,
    fidOrigAmount2 = 18,
    fidAcceptSts = 19,
    fidPinSts = 20,
    fidRespMsg = 21,
    fidAuthCode = 22,
    fidSeqNumber = 23,
    fidInfoMsg = 24,
    fidText25 = 25,
    fidCardLabel = 26,
    fidInvoiceNumber = 27,
    fidTimestamp = 28,
    fidText29 = 29,
    fidAmount = 30,
    fidCloseCount1 = 31,
    fidCloseAmount1 = 32,
    fidCloseCount2 = 33,
    fidCloseAmount2 = 34,
    fidCurrency = 35,
    fidPeriodDate2 = 36,
    fidPeriodTime2 = 37,
    fidCloseText = 38,
    fidCustomerReceipt = 39,
    fidSellerReceipt = 40,
};

// The ten field maps, one per type 0..9: the meaning of the field at each position of an answer.
// Rows 4 and 7 (and every position past a layout) hold fidHeader only.
void fillEcr2FieldMaps(std::array<std::array<std::int32_t, 41>, 10>& maps);

// No complete answer came after the terminal had replied to the request frame with anything but
// a NAK: the terminal may have carried the request out. The code and message of any broken link
// (-2004 with the link's message; -2002 / -2003 from a write or read that found it gone), or -2004
// "Socket Error: no terminal RESPONSE" for an answer that never came whole; the run asks the
// terminal for the outcome before it gives up.
class Ecr2AnswerLost final : public payException {
public:
    using payException::payException;
};

// What tells one terminal transaction from another: its raw timestamp and sequence number.
using GpTransactionIdentity = TransactionIdentity;

// What a queried transaction is compared with to be taken as a request's own (see
// GpTerminal::acceptableCandidate): as things stood when the request's frame went out.
struct GpCandidateBasis {
    KnownTransactions known; // the transactions read from the terminal before
    DateTime sent;           // the moment the frame went out (hub clock)
    std::string terminalId;  // the terminal ID configured then; empty when none was
};

class GpTerminal final : public GpDriver {
public:
    static constexpr int fieldsPerMap = 41;
    // The lost-answer recovery: queries per cycle beyond the first, and the pause after each.
    static constexpr int RECOVERY_ROUNDS = 30;
    static constexpr int RECOVERY_PAUSE_MS = 500;
    // Beside the program: the transactions the terminal reported (knownTransactions), so that the
    // recovery also knows them after a restart. Never read or written through a link at its
    // path; read as the running record is, at most maxIdentityFileSize bytes (a longer file, or
    // anything but a regular file, is read as no transaction, and logged).
    static constexpr const char* identityFileName = "gp_last_transaction.ini";
    static constexpr std::size_t maxIdentityFileSize = 64 * 1024;

    // Fills the field maps and reads the remembered transactions. The first instance marks the
    // hub's result and last-transaction record as "no transaction yet" (type 99).
    explicit GpTerminal(TDM& dm);
    ~GpTerminal() override;
    GpTerminal(const GpTerminal&) = delete;
    GpTerminal& operator=(const GpTerminal&) = delete;

    // ENQ answered by ACK; the link is disconnected afterwards. Never raises.
    bool detect() override;
    // `reference` goes as the invoice number, amount2 (cash back) and amount3 (meal amount) as
    // the further amounts; both operations send type 1.
    bool purchase(double amount, const std::string& reference, int flags, double amount2,
                  double amount3) override;
    bool purchaseWithCashback(double amount, const std::string& reference, int flags,
                              double amount2, double amount3) override;
    bool withdrawal(double amount, int flags) override;
    bool refund(double amount, const std::string& reference, int flags) override;
    // Nothing happens for an amount of 0. The three texts go out as given, in the order date,
    // sequence number, expiry.
    void cancel(double amount, const std::string& expiry, const std::string& reference,
                const std::string& date, int flags) override;
    // Reverses the amount of the last answer in the result record; nothing happens while it is 0.
    void reverseLast(int flags) override;
    // A closure asks the operator first (No is the default); the flags are 5 without and 4 with
    // `print`. An answer lost after the terminal took the request raises -2004 (no recovery, no
    // box: totals move no money); every other failure is shown in a warning box and gives false.
    // Whenever it gives false, the result record and the result file are this operation's fresh
    // ones.
    bool subtotalOrClosure(bool subtotal, bool print) override;
    // The turnover report of a subtotal: the terminal's merchant receipt when `preferReceipt` and
    // there is one, otherwise five lines from the closure block; "" when anything failed.
    QString totalsReport(bool preferReceipt) override;

    // The run behind every operation (see the file comment). A type without fields of its own
    // (7, or outside 0..9) never reaches the terminal: the result file of the fresh record is
    // written and the answer is true.
    bool doTransaction(int type, int flags, double amount, const std::string& reference,
                       const std::string& text2, const std::string& text3, const std::string& text4,
                       const std::string& text5, double amount2, double amount3) override;

    // Asks the terminal for its last transaction and parses the answer with `typeHint` (ttInferred:
    // the answer's type follows from where the terminal ID stands). Connects as needed and leaves
    // the link connected after a complete answer; without one (or on a link or timeout error) the
    // link is closed. -2004 "terminal disconected - getLastInfo()" when it stays down.
    bool getLastInfo(int typeHint) override;

    // After a restart: whether the terminal's last transaction is the payment of `amount` that a
    // killed run had sent at `sent` (type ttPurchase only), by the lost-answer recovery's own test
    // (acceptableCandidate) against `known`, the transactions read before it went out (the
    // running record's; without them, the ones this driver knows now). One query, no operator
    // question; when it is taken, the result record holds it (the result file is the caller's).
    // False when not found, when the query failed, or without `sent` (then the terminal is not
    // asked); logged, never raises.
    bool recoverInterruptedPayment(
        int type, double amount, std::optional<DateTime> sent,
        const std::optional<KnownTransactions>& known = std::nullopt) override;
    std::optional<KnownTransactions> knownTransactions() const override { return known_; }

    // One exchange on the connected link: handshake, frame, the wait for the terminal's ENQ (with
    // the operator's timeout question), the answer in up to three attempts, EOT. The answer text
    // (without STX, through ETX), or "" when no checked answer came. -2031 when the operator stops
    // waiting, -2004 with the link's message when the link breaks (Ecr2AnswerLost once the
    // terminal may have taken the frame, also for a write or read that found the link gone).
    // `taken` tells whether the terminal may have taken the frame: any reply to it but a NAK (an
    // ENQ or STX instead of the ACK starts the answer at once). An answer not complete within its
    // AnswerTransmission is no answer. Every wait ends at `capTickMs` on the hub clock (without the
    // operator's question).
    std::string exchangeFrame(const std::string& frame);
    std::string exchangeFrame(const std::string& frame, bool& taken,
                              std::int64_t capTickMs = noWaitCap);

    // Reads `answer` into the hub's result by the field map of `type` (see GpResponse.cpp).
    // Raises nothing: false when the answer is unusable or its fields could not be read.
    bool parseResponse(int type, std::string answer);

    // The outcome of a request whose answer was lost (the operator stopped waiting, or no
    // complete answer came after the terminal took the frame): queries the terminal's last
    // transaction (with `type` as the hint) until one is the request's own by acceptableCandidate
    // against `before` (as things stood when the frame went out; the query has read it into the
    // result record with `type`) and acknowledges it. After each cycle of RECOVERY_ROUNDS + 1
    // queries (fewer when the queries are slow: a cycle lasts at most cardTimeout plus its pauses,
    // and a query is cut off at the cycle's end) the operator decides whether to go on; No raises
    // -2031 "Chyba overenia poslednej transakcie". A query that raises ends the recovery with its
    // exception. A query without a complete answer closes the link (the next one connects afresh);
    // writes no result file.
    void recoverLostAnswer(int type, const GpCandidateBasis& before);

    // The field builders: each appends its type's fields to requestText and returns true.
    bool buildTotalsFields();   // 0, 9
    bool buildPurchaseFields(); // 1
    bool buildRefundFields();   // 2
    bool buildAmountFields();   // 3, 5
    bool buildResendFields();   // 4
    bool buildType6Fields();    // 6
    bool buildCancelFields();   // 8

    // The identity of the last transaction with a timestamp that an answer reported, if any.
    std::optional<GpTransactionIdentity> knownIdentity() const;

    static int instanceCount;

    std::array<std::array<std::int32_t, fieldsPerMap>, 10> fieldMaps{};
    std::string marker = "RESPV";
    GpRequest request;
    std::string responseText; // the last answer, up to its first NUL
    std::string requestText;  // the current run's request text (with ETX once built)
    std::vector<std::string> answerFields;

private:
    // Appends a separator and `value` to requestText.
    void appendField(const std::string& value);
    // The request's version field: [terminal] protocol, refused when it holds a backslash or a
    // control byte.
    std::string versionField() const;
    // Takes the answer's transaction into knownTransactions when it carries a timestamp; the
    // file follows a change.
    void rememberIdentity();
    // Replaces the identity file by known_ (never through a link or anything else that is not a
    // regular file at its path); a failure is only logged.
    void storeKnown() const;
    // Connects, exchanges the frame (the decline repeat included) and reads the answer, or
    // recovers a lost one; every failure raises.
    void exchangeAndRecover(int type, const std::string& frame);
    // No complete answer after the terminal took the frame (`lost`): closes the connection it was
    // lost on and runs the recovery above on a fresh one. A recovery that does not find the
    // payment ends the run with -2004: a failing query (or reconnect) with the message of `lost`,
    // the operator's No to going on verifying (or waiting for a query's answer) with its message.
    void recoverAfterLostLink(int type, const payException& lost, const GpCandidateBasis& before);
    // getLastInfo whose exchange ends at `capTickMs` on the hub clock.
    bool queryLastTransaction(int typeHint, std::int64_t capTickMs);
    // Sends the ACK that tells the terminal its reported transaction was taken; a failure is only
    // logged.
    void acknowledgeTakenTransaction();
    // As things stand now, for a frame that goes out now.
    GpCandidateBasis candidateBasis() const;
    // What the one test of a queried transaction found (acceptableCandidate).
    enum class Candidate {
        Own,         // the request's own transaction
        NotOwn,      // another one
        OtherLayout, // another one, whose answer is not laid out as the request's type's
    };
    // The one test of a queried transaction (the answer just read into the result record and
    // answerFields) that both the lost-answer recovery and the check after a restart take it by:
    // it is the request's own (request.type `type`, its amounts in `request`) only when
    // - it carries a timestamp and is none of the transactions in `before.known`, by identity;
    // - the terminal dates it later than the newest of those;
    // - its answer has the layout of `type` (the field count and the terminal ID where that
    //   type's answer has them): a purchase is no refund, a refund no purchase, a cancellation no
    //   reversal; a type without an answer layout of its own has no transaction to take;
    // - its amount is the request's where the request fixes one and the answer reports it: a
    //   purchase (with cash back, the total of both), a withdrawal;
    // - the terminal dates it from `before.sent` less 10 minutes to now plus 10 minutes.
    // A refused candidate is logged with what was expected and what was found. Changes nothing.
    Candidate acceptableCandidate(int type, const GpCandidateBasis& before) const;
    // Queries the terminal's last transaction (the exchange ending at `capTickMs`) and tests it
    // by acceptableCandidate: true when it is the request's own. Reading it may have taken the
    // terminal ID from where `type` has it; unless it is the request's own (refused for whatever
    // reason, or not readable in that layout), the ID of `before` is given back.
    bool queryOwnTransaction(int type, const GpCandidateBasis& before, std::int64_t capTickMs);
    std::filesystem::path identityFile() const;

    TDM& dm_;
    KnownTransactions known_;
};
