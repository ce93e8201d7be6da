// QR slips to a TCP printer, a serial printer or the cash register's slip file.
#include "printing/SlipPrinting.h"

#include "common/DebugLog.h"
#include "common/TextHelpers.h"
#include "hub/LinkAimBack.h"
#include "hub/Qrconfig.h"
#include "hub/UnitDM.h"
#include "platform/Clock.h"
#include "platform/ExeDir.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "shared/CodePage.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace {

using std::chrono::milliseconds;

constexpr unsigned warningBox = MB_TOPMOST | MB_ICONWARNING; // 0x40030

// These texts are UTF-8 and must pass through ansi() once before they reach a box; showBox does
// that for the caption, the caller for the text.
constexpr const char* tcpPrinterCaption = "Chyba TCP-IP tlačiarne";
constexpr const char* tcpPrinterText = "- tlačiareň je vypnutá\r\n- tlačiareň má inú IP adresu";
constexpr const char* printErrorCaption = "Chyba pri tlači potvrdenky";
constexpr const char* serialCaption = "Chyba sérioveho portu";

// The file target's rounds and pauses (ms).
constexpr int earlierSlipRounds = 29;
// Together the pauses of the file target can reach 5.8 s for an earlier slip, 0.5 s, 14.5 s of
// write attempts, 4.5 s and 2 s for the pick-up, then 5.8 s and 0.05 s before the QR document:
// about 33 s in one blocking call.
constexpr int earlierSlipPause = 200;
constexpr int beforeWritePause = 500;
constexpr int slipWriteAttempts = 29;
constexpr int slipWritePause = 500;
constexpr int pickUpRounds = 9;
constexpr int pickUpPause = 500;
constexpr int afterPickUpPause = 2000;
constexpr int qrWriteAttempts = 29;
constexpr int qrWritePause = 200;
constexpr int beforeQrWritePause = 50;
// How long an empty FILE must have stayed empty before a slip may replace it.
constexpr std::int64_t emptyFileSettled = 200;

constexpr int fallbackQrPause = 500;

// Begins the slip printing's own log lines that another module writes for it.
constexpr const char* slipLogPrefix = "QR slip: ";

std::string ansi(const char* utf8) {
    return codepage::utf8To1250(utf8);
}

void logInfo(const std::string& text) {
    writeLog(text, HeaderConstants::LOG_INFO);
}

void logError(const std::string& text) {
    writeLog(text, HeaderConstants::LOG_ERROR);
}

// Switches the request-file poller off and back to its earlier state, however the file target
// ends: left off, card requests would be ignored until a restart.
class PollerPause {
public:
    // The earlier state is read in the initialiser list, before the body switches polling off. A
    // poller that was already off therefore stays off afterwards.
    explicit PollerPause(PollTimer& poller) : poller_(poller), was_(poller.pollEnabled()) {
        poller_.setPollEnabled(false);
    }
    ~PollerPause() { poller_.setPollEnabled(was_); }
    PollerPause(const PollerPause&) = delete;
    PollerPause& operator=(const PollerPause&) = delete;

private:
    PollTimer& poller_;
    bool was_;
};

// FILE as the cash register shares it with us.
class SlipFile {
public:
    // The hidden file lies in the same folder as FILE, so the move does not cross file systems:
    // "slips/a.txt" gets "slips/.a.txt.lumira-tmp". path_ has to be declared before temporary_,
    // whose initialiser reads it.
    SlipFile(Files& files, Clock& clock, std::filesystem::path path)
        : files_(files), clock_(clock), path_(std::move(path)),
          temporary_(path_.parent_path() / ("." + path_.filename().string() + ".lumira-tmp")) {}

    const std::filesystem::path& path() const { return path_; }
    // Why FILE was last found not free, or the last write failed.
    const std::string& reason() const { return reason_; }

    // FILE may be written: absent, or empty and seen empty at least 200 ms before.
    bool isFree() {
        const FileInfo info = files_.lstat(path_);
        if (!info.exists) {
            // Each state other than empty forgets the sighting, so that time from an earlier empty
            // spell cannot count towards a new one.
            emptySince_.reset();
            return true;
        }
        if (!info.regular) {
            emptySince_.reset();
            reason_ = "it is not a regular file";
            return false;
        }
        if (info.size > 0) {
            emptySince_.reset();
            reason_ = "it holds a slip the cash register has not taken";
            return false;
        }
        const std::int64_t now = clock_.tickMs();
        // The wait belongs to one particular file: another device or inode under the same name
        // starts it again. First seen empty at tick 1000, the file is refused at 1199 and free at
        // 1200, so a first look at an empty file never finds it free.
        if (!emptySince_ || emptySince_->device != info.device ||
            emptySince_->inode != info.inode) {
            emptySince_ = EmptySighting{info.device, info.inode, now};
        }
        if (now - emptySince_->tick >= emptyFileSettled) {
            return true;
        }
        reason_ = "it is an empty file the cash register may be taking";
        return false;
    }

    // Puts `bytes` into FILE when it is free: into the hidden file first, then renamed over
    // FILE. False (and the reason) when FILE is not free or the write failed.
    bool write(const std::string& bytes) {
        // Looks again even if the caller has just done so, because the cash register can change
        // FILE between the two calls. The sighting is kept, so an empty file that has already
        // settled need not wait a second time.
        if (!isFree()) {
            return false;
        }
        std::string error;
        // The move is tried only after a complete write, so the cash register does not meet half a
        // slip under the name FILE.
        if (!files_.writeFile(temporary_, bytes, error) ||
            !files_.moveRegular(temporary_, path_, error)) {
            reason_ = error;
            // The clean-up has an error string of its own, so that reason_ keeps the failure that
            // mattered.
            std::string ignored;
            files_.removeRegular(temporary_, ignored);
            return false;
        }
        emptySince_.reset();
        return true;
    }

private:
    struct EmptySighting {
        std::uint64_t device;
        std::uint64_t inode;
        std::int64_t tick;
    };

    Files& files_;
    Clock& clock_;
    std::filesystem::path path_;
    std::filesystem::path temporary_;
    std::optional<EmptySighting> emptySince_;
    // Meaningful only after isFree() or write() has returned false; a later success does not clear
    // it.
    std::string reason_;
};

} // namespace

SerialPortSettings slipPrinterSerialSettings() {
    SerialPortSettings settings;
    settings.baudRate = 38400;
    settings.hardwareFlowControl = false;
    settings.dtr = true;
    settings.rts = false;
    settings.writeTimeoutPerByte = 250;
    settings.writeTimeoutFixed = 2000;
    return settings;
}

QrSlipPrinter::QrSlipPrinter(TDM& hub, const QrConfig& config, Files& files, SerialPort& port,
                             PollTimer& poller, std::filesystem::path exeDir, void* boxOwner)
    : hub_(hub), config_(config), files_(files), port_(port), poller_(poller),
      exeDir_(std::move(exeDir)), boxOwner_(boxOwner) {}

// An empty `text` asks for the to-pay slip, which is built into the caller's string together with
// a separate QR document; a filled one is printed as given, without a QR document. With printing
// switched off the result is true, so callers see no failure.
bool QrSlipPrinter::printToFile(QrSlipPayment& payment, std::string& text,
                                const std::string& docText, double amount) {
    const QrCodeSettings& settings = config_.qrCode;
    if (!settings.printOnPrn) {
        return true;
    }
    std::string qrDocument;
    if (text.empty()) {
        text = buildQrToPaySlip(config_.qrCode, payment, docText, amount);
        qrDocument = qrCodeDocument(payment);
    }
    if (settings.prnDirect) {
        // The direct TCP printer is final: its result is returned as it is, and neither the slip
        // file nor the fallback is tried after it.
        if (settings.prnIp) {
            return printDirectTcp(text);
        }
        switch (printSerial(text)) {
        case SerialOutcome::printed:
            return true;
        case SerialOutcome::failed:
            return false;
        // Only a port that stayed closed without an error may go on to the slip file. After a
        // failure the user has already seen a box, and part of the slip may have been printed.
        case SerialOutcome::stayedClosed:
            if (!settings.prnFile) {
                return false;
            }
            break;
        }
    }
    if (settings.prnFile && printToSlipFile(text, qrDocument)) {
        return true;
    }
    // Reached when the slip file is not configured or did not take the slip. printToSlipFile
    // returns false only if nothing was put into FILE, so the slip is not printed twice.
    if (settings.prnIp && !settings.prnDirect) {
        return printFallbackTcp(text, qrDocument);
    }
    return false;
}

void QrSlipPrinter::printQrResult(QrSlipPayment& payment, double amount, bool confirmed) {
    const QrCodeSettings& settings = config_.qrCode;
    if (!settings.printOnPrn || !settings.ticket) {
        return;
    }
    std::string slip = settings.prnDirect ? buildQrResultSlipDirect(payment, amount, confirmed)
                                          : buildQrResultSlipFrame(payment, amount, confirmed);
    // The builders return an empty slip for a payment without an identifier. Passed on, it would
    // make printToFile build and print a to-pay slip instead of a result.
    if (!slip.empty()) {
        printToFile(payment, slip, std::string(), amount);
    }
}

bool QrSlipPrinter::connectPrinter() {
    try {
        hub_.ensureConnected(hub_.IdTCPClientRb);
        return true;
    } catch (const payException& error) {
        // Only the connect timeout becomes a box and false. Other errors go on to the caller:
        // printDirectTcp shows those derived from std::exception, printFallbackTcp lets them
        // through.
        if (error.getCode() != PAY_ERR_CONNECT_TIMEOUT) {
            throw;
        }
    }
    showBox(tcpPrinterCaption, ansi(tcpPrinterText));
    return false;
}

bool QrSlipPrinter::printDirectTcp(const std::string& text) {
    const QrCodeSettings& settings = config_.qrCode;
    // Stands outside the try block and before the retargeting, so its scope covers the whole time
    // the link points at the slip printer, the error box included.
    const PrintManagerLinkAimBack aimBack(hub_, slipLogPrefix);
    try {
        hub_.retargetPrintManagerLink(settings.ipHost, settings.ipPort);
        // connectPrinter has shown its own box by now, so no second one follows.
        if (!connectPrinter()) {
            return false;
        }
        hub_.printManagerSend(text);
        hub_.disconnectPrintManager();
        return true;
    } catch (const std::exception& error) {
        showBox(printErrorCaption, ansiMessageOf(error));
        return false;
    }
}

QrSlipPrinter::SerialOutcome QrSlipPrinter::printSerial(const std::string& text) {
    const std::string& device = config_.qrCode.prnPort;
    try {
        port_.open(device, slipPrinterSerialSettings());
        // An open that neither throws nor opens the port is reported without a box, which leaves
        // printToFile free to try the slip file quietly.
        if (!port_.isOpen()) {
            return SerialOutcome::stayedClosed;
        }
        port_.write(text);
        port_.close();
        return SerialOutcome::printed;
    } catch (const SerialPortError& error) {
        // Closed before the box: a port left open would fail every later print.
        port_.close();
        logError(error.what());
        showBox(serialCaption, ansi("Sériový port ") + device +
                                   ansi(" neexistuje alebo je držaný inou aplikáciou."));
    } catch (const std::exception& error) {
        port_.close();
        showBox(printErrorCaption, ansiMessageOf(error));
    }
    return SerialOutcome::failed;
}

// True means that the slip itself reached FILE, even if its QR document was dropped later; false
// means that it did not.
bool QrSlipPrinter::printToSlipFile(const std::string& text, const std::string& qrDocument) {
    Clock& clock = hub_.clock();
    const PollerPause pollerOff(poller_);
    const std::filesystem::path path = pathInProgramFolder(exeDir_, config_.qrCode.file);
    SlipFile file(files_, clock, path);

    // An earlier slip may still be waiting for the cash register.
    for (int round = 0; round < earlierSlipRounds; ++round) {
        clock.sleep(milliseconds(earlierSlipPause));
        if (file.isFree()) {
            break;
        }
    }
    clock.sleep(milliseconds(beforeWritePause));

    bool written = false;
    // A failed write is retried like a FILE that is not free, up to 29 times with 500 ms before
    // each try; the log then gives the reason of the last one.
    for (int attempt = 0; attempt < slipWriteAttempts && !written; ++attempt) {
        clock.sleep(milliseconds(slipWritePause));
        if (file.isFree()) {
            logInfo("printToFile(save Text)");
            written = file.write(text);
        }
    }
    if (!written) {
        logError("printToFile: the slip was not written to " + path.string() + ": " +
                 file.reason());
        return false;
    }

    // Give the cash register the time to take it.
    for (int round = 0; round < pickUpRounds; ++round) {
        clock.sleep(milliseconds(pickUpPause));
        if (file.isFree()) {
            break;
        }
    }
    logInfo("printToFile(save Text 01)");
    clock.sleep(milliseconds(afterPickUpPause));

    bool free = false;
    for (int attempt = 0; attempt < qrWriteAttempts && !free; ++attempt) {
        clock.sleep(milliseconds(qrWritePause));
        free = file.isFree();
    }
    logInfo("printToFile(save Text 02)");
    if (!free) {
        // The slip stays; it is printed without its QR code rather than lost.
        logError(
            "printToFile: " + path.string() + " still holds the slip (" + file.reason() +
            (qrDocument.empty() ? "); nothing more is written" : "); the QR document is dropped"));
        return true;
    }
    clock.sleep(milliseconds(beforeQrWritePause));
    logInfo("printToFile(save QR)" + qrDocument);
    // For a result slip `qrDocument` is empty, and this write leaves an empty FILE behind, which
    // the next print must first see settled.
    if (!file.write(qrDocument)) {
        logError("printToFile: the QR document was not written to " + path.string() + ": " +
                 file.reason() + "; it is dropped");
    }
    return true;
}

bool QrSlipPrinter::printFallbackTcp(const std::string& text, const std::string& qrDocument) {
    const QrCodeSettings& settings = config_.qrCode;
    // Destroyed on every way out, including an exception from connecting or sending, which this
    // function does not catch.
    const PrintManagerLinkAimBack aimBack(hub_, slipLogPrefix);
    hub_.retargetPrintManagerLink(settings.ipHost, settings.ipPort);
    if (!connectPrinter()) {
        return false;
    }
    const bool sent = hub_.printManagerSend(text);
    // The QR document follows only a slip that was sent, after a pause of 500 ms. One answer byte
    // is then read before the link closes; neither its value nor the second send changes the
    // result, which speaks for the slip alone.
    if (!qrDocument.empty() && sent) {
        hub_.clock().sleep(milliseconds(fallbackQrPause));
        hub_.printManagerSend(qrDocument);
        std::uint8_t answer = 0;
        hub_.readPrintManagerByte(answer, hub_.config().readTimeout);
    }
    hub_.disconnectPrintManager();
    return sent;
}

// The two parameters differ in encoding: the caption is converted here, while the text must
// already be Windows-1250, as it may contain a device name or an error message.
void QrSlipPrinter::showBox(const char* captionUtf8, const std::string& textAnsi) {
    showMessageBox(boxOwner_, ansi(captionUtf8), textAnsi, warningBox);
}
