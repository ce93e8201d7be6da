#pragma once
// A GP payment terminal speaking the ECR2 link on a loopback port, for tests of the terminal
// driver. It plays the terminal's side of each exchange: it acknowledges the host's ENQ, reads
// and checks the request frame, acknowledges it, announces its answer with ENQ, sends the answer
// frame once the host acknowledges the announcement, and ends with EOT after the host's ACK.
//
// The answer is built from the request in the layout of its type (purchase 25 fields with the
// terminal ID at 10; refund and withdrawal 24, ID at 10; subtotal and closure 21, ID at 8;
// reversal 20 and cancellation 21, ID at 5), with a customer and a merchant receipt. The terminal
// keeps its own last transaction and answers the last-transaction query (type 4) with it.
//
//   FakeEcr2Terminal terminal("T1234567");
//   terminal.script({{}, {.approve = false}});
//   ... connect the driver to 127.0.0.1:terminal.port() and run operations ...
//   terminal.waitUntilDone();
//
// One script step serves one exchange, which starts with the host's ENQ; once the script is
// used up every exchange is served as a well-behaved terminal would. Connections are served one
// after the other. The wire constants and the checksum are written out here on purpose, so that
// a wrong constant in the driver does not pass unnoticed.
#include "fakes/FakeTerminalServer.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

class FakeEcr2Terminal final : public FakeTerminalServer {
public:
    // One exchange. A default step is a terminal that approves.
    struct Step {
        bool approve = true;             // status field 1; false: 0 (declined)
        bool signedByCardholder = false; // the PIN status 3 (signature) instead of 1
        bool emptyTerminalId = false;    // the answer's terminal ID field is empty
        // The transaction happens on the terminal, whatever becomes of its answer: it becomes
        // the terminal's last transaction. False: a payment that never took place.
        bool records = true;
        std::string answer{}; // the answer text between STX and ETX instead of the built one

        // Misbehaviour, in the order an exchange meets it.
        int nakEnqs = 0;              // answer the first n ENQs of the step with NAK
        bool ignoreEnq = false;       // leave the ENQ unanswered; the step ends there
        bool nakFrame = false;        // refuse the request frame with NAK; the step ends
        bool noAck = false;           // announce at once instead of acknowledging the frame
        bool noAnnouncement = false;  // acknowledge the frame, never announce; the step ends
        bool stallAfterAck = false;   // acknowledge the frame, then answer nothing more on this
                                      // connection (stuck in the transaction) until it closes
        bool hangUpAfterAck = false;  // acknowledge the frame, then close the connection
        bool hold = false;            // announce only after release()
        bool hangUpOnRelease = false; // with hold: close the connection when released
        int strayInsteadOfEnq = -1;   // send this byte instead of ENQ, then the answer at once
        bool nulBeforeStx = false;    // a NUL byte before the answer's STX
        bool endlessStream = false;   // after the frame's ACK, stream 'x' until the host closes
        bool endlessAnswer = false;   // STX, then bytes without ETX until the host closes
        int badChecksum = 0;          // send the answer with a wrong checksum this often (then
                                      // the good one after the host's NAK)
        bool noMarker = false;        // the answer lacks "RESPV"
        bool noEtx = false;           // the answer ends without ETX and checksum
        bool closeMidAnswer = false;  // STX and half the answer, then close
        bool stallAfterAnnouncement = false; // the ENQ, the host's ACK, then nothing more on
                                             // this connection until it closes
        bool stallMidAnswer = false;         // STX and half the answer, then nothing more on this
                                             // connection until it closes
        bool noEot = false;                  // no EOT after the host's ACK
    };

    // The terminal's own record of a transaction: what the query reports.
    struct Transaction {
        int type = 1;
        std::string amount = "0.00";
        std::string seqNumber;
        std::string timestamp; // yyyymmddhhmmss, the terminal's own clock
        bool approved = true;
        bool signedByCardholder = false;
    };

    // Listens on 127.0.0.1 at a free port and serves until destroyed. `terminalId` goes into
    // every answer.
    explicit FakeEcr2Terminal(std::string terminalId);
    ~FakeEcr2Terminal() override;
    FakeEcr2Terminal(const FakeEcr2Terminal&) = delete;
    FakeEcr2Terminal& operator=(const FakeEcr2Terminal&) = delete;

    // Replaces the steps not yet started.
    void script(std::vector<Step> steps);
    // A transaction the terminal books is stamped with this machine's local time, as a terminal
    // whose clock is right does. With a prefix (11 digits, "yyyymmddhhm"), it is stamped with
    // the prefix and its three-digit sequence number instead: repeatable answers for tests whose
    // clock stands still.
    void stampWith(std::string prefix);
    // The terminal's last transaction, for a query before any payment (or a stale one).
    void setLastTransaction(Transaction transaction);
    std::optional<Transaction> lastTransaction() const;

    // Every request frame received, STX through the checksum byte.
    std::vector<std::string> frames() const;
    // How many of those were last-transaction queries.
    int queries() const;

    bool waitUntilDone(int timeoutMs = 10000) const;

    // The answer text (between STX and ETX) of a transaction in the layout of its type.
    std::string answerFor(const Transaction& transaction, bool emptyTerminalId = false) const;

    static std::string customerReceipt(const Transaction& transaction);
    static std::string merchantReceipt(const Transaction& transaction);

private:
    enum class Outcome { Continue, Close };

    void serve(int fd) override;
    Outcome playStep(int fd, const Step& step);
    Outcome sendAnswer(int fd, const Step& step, const std::string& text);

    std::string terminalId_;
    std::string stampPrefix_;
    int sequence_ = 100;
    std::deque<Step> steps_;
    bool stepRunning_ = false;
    int queries_ = 0;
    std::vector<std::string> frames_;
    std::optional<Transaction> last_;
};
