/*
 * Accepts loopback clients one after the other on its own thread and sorts their bytes into ESC
 * frames and whole documents. run() accepts, serve() cuts the stream into frames, and onFrame()
 * sends the prepared answer and may have status files written. Everything recorded is kept under
 * mutex_ and announced through changed_, on which the wait methods sleep. The destructor makes a
 * pipe readable that the thread polls beside its sockets and during delays, so teardown interrupts
 * both.
 */
#include "fakes/FakePrintManager.h"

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

constexpr char ESC = '\x1b';
// Four bytes: ESC i ESC e. The literal is split because a hex escape takes every hex digit that
// follows, and 'e' is one.
const std::string identityQuery = "\x1b"
                                  "i\x1b"
                                  "e";

[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string("FakePrintManager: ") + what);
}

// Nothing but identity queries: the check of the print manager, not a document.
bool onlyIdentityQueries(const std::string& bytes) {
    // The length test guarantees that the loop compares whole four-byte blocks. No bytes at all do
    // not count as a query.
    if (bytes.empty() || bytes.size() % identityQuery.size() != 0) {
        return false;
    }
    for (std::size_t at = 0; at < bytes.size(); at += identityQuery.size()) {
        if (bytes.compare(at, identityQuery.size(), identityQuery) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

const std::string FakePrintManager::defaultIdentity = "LZPK6100";

FakePrintManager::FakePrintManager() {
    // Only the identity query has an answer from the start; frames with other letters stay
    // unanswered until answerFrame() sets one.
    answers_['i'] = Answer{defaultIdentity, 0};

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
    // Port 0 lets the system choose a free port, which getsockname() reads back below.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenFd_, 4) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // No destructor runs for an object whose constructor throws, so the descriptors are closed
        // by hand.
        close(listenFd_);
        close(wakeRead_);
        close(wakeWrite_);
        fail("bind/listen");
    }
    port_ = ntohs(address.sin_port);
    // Started last, since run() uses the descriptors set up above. A client that connects before
    // the thread gets going waits in the listen queue.
    thread_ = std::thread([this] { run(); });
}

FakePrintManager::~FakePrintManager() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // Nobody reads this byte, so the pipe stays readable and one write ends pause(), serve() and
    // run() in turn.
    const char wake = 1;
    (void)!write(wakeWrite_, &wake, 1);
    // The descriptors may be closed only after the thread that polls them has ended.
    thread_.join();
    close(listenFd_);
    close(wakeRead_);
    close(wakeWrite_);
}

void FakePrintManager::answerFrame(char letter, std::string bytes, int delayMs) {
    std::lock_guard lock(mutex_);
    answers_[letter] = Answer{std::move(bytes), delayMs};
}

void FakePrintManager::clearAnswer(char letter) {
    std::lock_guard lock(mutex_);
    answers_.erase(letter);
}

// Takes effect at the first frame of a connection that is not an identity query, so once per
// connection.
void FakePrintManager::writeStatusFiles(StatusWriting writing) {
    std::lock_guard lock(mutex_);
    writing_ = std::move(writing);
}

// 0x06, the length as two bytes with the high one first, then the bytes: 300 bytes are announced
// as 0x01 0x2C. The count has room for lengths up to 65535.
std::string FakePrintManager::countedAnswer(const std::string& bytes) {
    std::string answer(1, '\x06');
    answer += static_cast<char>((bytes.size() >> 8) & 0xFF);
    answer += static_cast<char>(bytes.size() & 0xFF);
    return answer + bytes;
}

std::string FakePrintManager::dc1Answer(unsigned char third) {
    std::string answer("\x06\x11", 2);
    answer += static_cast<char>(third);
    answer += "\x01\x03";
    return answer;
}

std::vector<std::string> FakePrintManager::documents() const {
    std::lock_guard lock(mutex_);
    return documents_;
}

std::vector<std::string> FakePrintManager::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

std::string FakePrintManager::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

int FakePrintManager::connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

int FakePrintManager::identityQueries() const {
    std::lock_guard lock(mutex_);
    return identityQueries_;
}

int FakePrintManager::statusWritings() const {
    std::lock_guard lock(mutex_);
    return statusWritings_;
}

// Counts documents since construction, not since this call. One is added only when its connection
// ends, so the client has to close first.
bool FakePrintManager::waitForDocuments(std::size_t count, int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return documents_.size() >= count; });
}

bool FakePrintManager::waitForStatusWritings(int count, int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return statusWritings_ >= count; });
}

// A client still waiting in the listen queue does not count as open, because connectionOpen_ is
// set after accept4().
bool FakePrintManager::waitUntilClosed(int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return !connectionOpen_; });
}

void FakePrintManager::run() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Checked before accepting, so teardown wins over a waiting client.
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
        // Closed before connectionOpen_ is cleared, so waitUntilClosed() does not return while the
        // descriptor is still open.
        close(fd);
        {
            std::lock_guard lock(mutex_);
            connectionOpen_ = false;
        }
        changed_.notify_all();
    }
}

// Scans byte by byte and keeps its state across reads, so a frame split between two chunks is
// still recognised. For ESC i ESC e, the 'i' opens the frame with ESC i, the second ESC is
// appended, and the 'e' completes it.
void FakePrintManager::serve(int fd) {
    std::string connection; // everything this connection carried
    std::string frame;      // the frame being received, from its ESC
    bool inFrame = false;
    bool escPending = false;
    bool documentSeen = false;
    bool stopped = false;
    while (!stopped) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (fds[1].revents != 0) {
            return; // torn down: the connection is not a finished document
        }
        char chunk[4096];
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break; // the client closed the connection
        }
        {
            std::lock_guard lock(mutex_);
            received_.append(chunk, static_cast<std::size_t>(n));
        }
        for (ssize_t i = 0; i < n; ++i) {
            const char c = chunk[i];
            connection += c;
            if (inFrame) {
                frame += c;
            }
            // Outside a frame ESC e opens nothing and is dropped from the frame logic, though it
            // stays part of the connection's bytes.
            if (escPending && c == 'e') {
                escPending = false;
                if (inFrame) {
                    inFrame = false;
                    const bool identity = frame == identityQuery;
                    // Identity queries do not use up the first-document flag, so a check sent
                    // ahead of the print data does not trigger the status files.
                    onFrame(fd, frame, !identity && !documentSeen);
                    documentSeen = documentSeen || !identity;
                    frame.clear();
                }
                continue;
            }
            if (escPending && !inFrame && c != ESC) {
                // ESC and a letter outside a frame open the next one.
                inFrame = true;
                frame = std::string(1, ESC) + c;
            }
            // Any byte but ESC cancels the pending state. After ESC ESC the second one still
            // counts, so the next letter can open a frame.
            escPending = c == ESC;
        }
        std::lock_guard lock(mutex_);
        stopped = stopping_;
    }
    {
        std::lock_guard lock(mutex_);
        // The connection is stored whole, including identity queries sent along with a document.
        if (!connection.empty() && !onlyIdentityQueries(connection)) {
            documents_.push_back(connection);
        }
    }
    changed_.notify_all();
}

// Copies what it needs under the lock, then waits and sends without it, so the test can use the
// accessors during a delay. serve() reads nothing more until this returns.
void FakePrintManager::onFrame(int fd, const std::string& frame, bool firstDocument) {
    Answer answer;
    bool answered = false;
    StatusWriting writing;
    {
        std::lock_guard lock(mutex_);
        frames_.push_back(frame);
        if (frame == identityQuery) {
            ++identityQueries_;
        }
        // Index 1 exists because serve() opens each frame with ESC and one more character.
        const auto found = answers_.find(frame[1]);
        if (found != answers_.end()) {
            answer = found->second;
            answered = true;
        }
        if (firstDocument) {
            writing = writing_;
        }
    }
    changed_.notify_all();
    if (answered && pause(answer.delayMs)) {
        sendBytes(fd, answer.bytes);
    }
    // This delay starts after the answer's: 50 ms and then 100 ms put the files at about 150 ms.
    if (!writing.files.empty() && pause(writing.delayMs)) {
        writeFiles(writing);
    }
}

void FakePrintManager::writeFiles(const StatusWriting& writing) {
    // At least one piece, otherwise the loop below would leave the file empty.
    const int pieces = writing.pieces > 0 ? writing.pieces : 1;
    for (const StatusFile& file : writing.files) {
        const std::filesystem::path path = writing.folder / file.name;
        const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0) {
            return; // never counted as written: the test's wait for it fails
        }
        const std::size_t size = file.content.size();
        for (int piece = 0; piece < pieces; ++piece) {
            // Ten bytes in three pieces are cut at 0, 3, 6 and 10; the last piece ends at size, so
            // rounding loses nothing. With fewer bytes than pieces some are empty: they skip the
            // write but keep their delay.
            const std::size_t from = size * piece / pieces;
            const std::size_t to = size * (piece + 1) / pieces;
            if (piece > 0 && !pause(writing.pieceDelayMs)) {
                close(out);
                return;
            }
            if (to > from && write(out, file.content.data() + from, to - from) !=
                                 static_cast<ssize_t>(to - from)) {
                close(out);
                return;
            }
        }
        close(out);
    }
    {
        std::lock_guard lock(mutex_);
        // Counted once for the whole set, after the last file is closed.
        ++statusWritings_;
    }
    changed_.notify_all();
}

// True once the time has passed, false when teardown or a failing poll cuts it short; callers then
// drop what they were about to do.
bool FakePrintManager::pause(int ms) {
    if (ms <= 0) {
        return true;
    }
    pollfd wake{wakeRead_, POLLIN, 0};
    // A fixed end time, so a poll interrupted by a signal resumes with the remainder instead of
    // starting over.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return true;
        }
        const int ready = poll(&wake, 1, static_cast<int>(left.count()));
        if (ready > 0) {
            return false;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

void FakePrintManager::sendBytes(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send() may take only part of the bytes, hence the offset. MSG_NOSIGNAL turns a vanished
        // client into an error instead of a SIGPIPE that could end the test process.
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return; // the client has gone; the next read notices it
        }
        sent += static_cast<std::size_t>(n);
    }
}
