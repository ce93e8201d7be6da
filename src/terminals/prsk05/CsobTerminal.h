#pragma once
// The driver of CSOB payment terminals (PRSK05 protocol) over the hub's terminal link. Every
// operation is one request frame and its answer: the core (doTransaction) starts a fresh result
// record, builds the frame, connects the link, exchanges the frame (exchangeFrame), parses the
// answer into the hub's result (parseResponse), lets the operator repeat a declined payment,
// writes the result file and disconnects.
//
// Every operation that talks to the terminal returns true once its exchange has ended, whatever
// the terminal decided: the outcome is in TDM::result. Failures raise payException: -2000 when the
// link cannot connect, -2004 when no answer comes or the link breaks (a terminal that hangs up as
// soon as it is connected included, and a write or read that found the link gone after the
// terminal may have taken the frame: any reply to it but a NAK), -2031 when the operator stops
// waiting for the answer, -2002 / -2003 from the link's writes and reads before the terminal took
// the frame, -2010 for a text that cannot go into a frame. An exchange that ends with one of these
// link and timeout errors closes the terminal link, so that the next operation connects afresh. A
// number field of an answer that holds no number raises EConvertError (the link stays as it is).
// Main thread only; each call blocks until the terminal has answered.
#include "hub/TerminalDrivers.h"
#include "terminals/prsk05/CsobRequest.h"
#include "terminals/prsk05/CsobResponse.h"

#include <cstdint>
#include <sstream>
#include <string>

class TDM;

class CsobTerminal final : public CsobDriver {
public:
    explicit CsobTerminal(TDM& dm);
    CsobTerminal(const CsobTerminal&) = delete;
    CsobTerminal& operator=(const CsobTerminal&) = delete;

    // The transaction-data query for the terminal's last transaction (record 0).
    bool detect() override;
    // Payments. The transaction number is not sent by these classes (only a cancellation carries
    // one); `reference` goes as the variable symbol, `amount2` as the additional amount 'm',
    // `cashback` as 'k', `text` as the free text 'C'. Bit 0 of `flags` set: the cash register
    // prints the slip (x "0"); clear: the terminal prints it (x "1").
    bool purchase(double amount, int transNumber, int flags, const std::string& reference,
                  double amount2, const std::string& text) override;
    bool purchaseWithCashback(double amount, int transNumber, int flags,
                              const std::string& reference, double cashback, double amount2,
                              const std::string& text) override;
    bool withdrawal(double amount, int transNumber, int flags, const std::string& reference,
                    const std::string& text) override;
    bool refund(int transNumber, double amount, int flags, const std::string& text) override;
    // Cancels transaction `transNumber` (sent as I unless 0); `authCode` goes as A.
    bool cancel(int transNumber, int flags, double amount, const std::string& authCode) override;
    // Queries the last transaction, then cancels it with the number, amount and authorization
    // code of that answer. False, without a cancellation, when the query gives false.
    bool reverseLast(int flags) override;
    // Subtotal (true) or closure (false); `print`: the terminal prints its report.
    bool subtotalOrClosure(bool subtotal, bool print) override;
    // The count lands in TransactionResult::transCount.
    bool getTransactionCount() override;
    bool getTransactionData(int index) override;
    // The turnover text: the terminal's merchant receipt of a subtotal when `preferReceipt` is
    // set and the terminal sent one, otherwise one debet/kredit line per entry of its totals list.
    // Any failure of the subtotal gives "".
    std::string totalsReport(bool preferReceipt) override;

    // The status message (class 'H'): true when the terminal answers with response code '0'.
    // Link and parse failures give false; the link is disconnected afterwards in every case.
    // A protVersion or integrator setting with a control byte is no answer of the terminal: it
    // raises payException -2010 before the link is touched, as it does for every request.
    bool sendClassH(int xBit);

    // The core behind every operation, arguments in the order of the request builder: type,
    // transaction number I, record index M, flags, main amount, reference s, cancellation
    // reference A, cash-back amount k, additional amount m, free text C.
    bool doTransaction(int type, std::uint32_t transNumber, std::int32_t recordIndex, int flags,
                       double amount, const std::string& reference,
                       const std::string& cancelReference, double cashback, double amount2,
                       const std::string& text);

    // One exchange on the connected terminal link: ENQ/ACK handshake, the frame, its
    // acknowledgement, the wait for the answer and its LRC check. Returns the answer text (the
    // response code through ETX) or "" when the exchange produced no valid answer. Raises -2031
    // when the operator stops waiting, -2004 with the link's message when the link breaks, and
    // the link's own -2002 / -2003. `taken` tells whether the terminal may have taken the frame:
    // any reply to it but a NAK (an answer frame or ENQ instead of the ACK is read as the answer).
    // An answer not complete within its AnswerTransmission is no answer.
    std::string exchangeFrame(const std::string& frame);
    std::string exchangeFrame(const std::string& frame, bool& taken);

    // Parses an answer of the current request (see parseCsobResponse).
    CsobResponse parseResponse(const std::string& answer);

    std::string lastAnswer;          // the last exchange's answer text, up to its first NUL
    std::stringstream requestStream; // the request body under construction
    CsobResponse response;           // the last parsed answer
    CsobRequest request;             // the current request
    int transType = ttNone;          // the current request's TransactionType

private:
    TDM& dm_;
};
