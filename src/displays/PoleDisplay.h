#pragma once
// The serial customer (pole) display: a text display with a QR code on a serial port. During a
// payment it shows the QR code of the payment link with the caption and the amount, afterwards a
// one-line result; the settings window sends single commands and writes a test picture.
//
// One worker thread, owned here and joined when this object goes, does every write. It takes its
// work from a mailbox of one job: a timed message (repeated until its time runs out, a newer job
// arrives or the payment flow asks it to stop), a single write or the test picture. A new job
// replaces one that still waits, and a running message stops at the start of its next cycle. The
// worker opens its own port from copies of the settings taken when the job was posted, and hands
// what went wrong back to the main thread through a queue that the event pump drains into the
// debug log. The public operations are for the main thread.
#include "displays/PolePort.h"
#include "platform/Clock.h"

struct QrConfig;

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QThread;

// Cursor to column 1 of line 1, and of line 2 (US '$' column row).
extern const std::string poleCmdLine1;
extern const std::string poleCmdLine2;
// Clears the display.
inline constexpr char poleFormFeed = '\x0C';

// The rate for [PD500] BAUD: 9600, 19200, 38400 and 57600 as they stand, anything else 115200.
int poleBaudRate(int configured);

// The test picture: the firm's name on line 1, its web address on line 2 and as the QR code.
std::string poleTestPicture();

class PoleDisplay {
public:
    using PortFactory = std::function<std::unique_ptr<PolePort>(const std::atomic<bool>& abort)>;

    // `stopRequest` is the payment flow's stop request, read by the worker at the end of every
    // cycle of a message; its owner sets and withdraws it. The port comes from `makePort`,
    // called once on the worker's thread.
    // [PD500] PORT and BAUD are read from `config` at each job.
    PoleDisplay(const QrConfig& config, Clock& clock, const std::atomic<bool>& stopRequest,
                PortFactory makePort = makeSerialPolePort);
    ~PoleDisplay();
    PoleDisplay(const PoleDisplay&) = delete;
    PoleDisplay& operator=(const PoleDisplay&) = delete;

    // Writes `bytes` once to [PD500] PORT at the rate of [PD500] BAUD; true when they were
    // written. A failure shows the serial-port box when `showError` is set.
    bool sendToPoleDisplay(const std::string& bytes, bool showError);
    // Clears the display at `portName` and writes the test picture, at the rate the port was
    // last set to (115200 before any job set one); true when it was written. A failure shows a
    // box.
    bool poleDisplayTest(const std::string& portName);
    // Posts a timed message: the display is cleared, then poleCmdLine1 + `lines` and `qrPart`
    // (when not empty) are written in cycles for `durationMs` from the moment the worker takes
    // the message. Returns at once; does nothing when `enabled` is false. Port and rate are
    // [PD500] PORT and BAUD as they are now.
    void showOnDspThread(const std::string& lines, const std::string& qrPart, int durationMs,
                         bool enabled);

    // A posted job waits for the worker.
    bool poleMessagePending() const { return pending_.load(); }

    // Writes the worker's reports into the debug log (the event pump calls it).
    void drainEvents();

private:
    const QrConfig& config_;
    enum class JobKind { Message, Send, Test };
    struct Outcome {
        bool done = false;
        bool abandoned = false;
        bool ok = false;
        bool serialPort = true;
        std::string message;
    };
    struct Job {
        JobKind kind = JobKind::Message;
        std::string device;
        int baud = 0; // 0: the rate the port was last set to
        std::string lines;
        std::string qrPart;
        int durationMs = 0;
        std::shared_ptr<Outcome> outcome; // single writes and the test: the waiting caller's
    };

    Outcome runJob(Job job);
    void post(Job job);
    void workerLoop();
    void runMessage(PolePort& port, const Job& job);
    void runWrite(PolePort& port, const Job& job);
    void report(std::string event);
    void showPortBox(const std::string& device) const;
    static int cycleBoundMs(const Job& message);

    Clock& clock_;
    const std::atomic<bool>& stopRequest_;
    PortFactory makePort_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;     // the worker: a job or the end
    std::condition_variable finished_; // a caller: its job's outcome
    std::optional<Job> mailbox_;
    std::vector<std::string> events_;
    int lastCycleBoundMs_ = 0; // main thread: the worst cycle of the last message posted
    std::atomic<bool> pending_{false};
    std::atomic<bool> stopping_{false};
    int lastBaud_ = 115200; // worker thread only

    int eventSource_ = 0;
    std::unique_ptr<QThread> worker_;
};
