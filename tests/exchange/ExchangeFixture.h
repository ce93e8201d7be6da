#pragma once
// A hub in a temporary program folder for the tests of the request exchange: the request file,
// the result file and the answer folder in that folder, a fake PRSK05 terminal, a print manager
// that answers the identity query, and recording doubles of the hand-over, the poll timer and the
// tray. Message boxes answer No unless a test queues other answers.
#include "common/DebugLog.h"
#include "exchange/HandOverService.h"
#include "exchange/RequestPoller.h"
#include "fakes/FakePrsk05Terminal.h"
#include "fakes/LoopbackServer.h"
#include "hub/InstallationSettings.h"
#include "hub/UnitDM.h"
#include "platform/ExeDir.h"
#include "platform/Files.h"
#include "platform/PollTimer.h"
#include "platform/TrayStatus.h"
#include "printing/DocumentHandOver.h"
#include "shared/CodePage.h"
#include "support/FakeClock.h"
#include "support/RecordingTray.h"
#include "support/ScriptedMessageBox.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace exchangetest {

inline const std::string ESC = "\x1b";
inline const std::string END = "\x1b"
                               "e";

inline std::string ansi(const char* utf8) {
    return codepage::utf8To1250(utf8);
}

// Frames and answers of the fake terminal are written with '|' for FS.
inline std::string fs(std::string text) {
    for (char& c : text) {
        if (c == '|') {
            c = 0x1C;
        }
    }
    return text;
}

// Every request detects the terminal first: that query takes one exchange.
inline const std::string detectAnswer = fs("0|DT9876543|t2024-12-14T09:05:10|I17");
inline const std::string approvedAnswer =
    fs("0|I1234|A654321|c1234|PY|TSchv\xc3\xa1len\xc3\xa9|DT9876543|t2024-12-14T09:05:30");
inline const std::string signedAnswer =
    fs("0|I1235|A654322|c1234|PS|TSchv\xc3\xa1len\xc3\xa9|DT9876543|t2024-12-14T09:05:30");
inline const std::string declinedAnswer =
    fs("1|TZamietnut\xc3\xa9|DT9876543|t2024-12-14T09:05:30|C476173******0010");

// The three forms of a purchase of 12.34 the cash register writes.
inline const std::string printDocument =
    ESC + "bPOLOZKA 1        12.34\r\n" + ESC + "P212.34\r\n^I123^k\r\n" + END;
inline const std::string receiptBlock =
    ESC + R"({"ReceiptFormat":"KELTI_JSON","Version":"1.0.0","ReceiptType":"PD",)" +
    R"("Payment":[{"PaymentIdx":3,"PaymentAmount":"12.34"}]})" + END;
inline std::string ecrRequest(const std::string& transType, const std::string& transaction,
                              const std::string& version = "1.0.0",
                              const std::string& format = "KELTI_JSON") {
    return ESC + R"({"ReceiptFormat": ")" + format + R"(","Version": ")" + version +
           R"(","ReceiptType": "PT","transType":")" + transType + R"(","transaction":{)" +
           transaction + "}}" + END;
}
inline const std::string purchaseRequest =
    ecrRequest("PA", R"("print":0,"amount":"12.34","varSymbol":"777")");

struct HandOverCall {
    std::string document;
    bool waitForAnswer;
    bool withCardSlip;
    bool operator==(const HandOverCall&) const = default;
};

class RecordingHandOver final : public HandOverService {
public:
    bool handOverDocument(const std::string& document, bool waitForAnswer,
                          bool withCardSlip) override {
        calls.push_back({document, waitForAnswer, withCardSlip});
        if (during) {
            during();
        }
        return true;
    }
    std::vector<HandOverCall> calls;
    std::function<void()> during; // may throw
};

// The real document hand-over behind the poller's service, for runs that reach a print manager.
class RealHandOver final : public HandOverService {
public:
    explicit RealHandOver(DocumentHandOver& handOver) : handOver_(handOver) {}
    bool handOverDocument(const std::string& document, bool waitForAnswer,
                          bool withCardSlip) override {
        return handOver_.handOverDocument(document, waitForAnswer, withCardSlip);
    }

private:
    DocumentHandOver& handOver_;
};

// The disk refuses one step on one file: writing it (the first `allowed` bytes reach it; emptying
// it, the first step of every write, still works), syncing it, or appending to it. It counts the
// running records stored with the mark that the register has its answer.
class RefusingFiles final : public PosixFiles {
public:
    enum class Step { Write, Sync, Append };
    RefusingFiles(std::filesystem::path path, Step step, std::size_t allowed = 0)
        : path_(std::move(path)), step_(step), allowed_(allowed) {}

    bool writeFile(const std::filesystem::path& path, const std::string& bytes,
                   std::string& error) override {
        if (step_ != Step::Write || path != path_ || bytes.size() <= allowed_) {
            return PosixFiles::writeFile(path, bytes, error);
        }
        PosixFiles::writeFile(path, bytes.substr(0, allowed_), error);
        error = "cannot write " + path.string() + ": No space left on device";
        return false;
    }
    bool appendFile(const std::filesystem::path& path, const std::string& bytes,
                    std::string& error) override {
        if (step_ != Step::Append || path != path_) {
            return PosixFiles::appendFile(path, bytes, error);
        }
        error = "cannot append to " + path.string() + ": No space left on device";
        return false;
    }
    bool syncFile(const std::filesystem::path& path, std::string& error) override {
        if (step_ != Step::Sync || path != path_) {
            return PosixFiles::syncFile(path, error);
        }
        error = "cannot sync " + path.string() + ": Input/output error";
        return false;
    }
    bool replaceFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                     std::string& error, Replacing how) override {
        if (path.filename() == "running_request.ini" &&
            bytes.find("answered=1") != std::string_view::npos) {
            ++answeredMarks;
        }
        return PosixFiles::replaceFile(path, bytes, mode, error, how);
    }

    int answeredMarks = 0;

private:
    std::filesystem::path path_;
    Step step_;
    std::size_t allowed_;
};

// The files service refusing to remove one file, and one that is out of reach for a while (a
// request folder on a share that does not answer): still there, it can be neither opened nor
// looked at.
class StubbornFiles final : public PosixFiles {
public:
    bool removeRegular(const std::filesystem::path& path, std::string& error) override {
        if (path == refused) {
            ++refusals;
            return false;
        }
        return PosixFiles::removeRegular(path, error);
    }
    FileInfo stat(const std::filesystem::path& path) override {
        return path == unreachable ? FileInfo{} : PosixFiles::stat(path);
    }
    FileInfo lstat(const std::filesystem::path& path) override {
        return path == unreachable ? FileInfo{} : PosixFiles::lstat(path);
    }
    HeldFile openHeld(const std::filesystem::path& path, std::string& error) override {
        if (path == unreachable) {
            error = "Host is down";
            return HeldFile();
        }
        return PosixFiles::openHeld(path, error);
    }
    std::filesystem::path refused;
    std::filesystem::path unreachable;
    int refusals = 0;
};

class FakePollTimer final : public PollTimer {
public:
    void setPollEnabled(bool enabled) override {
        enabled_ = enabled;
        history.push_back(enabled);
    }
    bool pollEnabled() const override { return enabled_; }
    std::vector<bool> history;

private:
    bool enabled_ = true;
};

// A print manager that answers every identity query (ESC 'i' ESC 'e') with `answer`.
inline std::unique_ptr<LoopbackServer> identityPeer(const std::string& answer,
                                                    int connections = 1) {
    return std::make_unique<LoopbackServer>(
        [answer](LoopbackConnection& connection) {
            if (connection.receive(4) == "\x1bi\x1b"
                                         "e") {
                connection.send(answer);
            }
            connection.receiveUntilClosed();
        },
        connections);
}

inline const DateTime tickTime = *DateTime::fromParts({2024, 12, 14, 9, 5, 0, 0});

class ExchangeTest : public ::testing::Test {
protected:
    ExchangeTest() {
        std::filesystem::create_directories(answerDir());
        writeFileBytes(
            dir / "config_pay.ini",
            "[terminal]\ntype=2\nhost=127.0.0.1\nport=" + std::to_string(terminal.port()) +
                "\ncontrol_flag=1\n[timeouts]\nread=2000\nconnect=2000\n"
                "cardTimeout=4000\n[program]\ninput_file=" +
                requestPath().string() + "\noutput_path=" + resultPath().string() +
                "\ninfopath=" + answerPath().string() +
                "\nprnEnable=1\nshowNotify=1\njournal=0\ndebug=1\nposToEcr=0\n"
                "[RB4700]\nhost=127.0.0.1\nport=1\nreadTimeout=2000\n"
                "connectTimeout=2000\ncurrency_2=1\n");
        hub = std::make_unique<TDM>(dir.path(), clock, InstallationSettings{});
        poller = std::make_unique<RequestPoller>(*hub, clock, files, handOver, timer);
    }
    ~ExchangeTest() override {
        poller.reset();
        hub.reset();
    }

    // Points the print-manager link at a peer answering the identity with `answer`.
    void printManagerAnswers(const std::string& answer, int connections = 1) {
        printManager = identityPeer(answer, connections);
        hub->retargetPrintManagerLink(printManager->host(), printManager->port());
    }

    std::filesystem::path requestPath() const { return requestFile.empty() ? dir / "blocek.txt" : requestFile; }
    std::filesystem::path resultPath() const { return dir / "out.json"; }
    std::filesystem::path answerDir() const { return dir / "answer"; }
    std::filesystem::path answerPath() const { return answerDir() / "info.txt"; }
    std::filesystem::path lockPath() const { return answerDir() / "Corvane.lck"; }

    void writeRequest(const std::string& bytes) { writeFileBytes(requestPath(), bytes); }
    bool exists(const std::filesystem::path& path) const { return std::filesystem::exists(path); }
    std::string read(const std::filesystem::path& path) const { return readFileBytes(path); }
    std::string debugLog() const {
        const auto file = debugLogPath(dir.path() / executablePath().filename());
        return exists(file) ? readFileBytes(file) : std::string();
    }

    // The line-format answer for `code` at the tick time, written out from its description.
    static std::string answerFor(const std::string& code) {
        std::string text = code + "\r\nNONE\r\nNONE\r\n00000000000\r\n00000\r\n";
        for (int i = 0; i < 9; ++i) {
            text += "0.00\r\n";
        }
        return text + "14.12.2024\r\n09:05\r\n\x03";
    }

    TempDir dir;
    // The request path when a test moves it out of the program folder (its setting edited).
    std::filesystem::path requestFile;
    FakeClock clock{tickTime};
    ScriptedMessageBox boxes{IDNO};
    RecordingTray tray;
    FakePrsk05Terminal terminal;
    std::unique_ptr<LoopbackServer> printManager;
    PosixFiles files;
    RecordingHandOver handOver;
    FakePollTimer timer;
    std::unique_ptr<TDM> hub;
    std::unique_ptr<RequestPoller> poller;
};

} // namespace exchangetest
