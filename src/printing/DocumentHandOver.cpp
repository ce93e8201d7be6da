/*
 * Sends one document of the cash register over the hub's print-manager link and sees that the
 * status file the cash register waits for ends up in its answer folder. handOverDocument runs the
 * steps in a fixed order: old status files go first, then the slip is put in, the document is
 * sent, the answer is fetched and the link is closed. The answer comes either as files, which are
 * polled for and moved, or as bytes read from the device and written to a file here. The hub's
 * document flags choose the branch in both cases, so they must be set for this document before the
 * call.
 */
#include "printing/DocumentHandOver.h"

#include "common/DebugLog.h"
#include "common/TextHelpers.h"
#include "hub/UnitDM.h"
#include "platform/Clock.h"
#include "platform/ExeDir.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/TrayStatus.h"
#include "shared/CodePage.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace {

constexpr std::uint8_t ACK = 0x06;
constexpr char ETX = '\x03';
// The literal is split because a hex escape takes in each hex digit that follows: written in one
// piece, the 'e' would become part of the number.
const std::string endOfFrame = "\x1b"
                               "e";

// Also the divisor that turns the configured waiting time into a number of checks.
constexpr int pollPauseMs = 300;
constexpr int moveAttempts = 50;
constexpr int movePauseMs = 200;

// The answers written for an ESC DC1 document without a print manager: the device's status byte
// (the third of its five) tells whether the document went through.
const std::string dc1AnswerDone = "9999\r\n1\r\n";
const std::string dc1AnswerNotDone = "9999\r\n0\r\n";

// Our own texts in Windows-1250, converted once from this UTF-8 source.
struct HandOverTexts {
    static std::string ansi(const char* utf8) { return codepage::utf8To1250(utf8); }

    std::string sendingHint = ansi("Prenos a tlač dokladu na server MF.");
    std::string doneHint = ansi("POS terminál - doklad spracovaný.");
    std::string noStatusLog = ansi("Súbor info.txt nevytvorený (timeout)");
    std::string noStatusCaption = ansi("Pay RB4700 info");
    std::string noStatusText = ansi("Súbor nenájdený\r\n");
    std::string fileCaption = ansi("Vantrel RB4700 info");
    std::string cannotMove = ansi("Problém pri kopírovaní súboru ");
    std::string cannotCreate = ansi("Problém pri tvorbe súboru ");
};

// Built at the first call, so the conversion to Windows-1250 runs once and not during program
// start.
const HandOverTexts& texts() {
    static const HandOverTexts built;
    return built;
}

// A text shorter than the prefix is no error: compare takes what there is, so "ab" against "abc"
// is simply unequal.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Closes the print-manager link on every way out of a hand-over: a link left open would hand its
// unread answer to the next exchange.
class LinkCloser {
public:
    explicit LinkCloser(TDM& hub) : hub_(hub) {}
    ~LinkCloser() { close(); }
    // Not copyable, as two closers for one link would each disconnect it.
    LinkCloser(const LinkCloser&) = delete;
    LinkCloser& operator=(const LinkCloser&) = delete;

    // The flag is cleared before the disconnect, so an explicit close followed by the destructor
    // disconnects once.
    void close() noexcept {
        if (open_) {
            open_ = false;
            hub_.disconnectPrintManager();
        }
    }

private:
    TDM& hub_;
    bool open_ = true;
};

} // namespace

// The file name in infoPath is kept and its folder serves the other two answers: "out/answer.txt"
// gives out/answer.txt, out/fm_sts.bin and out/info.json under the program's folder.
StatusFilePaths statusFilePaths(const PayConfig& config) {
    const std::filesystem::path rbInfo(config.pmInfoDir);
    // A relative infopath, a bare name included, lies under the program's folder.
    const std::filesystem::path answerInfoTxt = pathInProgramFolder(config.exeDir, config.infoPath);
    const std::filesystem::path answerFolder = answerInfoTxt.parent_path();
    StatusFilePaths paths;
    paths.infoTxt = rbInfo / "info.txt";
    paths.infoJson = rbInfo / "info.json";
    paths.fmSts = rbInfo / "fm_sts.bin";
    paths.answerInfoTxt = answerInfoTxt;
    paths.answerFmSts = answerFolder / "fm_sts.bin";
    paths.answerInfoJson = answerFolder / "info.json";
    return paths;
}

// Keeps references, so the hub, the clock and the files service must outlive this object.
DocumentHandOver::DocumentHandOver(TDM& hub, Clock& clock, Files& files)
    : hub_(hub), clock_(clock), files_(files) {}

bool DocumentHandOver::handOverDocument(std::string document, bool waitAnswer, bool insertSlip) {
    const PayConfig& config = hub_.config();
    if (!config.prnEnable) {
        return false;
    }
    const StatusFilePaths paths = statusFilePaths(config);
    // Done before the document is sent, so that a status file found later belongs to this document
    // and not to an earlier one. A document that turns out empty has cleared the old answers too.
    deleteStatusFiles(paths);

    if (insertSlip) {
        document = withCardSlip(std::move(document));
    }
    // Compared after the slip went in, because a slip can fill a frame that came empty. Here
    // neither the link nor the tray hint has been touched yet.
    if (document == HeaderConstants::emptyFrameN) {
        return true;
    }

    trayStatusService().setTrayHint(texts().sendingHint);
    // Stands before the send, so the link is also closed when the send throws.
    LinkCloser closer(hub_);
    hub_.printManagerSend(document);

    // The kind B flag wins over waitAnswer: such a document is sent and the link closed without
    // looking for an answer.
    if (waitAnswer && !hub_.docKindB) {
        try {
            if (config.pmActive) {
                waitForStatusFiles(paths);
                moveStatusFile(paths.infoTxt, paths.answerInfoTxt);
                moveStatusFile(paths.fmSts, paths.answerFmSts);
                moveStatusFile(paths.infoJson, paths.answerInfoJson);
            } else {
                readDeviceAnswer(document, paths);
            }
        } catch (const payException& error) {
            answerReadFailed(error);
        }
    }
    // Closed here and not left to the destructor, so the link is down before the tray says the
    // document is done.
    closer.close();
    trayStatusService().setTrayHint(texts().doneHint);
    return true;
}

void DocumentHandOver::answerReadFailed(const payException& error) {
    // A code thrown on leaves handOverDocument as well: its LinkCloser still closes the link, but
    // the done hint is not set.
    if (error.getCode() != PAY_ERR_TCP_READ) {
        throw error;
    }
    writeLog("Document handed over without an answer: " + error.messageAnsi(),
             HeaderConstants::LOG_INFO);
}

void DocumentHandOver::deleteStatusFiles(const StatusFilePaths& paths) {
    for (const std::filesystem::path* path :
         {&paths.infoTxt, &paths.infoJson, &paths.fmSts, &paths.answerInfoTxt, &paths.answerFmSts,
          &paths.answerInfoJson}) {
        std::string error;
        // A failed deletion is logged and the loop goes on, so one stubborn file stops neither the
        // other deletions nor the printing.
        if (!files_.removeRegular(*path, error)) {
            writeLog("Status file not deleted: " + error, HeaderConstants::LOG_ERROR);
        }
    }
}

std::string DocumentHandOver::withCardSlip(std::string document) const {
    if (!hub_.docHasCardPayment || hub_.config().controlFlagZero || document.size() < 2) {
        return document;
    }
    // For ESC 'n' "ABC" ESC 'e' the search gives 5, and the slip lands between the C and the
    // closing ESC. Without an end of frame the document goes out unchanged.
    const std::size_t end = document.find(endOfFrame);
    if (end == std::string::npos) {
        return document;
    }
    // At the end of the first frame's body, where the cash register's document ends its text.
    document.insert(
        end, hub_.cardReceiptText(hub_.result.acceptSts == 1 ? SLIP_CUSTOMER : SLIP_DECLINED));
    return document;
}

// Each flag asks for its own file: with both set both must exist, with neither the wait ends at
// the first check. info.json is not waited for, and existence is enough here, since moveStatusFile
// checks whether the writer has finished.
bool DocumentHandOver::statusFilesReady(const StatusFilePaths& paths) {
    if (hub_.docKindA && !files_.lstat(paths.infoTxt).exists) {
        return false;
    }
    return !hub_.docKindC || files_.lstat(paths.fmSts).exists;
}

void DocumentHandOver::waitForStatusFiles(const StatusFilePaths& paths) {
    // Whole pauses that fit into the time: 5000 ms gives 16 checks, 4800 ms of pauses. The lower
    // bound of 1 keeps one check for a time under 300 ms.
    const int polls = std::max(1, hub_.config().info / pollPauseMs);
    for (int poll = 0; poll < polls; ++poll) {
        if (statusFilesReady(paths)) {
            return;
        }
        clock_.sleep(std::chrono::milliseconds(pollPauseMs));
    }
    // The files that did come are still moved.
    writeLog(texts().noStatusLog, HeaderConstants::LOG_ERROR);
    showMessageBox(nullptr, texts().noStatusCaption, texts().noStatusText + paths.infoTxt.string(),
                   MB_TOPMOST | MB_ICONINFORMATION);
}

// When the writer's state is unknown, the first call has nothing to compare with and returns
// false, so such a file is taken at the second attempt at the earliest. The inode is compared as
// well, so a file replaced under the same name counts as a new one.
bool DocumentHandOver::writtenCompletely(const std::filesystem::path& path, const FileInfo& info,
                                         std::optional<FileInfo>& previous) {
    switch (files_.writerState(path)) {
    case WriterState::Idle:
        return true;
    case WriterState::StillOpen:
        return false;
    case WriterState::Unknown:
        break;
    }
    const bool unchanged = previous && previous->inode == info.inode &&
                           previous->size == info.size && previous->modifiedNs == info.modifiedNs;
    previous = info;
    return unchanged;
}

void DocumentHandOver::moveStatusFile(const std::filesystem::path& source,
                                      const std::filesystem::path& target) {
    // Lives across the attempts, since writtenCompletely compares each look at the file with the
    // one before.
    std::optional<FileInfo> previous;
    std::string error;
    for (int attempt = 1; attempt <= moveAttempts; ++attempt) {
        const FileInfo info = files_.lstat(source);
        // No error and no retry: info.json may not come at all, and an awaited file that did not
        // come was already reported by waitForStatusFiles.
        if (!info.exists) {
            return;
        }
        if (!info.regular) {
            writeLog("Status file is not a regular file, left alone: " + source.string(),
                     HeaderConstants::LOG_ERROR);
            return;
        }
        if (!writtenCompletely(source, info, previous)) {
            // Taking a file its writer still fills would hand the cash register half an answer.
            error = "still being written: " + source.string();
        } else if (files_.moveRegular(source, target, error)) {
            return;
        }
        // No pause after the last attempt, so 50 attempts make 49 pauses, 9800 ms. `error` then
        // holds the reason of the last one for the log.
        if (attempt < moveAttempts) {
            clock_.sleep(std::chrono::milliseconds(movePauseMs));
        }
    }
    writeLog("Status file not moved to " + target.string() + ": " + error,
             HeaderConstants::LOG_ERROR);
    showMessageBox(nullptr, texts().fileCaption, texts().cannotMove + source.string(),
                   MB_TOPMOST | MB_ICONWARNING);
}

// The order of the branches matters: kind C is settled first and its answers go to fm_sts.bin,
// while the branches below write to the info.txt path and depend on how the document begins.
void DocumentHandOver::readDeviceAnswer(const std::string& document, const StatusFilePaths& paths) {
    const PayConfig& config = hub_.config();
    if (hub_.docKindC) {
        if (startsWith(document, HeaderConstants::emptyFrameG)) {
            // Nothing up to ETX is an answer too: the file then holds ETX alone.
            writeStatusFile(paths.answerFmSts, hub_.printManagerReadUntil(ETX, false, false) + ETX);
            return;
        }
        std::uint8_t first = 0;
        if (!hub_.readPrintManagerByte(first, config.info)) {
            writeLog("No answer of the device within [timeouts] info; no status file written",
                     HeaderConstants::LOG_ERROR);
            return;
        }
        // For a kind D document the ACK is not followed by a length, so reading on would wait for
        // bytes that do not come; it is written below as a single byte.
        if (first == ACK && !hub_.docKindD) {
            // A counted answer: two length bytes, high first, then that many bytes.
            std::uint8_t high = 0;
            std::uint8_t low = 0;
            if (!hub_.readPrintManagerByte(high, config.info) ||
                !hub_.readPrintManagerByte(low, config.readTimeout)) {
                writeLog("The device's answer ended in its length; no status file written",
                         HeaderConstants::LOG_ERROR);
                return;
            }
            // The bytes are widened to int before the product, so it cannot wrap: 1 and 44 give
            // 300, and the largest length is 65535.
            writeStatusFile(paths.answerFmSts, hub_.printManagerRead(high * 256 + low));
            return;
        }
        writeStatusFile(paths.answerFmSts, std::string(1, static_cast<char>(first)));
        return;
    }
    if (startsWith(document, HeaderConstants::emptyFrameI)) {
        writeStatusFile(paths.answerInfoTxt, hub_.printManagerRead(8));
        return;
    }
    if (startsWith(document, HeaderConstants::escDc1)) {
        const std::string answer = hub_.printManagerRead(5);
        // The status byte is at index 2, so an answer of three or four bytes still decides the
        // case.
        if (answer.size() < 3) {
            writeLog("No status answer of the device; no status file written",
                     HeaderConstants::LOG_ERROR);
            return;
        }
        writeStatusFile(paths.answerInfoTxt, answer[2] == '\0' ? dc1AnswerDone : dc1AnswerNotDone);
        return;
    }
    // A document that already holds the information query gets its answer without a second one;
    // otherwise the query follows on the same link.
    if (document.find(HeaderConstants::emptyFrameIUpper) == std::string::npos) {
        hub_.printManagerSend(HeaderConstants::emptyFrameIUpper);
    }
    writeStatusFile(paths.answerInfoTxt, readInformationAnswer() + ETX);
}

std::string DocumentHandOver::readInformationAnswer() {
    // The information answer has [timeouts] info; the link's own read timeout comes back
    // afterwards, also when nothing came (-2003).
    struct RestoreReadTimeout {
        TDM& hub;
        ~RestoreReadTimeout() { hub.setPrintManagerReadTimeout(hub.config().pmReadTimeout); }
    } restore{hub_};
    // Set after `restore` exists, whose destructor runs once the read has returned or thrown.
    hub_.setPrintManagerReadTimeout(hub_.config().info);
    return hub_.printManagerReadUntil(ETX, false, true);
}

void DocumentHandOver::writeStatusFile(const std::filesystem::path& path,
                                       const std::string& bytes) {
    std::string error;
    // A failed write is logged and shown but not thrown, so the hand-over still ends as done.
    if (!files_.writeFile(path, bytes, error)) {
        writeLog("Status file not written: " + error, HeaderConstants::LOG_ERROR);
        showMessageBox(nullptr, texts().fileCaption, texts().cannotCreate + path.string(),
                       MB_TOPMOST | MB_ICONWARNING);
    }
}
