/*
 * Plays the terminal's half of the link, one exchange at a time. serve() waits for an ENQ, takes
 * the next scripted step and gives it to playStep(), which reads and checks the request, builds
 * the answer and leaves its transfer and retries to sendAnswer(). The Outcome handed back decides
 * whether serve() keeps reading the same connection or returns. Script, frames, counters and last
 * transaction are shared with the test's thread and are guarded by mutex_.
 */
#include "fakes/FakeEcr2Terminal.h"

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int STX = 0x02;
constexpr int ETX = 0x03;
constexpr int EOT = 0x04;
constexpr int ENQ = 0x05;
constexpr int ACK = 0x06;
constexpr int NAK = 0x15;
constexpr int maxAttempts = 3; // the host gives up after three answers it could not check

// XOR of the given bytes, 0 for none. Callers include ETX but not STX: "AB" with ETX gives 0x41 ^
// 0x42 ^ 0x03 = 0x00.
unsigned char checksumOf(const std::string& bytes) {
    unsigned char sum = 0;
    for (const char c : bytes) {
        sum = static_cast<unsigned char>(sum ^ static_cast<unsigned char>(c));
    }
    return sum;
}

// Built by length, so a checksum of 0x00 still yields one byte when frames are concatenated.
std::string byte(int value) {
    return std::string(1, static_cast<char>(value));
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> fields;
    std::string field;
    for (const char c : text) {
        if (c == '\\') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    fields.push_back(field);
    return fields;
}

// This machine's local time, yyyymmddhhmmss.
std::string localStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

std::string join(const std::vector<std::string>& fields) {
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        text += (i == 0 ? "" : "\\") + fields[i];
    }
    return text;
}

} // namespace

FakeEcr2Terminal::FakeEcr2Terminal(std::string terminalId)
    : FakeTerminalServer("FakeEcr2Terminal"), terminalId_(std::move(terminalId)) {
    // Started from the constructor body because serve() reads members of this class, which must be
    // constructed by then.
    start();
}

FakeEcr2Terminal::~FakeEcr2Terminal() {
    // Must happen here: by the time the base destructor runs, the steps, frames and strings
    // serve() uses are already destroyed.
    stop();
}

void FakeEcr2Terminal::script(std::vector<Step> steps) {
    std::lock_guard lock(mutex_);
    steps_.assign(std::make_move_iterator(steps.begin()), std::make_move_iterator(steps.end()));
}

void FakeEcr2Terminal::stampWith(std::string prefix) {
    std::lock_guard lock(mutex_);
    stampPrefix_ = std::move(prefix);
}

void FakeEcr2Terminal::setLastTransaction(Transaction transaction) {
    std::lock_guard lock(mutex_);
    last_ = std::move(transaction);
}

std::optional<FakeEcr2Terminal::Transaction> FakeEcr2Terminal::lastTransaction() const {
    std::lock_guard lock(mutex_);
    return last_;
}

std::vector<std::string> FakeEcr2Terminal::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

int FakeEcr2Terminal::queries() const {
    std::lock_guard lock(mutex_);
    return queries_;
}

// Both conditions count, because serve() takes a step off the queue before playing it: an empty
// queue alone would report the last step as done too early. False means the time ran out.
bool FakeEcr2Terminal::waitUntilDone(int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return steps_.empty() && !stepRunning_; });
}

std::string FakeEcr2Terminal::customerReceipt(const Transaction& transaction) {
    return "ZAKAZNIK;SUMA " + transaction.amount + " EUR;;";
}

std::string FakeEcr2Terminal::merchantReceipt(const Transaction& transaction) {
    return "OBCHODNIK;SUMA " + transaction.amount + " EUR;;";
}

// Five shop fields open every layout and the two receipts close it; the switch fills the middle.
// It takes no lock, since it reads only terminalId_, which stays unchanged after construction.
// playStep() relies on that and calls it with mutex_ held.
std::string FakeEcr2Terminal::answerFor(const Transaction& t, bool emptyTerminalId) const {
    const std::string id = emptyTerminalId ? "" : terminalId_;
    const std::string status = t.approved ? "1" : "0";
    const std::string message = t.approved ? "SCHVALENE" : "ZAMIETNUTE";
    // Sequence number 000101 gives A000101. A declined transaction leaves the field empty but
    // present, so the fields behind it keep their positions.
    const std::string auth = t.approved ? "A" + t.seqNumber : "";
    std::vector<std::string> f = {"RESPV", "Obchod s.r.o.", "Hlavna 1", "Bratislava", "81101"};
    const auto add = [&f](std::initializer_list<std::string> more) {
        f.insert(f.end(), more);
    };
    switch (t.type) {
    case 0:
    case 9:
        // The totals are fixed values and do not follow the payments played before.
        add({"14012025", "080000", "0042", id, status, "OK", "3", "12.00", "5", "123.45", "EUR",
             "15012025", "100000", t.type == 0 ? "MEDZISUCET" : "UZAVIERKA"});
        break;
    case 3:
        add({id, "250115", "ORIG1", "ORIG2", t.amount, status, message, auth, t.seqNumber,
             "Dakujeme", "PIN OK", "VISA DEBIT", t.timestamp});
        break;
    case 8:
        add({id, "250115", "ORIG1", "ORIG2", t.amount, "0.00", status, message, auth, t.seqNumber,
             "Dakujeme", "PIN OK", "VISA DEBIT", t.timestamp});
        break;
    default: {
        // Any other type number lands here too, including the -1 of a request without a type, and
        // gets the full 25 fields. Type 2 lacks the amount and type 5 the invoice number, so both
        // have 24 fields but differ in which one is absent.
        add({"476173******0010", "A0000000031010", "VISA", "Visa Debit", "2812", id, status,
             t.signedByCardholder ? "3" : "1", message, auth, t.seqNumber, "Dakujeme", "PIN OK",
             "VISA DEBIT"});
        if (t.type != 5) {
            add({"INV" + t.seqNumber}); // invoice number: purchase and refund
        }
        add({t.timestamp, "T29"});
        if (t.type != 2) {
            add({t.amount}); // amount: purchase and withdrawal
        }
        break;
    }
    }
    add({customerReceipt(t), merchantReceipt(t)});
    return join(f);
}

void FakeEcr2Terminal::serve(int fd) {
    for (;;) {
        const int b = readByte(fd);
        if (b < 0) {
            return;
        }
        if (b != ENQ) {
            continue; // a late ACK or NAK of the host, or noise: the terminal waits for ENQ
        }
        Step step;
        {
            std::lock_guard lock(mutex_);
            if (!steps_.empty()) {
                step = std::move(steps_.front());
                steps_.pop_front();
            }
            // Set under the same lock as the removal from the queue, so waitUntilDone() cannot
            // catch the moment between the two.
            stepRunning_ = true;
        }
        const Outcome outcome = playStep(fd, step);
        {
            std::lock_guard lock(mutex_);
            stepRunning_ = false;
        }
        // Comes before the check for Close, so a step that ends the connection wakes
        // waitUntilDone() as well.
        changed_.notify_all();
        if (outcome == Outcome::Close) {
            return;
        }
    }
}

FakeEcr2Terminal::Outcome FakeEcr2Terminal::playStep(int fd, const Step& step) {
    // serve() has already consumed the first ENQ, so each refusal waits for one more. With nakEnqs
    // = 2 the first two ENQs get NAK and the third gets the ACK below.
    for (int refused = 0; refused < step.nakEnqs; ++refused) {
        sendBytes(fd, byte(NAK));
        int b;
        while ((b = readByte(fd)) != ENQ) {
            if (b < 0) {
                return Outcome::Close;
            }
        }
    }
    if (step.ignoreEnq) {
        return Outcome::Continue;
    }
    sendBytes(fd, byte(ACK));

    // The request frame: STX, text, ETX, checksum.
    int b;
    while ((b = readByte(fd)) != STX) {
        if (b < 0) {
            return Outcome::Close;
        }
        if (b == ENQ) {
            sendBytes(fd, byte(ACK));
        }
    }
    std::string text;
    while ((b = readByte(fd)) != ETX) {
        if (b < 0) {
            return Outcome::Close;
        }
        text += static_cast<char>(b);
    }
    // Read as a plain value, so a checksum that happens to equal a control character is not
    // mistaken for one.
    const int sum = readByte(fd);
    if (sum < 0) {
        return Outcome::Close;
    }
    const std::vector<std::string> request = split(text);
    // The second field is the type. Without it the type is -1; text that is not a number becomes
    // 0.
    const int type = request.size() > 1 ? std::atoi(request[1].c_str()) : -1;
    const bool query = type == 4;
    {
        std::lock_guard lock(mutex_);
        // Recorded before the checksum is examined, so refused frames also appear in frames() and
        // queries().
        frames_.push_back(byte(STX) + text + byte(ETX) + byte(sum));
        queries_ += query ? 1 : 0;
    }
    if (step.nakFrame || checksumOf(text + byte(ETX)) != sum) {
        sendBytes(fd, byte(NAK));
        return Outcome::Continue;
    }
    if (!step.noAck) {
        sendBytes(fd, byte(ACK));
    }

    std::string answer = step.answer;
    // A scripted answer skips this whole block: sequence_ does not advance and last_ stays as it
    // was, whatever the step's records flag says.
    if (answer.empty()) {
        if (query) {
            std::lock_guard lock(mutex_);
            // With nothing recorded yet, the query reports a default Transaction: an approved
            // purchase of 0.00 without sequence number or time.
            answer = answerFor(last_.value_or(Transaction{}), step.emptyTerminalId);
        } else {
            Transaction t;
            t.type = type;
            const bool hasAmount = type == 1 || type == 2 || type == 3 || type == 5 || type == 8;
            t.amount = hasAmount && request.size() > 2 ? request[2] : "0.00";
            t.approved = step.approve;
            t.signedByCardholder = step.signedByCardholder;
            // Starts from 100, so the first transaction is 101 and becomes 000101. A prefix of 11
            // digits plus these three makes the 14 digits of a full stamp.
            ++sequence_;
            t.seqNumber = "000" + std::to_string(sequence_);
            std::lock_guard lock(mutex_);
            t.timestamp =
                stampPrefix_.empty() ? localStamp() : stampPrefix_ + std::to_string(sequence_);
            answer = answerFor(t, step.emptyTerminalId);
            // Totals are no transaction: the query goes on reporting the last payment.
            if (step.records && type != 0 && type != 9) {
                // Stored before anything is sent, so a step that hangs up or stalls further down
                // still leaves its transaction for a later query.
                last_ = t;
            }
        }
    }
    if (step.noMarker) {
        answer.replace(answer.find("RESPV"), 5, "XXXXX");
    }

    if (step.noAnnouncement) {
        return Outcome::Continue;
    }
    if (step.stallAfterAck) {
        ignoreUntilClosed(fd);
        return Outcome::Close;
    }
    if (step.hangUpAfterAck) {
        return Outcome::Close;
    }
    if (step.endlessStream) {
        stream(fd, 'x');
        return Outcome::Close;
    }
    if (step.hold && !waitForRelease()) {
        return Outcome::Close;
    }
    // Tested whether or not hold is set; without hold the connection closes at once.
    if (step.hangUpOnRelease) {
        return Outcome::Close;
    }
    // Negative means off, so that 0 remains usable as a stray NUL byte.
    if (step.strayInsteadOfEnq >= 0) {
        // The host shows the byte to the operator and then waits for STX without ACK.
        sendBytes(fd, byte(step.strayInsteadOfEnq));
    } else {
        sendBytes(fd, byte(ENQ));
        if (readByte(fd) < 0) {
            return Outcome::Close;
        }
    }
    if (step.stallAfterAnnouncement) {
        ignoreUntilClosed(fd);
        return Outcome::Close;
    }
    return sendAnswer(fd, step, answer);
}

FakeEcr2Terminal::Outcome FakeEcr2Terminal::sendAnswer(int fd, const Step& step,
                                                       const std::string& text) {
    if (step.nulBeforeStx) {
        // The count is needed: a string made from the literal "\0" would be empty and send
        // nothing.
        sendBytes(fd, std::string(1, '\0'));
    }
    if (step.endlessAnswer) {
        sendBytes(fd, byte(STX));
        stream(fd, 'y');
        return Outcome::Close;
    }
    if (step.closeMidAnswer || step.stallMidAnswer) {
        sendBytes(fd, byte(STX) + text.substr(0, text.size() / 2));
        if (step.stallMidAnswer) {
            ignoreUntilClosed(fd);
        }
        return Outcome::Close;
    }
    // Does not wait for a reply. Whatever the host sends next is read by serve(), which skips
    // everything up to an ENQ.
    if (step.noEtx) {
        sendBytes(fd, byte(STX) + text);
        return Outcome::Continue;
    }
    const std::string body = text + byte(ETX);
    const unsigned char sum = checksumOf(body);
    const std::string good = byte(STX) + body + byte(sum);
    // Inverting all bits can never give the right value: 0x41 becomes 0xBE. The cast is needed
    // because ~ works on int.
    const std::string bad = byte(STX) + body + byte(static_cast<unsigned char>(~sum));

    // Counts the wrong frames only. With badChecksum = 2 the host gets bad, bad after its first
    // NAK, and good after its second.
    int badSent = 0;
    sendBytes(fd, step.badChecksum > 0 ? bad : good);
    badSent += step.badChecksum > 0 ? 1 : 0;
    for (;;) {
        const int reply = readByte(fd);
        if (reply < 0) {
            return Outcome::Close;
        }
        if (reply == ACK) {
            if (!step.noEot) {
                sendBytes(fd, byte(EOT));
            }
            return Outcome::Continue;
        }
        if (reply == ENQ) {
            // Without this the ENQ would be lost, as serve() begins a step only on an ENQ it reads
            // itself.
            pushBack(ENQ); // the host starts its next exchange
            return Outcome::Continue;
        }
        if (reply != NAK) {
            continue;
        }
        // Reached with badChecksum of 3 or more: the NAK to the third wrong frame ends the step
        // without EOT.
        if (badSent >= maxAttempts) {
            return Outcome::Continue; // the host has given up
        }
        sendBytes(fd, badSent < step.badChecksum ? bad : good);
        badSent += badSent < step.badChecksum ? 1 : 0;
    }
}
