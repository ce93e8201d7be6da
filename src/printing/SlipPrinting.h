#pragma once
// Printing of the QR slips (QrSlips.h) on the target the [QR_CODE] settings choose:
//
//   PRNDIRECT PRNIP PRNFILE  target
//   on        on    any      direct layout to the TCP printer IPHOST:IPPORT
//   on        off   any      direct layout to the serial printer PRNPORT; a port that stays
//                            closed (no name): the file target with PRNFILE, else nothing
//   off       any   on       frame layout into FILE for the cash register to pick up, then the
//                            QR document; FILE never free: the TCP fall-back with PRNIP
//   off       on    off      frame layout and the QR document over TCP to IPHOST:IPPORT
//   off       off   off      nothing
//
// TCP targets go through the hub's print-manager link, which is aimed back at the print manager
// afterwards on every way out: otherwise the next fiscal document, the identity check and a
// settings save would all go to the slip printer's address.
//
// The file target shares FILE with the cash register, which takes each slip it finds there. A
// slip the register has not taken is never overwritten: a write counts only while FILE is free,
// that is absent, or empty and already empty at the previous check at least 200 ms earlier (a
// register that is reading an empty file and then deletes it must not delete a new slip). A slip
// is written into a hidden file beside FILE and renamed into place, so the register never reads
// half a slip. The request-file poller's timer is off meanwhile. All pauses run on the hub's clock;
// the longest way through takes 33.15 s.
//
// Main thread only; blocks while it prints.
#include "platform/PollTimer.h"
#include "platform/SerialPort.h"
#include "printing/QrSlips.h"

#include <filesystem>
#include <string>

class Files;
class TDM;
struct QrConfig;

// The direct slip printer's line: 38400 baud 8N1, DTR on, RTS off, no flow control, 250 ms per
// byte plus 2000 ms for a write.
SerialPortSettings slipPrinterSerialSettings();

class QrSlipPrinter {
public:
    // `exeDir` is the program's folder, where a relative FILE lies. `boxOwner` is the window the
    // operator's boxes belong to (nullptr: none). `config` holds the [QR_CODE] settings.
    QrSlipPrinter(TDM& hub, const QrConfig& config, Files& files, SerialPort& port,
                  PollTimer& poller, std::filesystem::path exeDir, void* boxOwner = nullptr);

    // Prints `text` on the configured target. An empty `text` is first replaced by the to-pay
    // slip of `payment` (buildQrToPaySlip with docText and amount), and the payment's QR document
    // goes after it to the file and the TCP fall-back. True when the slip went out or QR slips
    // are not printed at all ([QR_CODE] PRINTONPRN off); false when a failure was shown to the
    // operator or no target applies. Errors of the TCP fall-back (other than a refused
    // connection) reach the caller.
    bool printToFile(QrSlipPayment& payment, std::string& text, const std::string& docText,
                     double amount);

    // The result slip of `payment`, with PRINTONPRN and TICKET on: the direct layout with
    // PRNDIRECT, else the frame layout, printed through printToFile.
    void printQrResult(QrSlipPayment& payment, double amount, bool confirmed);

private:
    enum class SerialOutcome { printed, failed, stayedClosed };

    bool printDirectTcp(const std::string& text);
    SerialOutcome printSerial(const std::string& text);
    // False when every attempt to write the slip failed (the reason is in the debug log).
    bool printToSlipFile(const std::string& text, const std::string& qrDocument);
    bool printFallbackTcp(const std::string& text, const std::string& qrDocument);
    // Connects the retargeted link; a refused connection shows the TCP printer box: false.
    bool connectPrinter();
    void showBox(const char* captionUtf8, const std::string& textAnsi);

    TDM& hub_;
    const QrConfig& config_;
    Files& files_;
    SerialPort& port_;
    PollTimer& poller_;
    std::filesystem::path exeDir_;
    void* boxOwner_;
};
