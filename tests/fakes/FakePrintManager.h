#pragma once
// The cash register's print manager on a loopback port, for tests of everything that prints
// through it: it answers the identity query, records every document, and writes its status files
// into a folder (RB_INFO) after each document, optionally slowly, in pieces, holding the file
// open meanwhile. It also plays the printer/fiscal device that the link reaches without a print
// manager ([RB4700] active off): it answers frames by their command letter with scripted bytes.
//
//   FakePrintManager pm;                                    // identity answer "LZPK6100"
//   pm.writeStatusFiles({.folder = exeDir / "RB_INFO", .files = {{"info.txt", "0\r\n"}}});
//   hub.configurePrintManagerLink("127.0.0.1", pm.port(), 5000, 5000, 15000);
//   ... hand a document over ...
//   ASSERT_TRUE(pm.waitForDocuments(1));
//   EXPECT_EQ(pm.documents().at(0), expectedDocument);
//
//   FakePrintManager device;                                // without a print manager
//   device.answerFrame('C', FakePrintManager::countedAnswer("status"));
//   device.answerFrame('I', "text\x03");
//
// The stream is cut into frames as the print manager reads it: ESC and a letter other than 'e'
// open a frame, ESC 'e' closes it; an ESC inside a frame that is not followed by 'e' belongs to
// the body. A frame's answer is sent when the frame is complete. Connections are served one
// after the other. The print language's bytes are written out here on purpose, so that a wrong
// constant in the code under test does not pass unnoticed.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakePrintManager {
public:
    // The identity answer until setIdentity changes it: 8 bytes holding "PK6100".
    static const std::string defaultIdentity;

    struct StatusFile {
        std::string name;    // e.g. "info.txt", "fm_sts.bin", "info.json"
        std::string content; // bytes
    };
    // The status files written after each document (a connection's first frame, unless it is
    // the identity query).
    struct StatusWriting {
        std::filesystem::path folder; // RB_INFO of the program under test
        std::vector<StatusFile> files;
        int delayMs = 0;      // after the document has come
        int pieces = 1;       // each file is written in this many pieces ...
        int pieceDelayMs = 0; // ... this far apart, the file held open until the last one
    };

    // Listens on 127.0.0.1 at a free port and serves until destroyed.
    FakePrintManager();
    ~FakePrintManager();
    FakePrintManager(const FakePrintManager&) = delete;
    FakePrintManager& operator=(const FakePrintManager&) = delete;

    std::uint16_t port() const { return port_; }

    // The answer to the identity query ESC 'i' ESC 'e': any bytes (a good one has 8; fewer make
    // a short answer, none no answer), sent delayMs after the query (a late answer).
    void setIdentity(std::string answer, int delayMs = 0) { answerFrame('i', answer, delayMs); }
    // The bytes sent delayMs after every complete frame of command `letter` (replacing an
    // earlier answer for it). Frames without an answer get none.
    void answerFrame(char letter, std::string bytes, int delayMs = 0);
    void clearAnswer(char letter);
    // Status files after every following document; an empty list writes none.
    void writeStatusFiles(StatusWriting writing);

    // The device's answer forms without a print manager: ACK, two length bytes (high first) and
    // the bytes; the five-byte status answer to ESC DC1 with its third byte.
    static std::string countedAnswer(const std::string& bytes);
    static std::string dc1Answer(unsigned char third);

    // What each closed connection carried, in order, except connections that carried nothing
    // but identity queries.
    std::vector<std::string> documents() const;
    // Every complete frame received, ESC through ESC 'e', across connections.
    std::vector<std::string> frames() const;
    // Every byte received, across connections.
    std::string received() const;
    int connections() const;
    int identityQueries() const;
    // Status writings finished (every file of one document closed).
    int statusWritings() const;

    // Wait until that many documents have been recorded (their connections closed) / that many
    // status writings are finished. False when that did not happen in time.
    bool waitForDocuments(std::size_t count, int timeoutMs = 5000) const;
    bool waitForStatusWritings(int count, int timeoutMs = 5000) const;
    // Waits until no connection is open (the client has closed it) or none was ever opened.
    bool waitUntilClosed(int timeoutMs = 5000) const;

private:
    struct Answer {
        std::string bytes;
        int delayMs = 0;
    };

    void run();
    void serve(int fd);
    // A frame has come: its answer, and the status files after a connection's first document.
    void onFrame(int fd, const std::string& frame, bool firstOfConnection);
    void writeFiles(const StatusWriting& writing);
    // Waits ms, or less when the server is torn down: false then.
    bool pause(int ms);
    void sendBytes(int fd, const std::string& bytes);

    int listenFd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::uint16_t port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<char, Answer> answers_;
    StatusWriting writing_;
    bool stopping_ = false;
    bool connectionOpen_ = false;
    int connections_ = 0;
    int identityQueries_ = 0;
    int statusWritings_ = 0;
    std::string received_;
    std::vector<std::string> documents_;
    std::vector<std::string> frames_;

    std::thread thread_;
};
