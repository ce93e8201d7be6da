#include "fakes/FakePrsk05Terminal.h"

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
constexpr int ENQ = 0x05;
constexpr int ACK = 0x06;
constexpr int NAK = 0x15;
constexpr char FS = 0x1C;

unsigned char xorOf(const std::string& bytes) {
    unsigned char lrc = 0;
    for (char c : bytes) {
        lrc ^= static_cast<unsigned char>(c);
    }
    return lrc;
}

std::string byte(int value) {
    return std::string(1, static_cast<char>(value));
}

[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string("FakePrsk05Terminal: ") + what);
}

} // namespace

FakePrsk05Terminal::FakePrsk05Terminal() {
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
    address.sin_port = 0;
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

FakePrsk05Terminal::~FakePrsk05Terminal() {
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

void FakePrsk05Terminal::script(std::vector<Step> steps) {
    std::lock_guard lock(mutex_);
    steps_.assign(std::make_move_iterator(steps.begin()), std::make_move_iterator(steps.end()));
}

void FakePrsk05Terminal::release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

std::string FakePrsk05Terminal::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<std::string> FakePrsk05Terminal::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

int FakePrsk05Terminal::connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

bool FakePrsk05Terminal::waitUntilDone(int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return steps_.empty() && !stepRunning_; });
}

bool FakePrsk05Terminal::waitUntilClosed(int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return !connectionOpen_; });
}

std::string FakePrsk05Terminal::answerText(char responseCode,
                                           std::initializer_list<std::string> fields) {
    std::string text(1, responseCode);
    for (const std::string& field : fields) {
        text += FS;
        text += field;
    }
    return text;
}

void FakePrsk05Terminal::run() {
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

void FakePrsk05Terminal::serve(int fd) {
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
            if (steps_.empty()) {
                continue;
            }
            step = std::move(steps_.front());
            steps_.pop_front();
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

FakePrsk05Terminal::Outcome FakePrsk05Terminal::playStep(int fd, const Step& step) {
    // Handshake: the ENQ that started the step has been read.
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

    // The request frame: STX, text, ETX, LRC. A repeated ENQ gets a fresh ACK.
    int b;
    while ((b = readByte(fd)) != STX) {
        if (b < 0) {
            return Outcome::Close;
        }
        if (b == ENQ) {
            sendBytes(fd, byte(ACK));
        }
    }
    std::string frame = byte(STX);
    do {
        if ((b = readByte(fd)) < 0) {
            return Outcome::Close;
        }
        frame += static_cast<char>(b);
    } while (b != ETX);
    const int lrc = readByte(fd);
    if (lrc < 0) {
        return Outcome::Close;
    }
    frame += static_cast<char>(lrc);
    const bool lrcGood = xorOf(frame.substr(1, frame.size() - 2)) == lrc;
    {
        std::lock_guard lock(mutex_);
        frames_.push_back(frame);
    }

    sendBytes(fd, step.beforeAck);
    if (step.ignoreFrame) {
        return Outcome::Continue;
    }
    if (step.nakFrame || !lrcGood) {
        sendBytes(fd, byte(NAK));
        return Outcome::Continue;
    }
    sendBytes(fd, byte(ACK));
    if (step.silent) {
        return Outcome::Continue;
    }
    if (step.hold && !waitForRelease()) {
        return Outcome::Close;
    }
    if (step.hangUpOnRelease) {
        return Outcome::Close;
    }

    // The answer.
    sendBytes(fd, step.beforeAnswer);
    if (step.announceByEnq) {
        sendBytes(fd, byte(ENQ));
        if (readByte(fd) < 0) {
            return Outcome::Close;
        }
        sendBytes(fd, step.beforeStx);
    }
    const std::string text = step.answer + byte(ETX);
    const unsigned char goodLrc = xorOf(text);
    if (step.closeMidAnswer) {
        sendBytes(fd, byte(STX) + step.answer.substr(0, step.answer.size() / 2));
        return Outcome::Close;
    }
    const std::string good = byte(STX) + text + (step.omitLrc ? "" : byte(goodLrc));
    const std::string bad = byte(STX) + text + byte(static_cast<unsigned char>(~goodLrc));

    int badSent = 0;
    bool goodSent = false;
    if (step.badLrc > 0) {
        sendBytes(fd, bad);
        ++badSent;
    } else {
        sendBytes(fd, good);
        goodSent = true;
    }
    for (;;) {
        const int reply = readByte(fd);
        if (reply < 0) {
            return Outcome::Close;
        }
        if (reply == ACK) {
            return Outcome::Continue;
        }
        if (reply == ENQ) {
            // The host has given up on this answer and starts its next exchange.
            pushedBack_ = ENQ;
            return Outcome::Continue;
        }
        if (reply != NAK) {
            continue;
        }
        if (badSent < step.badLrc) {
            sendBytes(fd, bad);
            ++badSent;
        } else if (!goodSent && step.goodAfterBadLrc) {
            sendBytes(fd, good);
            goodSent = true;
        } else {
            return Outcome::Continue;
        }
    }
}

int FakePrsk05Terminal::readByte(int fd) {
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

void FakePrsk05Terminal::sendBytes(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return; // the host has gone; the next read notices it
        }
        sent += static_cast<std::size_t>(n);
    }
}

bool FakePrsk05Terminal::waitForRelease() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return released_ || stopping_; });
    if (stopping_) {
        return false;
    }
    released_ = false;
    return true;
}
