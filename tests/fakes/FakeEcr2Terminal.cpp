#include "fakes/FakeEcr2Terminal.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int STX = 0x02;
constexpr int ETX = 0x03;
constexpr int EOT = 0x04;
constexpr int ENQ = 0x05;
constexpr int ACK = 0x06;
constexpr int NAK = 0x15;
constexpr int maxAttempts = 3; // the host gives up after three answers it could not check

unsigned char checksumOf(const std::string& bytes) {
    unsigned char sum = 0;
    for (const char c : bytes) {
        sum = static_cast<unsigned char>(sum ^ static_cast<unsigned char>(c));
    }
    return sum;
}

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

std::string join(const std::vector<std::string>& fields) {
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        text += (i == 0 ? "" : "\\") + fields[i];
    }
    return text;
}

[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string("FakeEcr2Terminal: ") + what);
}

} // namespace

FakeEcr2Terminal::FakeEcr2Terminal(std::string terminalId) : terminalId_(std::move(terminalId)) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        fail("pipe");
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        fail("socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenFd_, 4) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listenFd_);
        close(wakeRead_);
        close(wakeWrite_);
        fail("bind/listen");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
}

FakeEcr2Terminal::~FakeEcr2Terminal() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    const char wake = 1;
    (void)!write(wakeWrite_, &wake, 1);
    thread_.join();
    close(listenFd_);
    close(wakeRead_);
    close(wakeWrite_);
}

void FakeEcr2Terminal::script(std::vector<Step> steps) {
    std::lock_guard lock(mutex_);
    steps_.assign(std::make_move_iterator(steps.begin()), std::make_move_iterator(steps.end()));
}

void FakeEcr2Terminal::release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

void FakeEcr2Terminal::setLastTransaction(Transaction transaction) {
    std::lock_guard lock(mutex_);
    last_ = std::move(transaction);
}

std::optional<FakeEcr2Terminal::Transaction> FakeEcr2Terminal::lastTransaction() const {
    std::lock_guard lock(mutex_);
    return last_;
}

std::string FakeEcr2Terminal::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<std::string> FakeEcr2Terminal::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

int FakeEcr2Terminal::queries() const {
    std::lock_guard lock(mutex_);
    return queries_;
}

int FakeEcr2Terminal::connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

bool FakeEcr2Terminal::waitUntilDone(int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return steps_.empty() && !stepRunning_; });
}

bool FakeEcr2Terminal::waitUntilClosed(int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return !connectionOpen_; });
}

std::string FakeEcr2Terminal::customerReceipt(const Transaction& transaction) {
    return "ZAKAZNIK;SUMA " + transaction.amount + " EUR;;";
}

std::string FakeEcr2Terminal::merchantReceipt(const Transaction& transaction) {
    return "OBCHODNIK;SUMA " + transaction.amount + " EUR;;";
}

std::string FakeEcr2Terminal::answerFor(const Transaction& t, bool emptyTerminalId) const {
    const std::string id = emptyTerminalId ? "" : terminalId_;
    const std::string status = t.approved ? "1" : "0";
    const std::string message = t.approved ? "SCHVALENE" : "ZAMIETNUTE";
    const std::string auth = t.approved ? "A" + t.seqNumber : "";
    std::vector<std::string> f = {"RESPV", "Obchod s.r.o.", "Hlavna 1", "Bratislava", "81101"};
    const auto add = [&f](std::initializer_list<std::string> more) {
        f.insert(f.end(), more);
    };
    switch (t.type) {
    case 0:
    case 9:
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
        add({"476173******0010", "A0000000031010", "VISA", "Visa Debit", "2812", id, status, "1",
             message, auth, t.seqNumber, "Dakujeme", "PIN OK", "VISA DEBIT"});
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

void FakeEcr2Terminal::run() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            ++connections_;
            connectionOpen_ = true;
        }
        changed_.notify_all();
        serve(fd);
        close(fd);
        {
            std::lock_guard lock(mutex_);
            connectionOpen_ = false;
        }
        changed_.notify_all();
    }
}

void FakeEcr2Terminal::serve(int fd) {
    pushedBack_ = -1;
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
            stepRunning_ = true;
        }
        const Outcome outcome = playStep(fd, step);
        {
            std::lock_guard lock(mutex_);
            stepRunning_ = false;
        }
        changed_.notify_all();
        if (outcome == Outcome::Close) {
            return;
        }
    }
}

FakeEcr2Terminal::Outcome FakeEcr2Terminal::playStep(int fd, const Step& step) {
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
    const int sum = readByte(fd);
    if (sum < 0) {
        return Outcome::Close;
    }
    const std::vector<std::string> request = split(text);
    const int type = request.size() > 1 ? std::atoi(request[1].c_str()) : -1;
    const bool query = type == 4;
    {
        std::lock_guard lock(mutex_);
        frames_.push_back(byte(STX) + text + byte(ETX) + byte(sum));
        queries_ += query ? 1 : 0;
    }
    if (step.nakFrame || checksumOf(text + byte(ETX)) != sum) {
        sendBytes(fd, byte(NAK));
        return Outcome::Continue;
    }
    sendBytes(fd, byte(ACK));

    std::string answer = step.answer;
    if (answer.empty()) {
        if (query) {
            std::lock_guard lock(mutex_);
            answer = answerFor(last_.value_or(Transaction{}), step.emptyTerminalId);
        } else {
            Transaction t;
            t.type = type;
            const bool hasAmount = type == 1 || type == 2 || type == 3 || type == 5 || type == 8;
            t.amount = hasAmount && request.size() > 2 ? request[2] : "0.00";
            t.approved = step.approve;
            ++sequence_;
            t.seqNumber = "000" + std::to_string(sequence_);
            t.timestamp = "20250115100" + std::to_string(sequence_);
            answer = answerFor(t, step.emptyTerminalId);
            // Totals are no transaction: the query goes on reporting the last payment.
            if (step.records && type != 0 && type != 9) {
                std::lock_guard lock(mutex_);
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
    if (step.endlessStream) {
        stream(fd, 'x');
        return Outcome::Close;
    }
    if (step.hold && !waitForRelease()) {
        return Outcome::Close;
    }
    if (step.hangUpOnRelease) {
        return Outcome::Close;
    }
    if (step.strayInsteadOfEnq >= 0) {
        // The host shows the byte to the operator and then waits for STX without ACK.
        sendBytes(fd, byte(step.strayInsteadOfEnq));
    } else {
        sendBytes(fd, byte(ENQ));
        if (readByte(fd) < 0) {
            return Outcome::Close;
        }
    }
    return sendAnswer(fd, step, answer);
}

FakeEcr2Terminal::Outcome FakeEcr2Terminal::sendAnswer(int fd, const Step& step,
                                                       const std::string& text) {
    if (step.nulBeforeStx) {
        sendBytes(fd, std::string(1, '\0'));
    }
    if (step.endlessAnswer) {
        sendBytes(fd, byte(STX));
        stream(fd, 'y');
        return Outcome::Close;
    }
    if (step.closeMidAnswer) {
        sendBytes(fd, byte(STX) + text.substr(0, text.size() / 2));
        return Outcome::Close;
    }
    if (step.noEtx) {
        sendBytes(fd, byte(STX) + text);
        return Outcome::Continue;
    }
    const std::string body = text + byte(ETX);
    const unsigned char sum = checksumOf(body);
    const std::string good = byte(STX) + body + byte(sum);
    const std::string bad = byte(STX) + body + byte(static_cast<unsigned char>(~sum));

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
            pushedBack_ = ENQ; // the host starts its next exchange
            return Outcome::Continue;
        }
        if (reply != NAK) {
            continue;
        }
        if (badSent >= maxAttempts) {
            return Outcome::Continue; // the host has given up
        }
        sendBytes(fd, badSent < step.badChecksum ? bad : good);
        badSent += badSent < step.badChecksum ? 1 : 0;
    }
}

int FakeEcr2Terminal::readByte(int fd) {
    if (pushedBack_ >= 0) {
        const int b = pushedBack_;
        pushedBack_ = -1;
        return b;
    }
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (fds[1].revents != 0) {
            return -1;
        }
        unsigned char c;
        const ssize_t n = recv(fd, &c, 1, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n != 1) {
            return -1;
        }
        std::lock_guard lock(mutex_);
        received_ += static_cast<char>(c);
        return c;
    }
}

bool FakeEcr2Terminal::sendBytes(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false; // the host has gone; the next read notices it
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool FakeEcr2Terminal::stream(int fd, char filler) {
    const std::string chunk(4096, filler);
    for (;;) {
        pollfd fds[2] = {{fd, POLLOUT, 0}, {wakeRead_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (fds[1].revents != 0 || (fds[0].revents & (POLLERR | POLLHUP)) != 0) {
            return false;
        }
        const ssize_t n = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return false; // the host has closed the connection
        }
    }
}

bool FakeEcr2Terminal::waitForRelease() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return released_ || stopping_; });
    if (stopping_) {
        return false;
    }
    released_ = false;
    return true;
}
