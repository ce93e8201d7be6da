#pragma once
// The hand-over of the cash register's documents to its print manager. The cash register prints
// through a print manager that drives the printer/fiscal device and listens on a TCP port; we
// share that printer. A document goes there with the card slip inserted; afterwards the print
// manager writes status files into RB_INFO beside the program, and we wait for them and move them
// where the cash register expects its answers. Without a print manager ([RB4700] active off) the
// link goes to the device itself: we read the device's answer and write the status file.
//
// What the print manager answers depends on the first command letter of the document, which the
// request pipeline records in the hub (TDM::docKindA .. docKindD, TDM::docHasCardPayment):
//   kind A  an "info.txt" answer is awaited
//   kind C  an "fm_sts.bin" answer is awaited
//   kind B  no answer is awaited
//   kind D  without a print manager the device's ACK is the whole answer
//
// Main thread only, blocking: a hand-over can take [timeouts] info plus three times 50 attempts
// 200 ms apart. The main window's handOverDocument only forwards here.
#include <filesystem>
#include <optional>
#include <string>

class Clock;
class Files;
class TDM;
class payException;
struct FileInfo;
struct PayConfig;

// The six status files of a hand-over: where the print manager writes them (RB_INFO beside the
// program) and where the cash register reads them (the answer folder, the folder of [program]
// infopath; "info.txt" goes to that path itself).
struct StatusFilePaths {
    std::filesystem::path infoTxt;  // RB_INFO/info.txt
    std::filesystem::path infoJson; // RB_INFO/info.json
    std::filesystem::path fmSts;    // RB_INFO/fm_sts.bin
    std::filesystem::path answerInfoTxt;
    std::filesystem::path answerFmSts;
    std::filesystem::path answerInfoJson;
};

// The paths for this configuration. A relative infopath (a bare file name too) lies under the
// program's folder (see pathInProgramFolder), and so do its two neighbours.
StatusFilePaths statusFilePaths(const PayConfig& config);

class DocumentHandOver {
public:
    // The hub's configuration, result, document flags and print-manager link; the clock for the
    // pauses; the files service for the status files. Boxes and tray hints go through their
    // services (platform/MessageBox.h, platform/TrayStatus.h).
    DocumentHandOver(TDM& hub, Clock& clock, Files& files);

    // Hands `document` over. False when printing is off ([program] prnEnable): nothing happens.
    // Otherwise, true:
    // 1. The six status files are deleted (a missing one is no error; a link or folder named like
    //    one is left alone and logged).
    // 2. With insertSlip the card slip of the current result (the customer slip when it was
    //    approved, the declined slip otherwise) goes in front of the first ESC 'e', when the
    //    request carried a card payment, control_flag was not 0 in the file and the document has
    //    at least two bytes and an ESC 'e'.
    // 3. A document that is now the empty frame ESC 'n' ESC 'e' is not sent.
    // 4. The document is sent; connect and write errors (-2000, -2002) reach the caller.
    // 5. With waitAnswer, unless the document is of kind B: with a print manager, its status files
    //    are waited for and moved; without one, the device's answer is read and its status file
    //    written. A -2003 on the link ends this step as if it had finished.
    // 6. The link is closed (on every way out) and the tray hint says the document is done.
    bool handOverDocument(std::string document, bool waitAnswer, bool insertSlip);

    // The handler around the answer step: -2003 (the link is not connected, or the device did
    // not answer the information query in time) means the hand-over is complete without a
    // status file and returns; any other code is thrown on.
    void answerReadFailed(const payException& error);

private:
    void deleteStatusFiles(const StatusFilePaths& paths);
    std::string withCardSlip(std::string document) const;

    // With a print manager.
    bool statusFilesReady(const StatusFilePaths& paths);
    void waitForStatusFiles(const StatusFilePaths& paths);
    void moveStatusFile(const std::filesystem::path& source, const std::filesystem::path& target);
    // The file's writer has closed it (or, where that cannot be asked, its size and time stayed
    // the same since the last attempt, kept in `previous`).
    bool writtenCompletely(const std::filesystem::path& path, const FileInfo& info,
                           std::optional<FileInfo>& previous);

    // Without a print manager.
    void readDeviceAnswer(const std::string& document, const StatusFilePaths& paths);
    std::string readInformationAnswer();
    void writeStatusFile(const std::filesystem::path& path, const std::string& bytes);

    TDM& hub_;
    Clock& clock_;
    Files& files_;
};
