/*
 * Feeds a serial display from one worker thread. The main thread packs port, rate and bytes into a
 * Job, and post() puts it in the mailbox, where workerLoop() picks it up: timed messages go to
 * runMessage(), single writes and the test to runWrite(). Callers of the latter two block in
 * runJob() until the shared Outcome is filled or a time bound passes. mutex_ guards the mailbox,
 * the outcomes and the event list, while pending_ and stopping_ are atomics so that a running
 * message can check them without the lock.
 */
#include "displays/PoleDisplay.h"

#include "common/DebugLog.h"
#include "common/TextHelpers.h"
#include "hub/Qrconfig.h"
#include "platform/EventPump.h"
#include "platform/MessageBox.h"
#include "shared/CodePage.h"
#include "shared/Define.h"

#include <QThread>

#include <chrono>
#include <utility>

using namespace std::chrono_literals;

const std::string poleCmdLine1 = "\x1F\x24\x01\x01";
const std::string poleCmdLine2 = "\x1F\x24\x01\x02";

namespace {

// The firm and address of the test picture.
const std::string testFirmName = "Lumira Pay s.r.o.";
const std::string testWebAddress = "https://lumira.example";

// Pauses of a message: after the clearing form feed, after the lines, after the QR part and at
// the end of every cycle. The display needs them to take in each part.
constexpr auto pauseAfterClear = 200ms;
constexpr auto pauseAfterLines = 50ms;
constexpr auto pauseAfterQr = 200ms;
constexpr auto pauseAfterCycle = 300ms;

const std::string formFeed(1, poleFormFeed);

} // namespace

int poleBaudRate(int configured) {
    switch (configured) {
    case 9600:
    case 19200:
    case 38400:
    case 57600:
        return configured;
    default:
        return 115200;
    }
}

std::string poleTestPicture() {
    return poleCmdLine1 + testFirmName + "\r\n" + poleCmdLine2 + testWebAddress + "\r\n" +
           HeaderConstants::poleCmdQrPrefix + testWebAddress + "\r\n";
}

PoleDisplay::PoleDisplay(const QrConfig& config, Clock& clock, const std::atomic<bool>& stopRequest,
                         PortFactory makePort)
    : config_(config), clock_(clock), stopRequest_(stopRequest), makePort_(std::move(makePort)) {
    eventSource_ = addPendingEventSource([this] { drainEvents(); });
    worker_.reset(QThread::create([this] { workerLoop(); }));
    // Started last, because workerLoop() uses the members set up before it from its first step.
    worker_->start();
}

PoleDisplay::~PoleDisplay() {
    // The event source goes first so that the pump no longer calls into an object being destroyed.
    // The last drainEvents() comes after the join, when the worker can add no more reports.
    removePendingEventSource(eventSource_);
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that the worker cannot test its wait condition, miss the
        // notification and then sleep for good.
        stopping_ = true;
        mailbox_.reset();
    }
    wake_.notify_all();
    worker_->wait();
    drainEvents();
}

bool PoleDisplay::sendToPoleDisplay(const std::string& bytes, bool showError) {
    Job job;
    job.kind = JobKind::Send;
    job.device = config_.pd500.port;
    job.baud = poleBaudRate(config_.pd500.baud);
    job.lines = bytes;
    const Outcome outcome = runJob(std::move(job));
    if (!outcome.ok && showError) {
        showPortBox(config_.pd500.port);
    }
    return outcome.ok;
}

bool PoleDisplay::poleDisplayTest(const std::string& portName) {
    Job job;
    job.kind = JobKind::Test;
    job.device = portName;
    job.lines = poleTestPicture();
    const Outcome outcome = runJob(std::move(job));
    if (!outcome.ok) {
        if (outcome.serialPort) {
            showPortBox(portName);
        } else {
            showMessageBox(nullptr, codepage::utf8To1250("Chyba sérioveho portu ") + portName,
                           codepage::utf8To1250(outcome.message), MB_ICONWARNING | MB_TOPMOST);
        }
    }
    return outcome.ok;
}

void PoleDisplay::showOnDspThread(const std::string& lines, const std::string& qrPart,
                                  int durationMs, bool enabled) {
    if (!enabled) {
        return;
    }
    Job job;
    job.kind = JobKind::Message;
    job.device = config_.pd500.port;
    job.baud = poleBaudRate(config_.pd500.baud);
    job.lines = poleCmdLine1 + lines;
    job.qrPart = qrPart;
    job.durationMs = durationMs;
    // Must come before the job is moved into post(). runJob() later adds this bound to its own
    // wait, since a single write may have to sit out a cycle of this message.
    lastCycleBoundMs_ = cycleBoundMs(job);
    post(std::move(job));
}

void PoleDisplay::drainEvents() {
    std::vector<std::string> events;
    {
        std::lock_guard lock(mutex_);
        // Swapped out so that the log is written without holding the mutex the worker needs.
        events.swap(events_);
    }
    for (const auto& event : events) {
        writeLog(event, HeaderConstants::LOG_ERROR);
    }
}

// The longest a cycle of `message` can take: its pauses and every write and wait at its time-out.
int PoleDisplay::cycleBoundMs(const Job& message) {
    const auto pauses = pauseAfterLines + pauseAfterQr + pauseAfterCycle;
    // Each part counts twice, once for write() and once for drain(). With 20 bytes of lines and
    // 100 of QR part that is 550 + 2 * 12000 + 2 * 52000 = 128550 ms.
    return static_cast<int>(pauses.count()) + 2 * poleWriteTimeoutMs(message.lines.size()) +
           2 * poleWriteTimeoutMs(message.qrPart.size());
}

PoleDisplay::Outcome PoleDisplay::runJob(Job job) {
    // The caller waits for the running message to end its cycle and for the job's own writes.
    const int boundMs =
        lastCycleBoundMs_ + poleWriteTimeoutMs(1) + 2 * poleWriteTimeoutMs(job.lines.size());
    // Shared ownership, since this method may give up and return while the worker still has the
    // result to write. For 4 bytes and no earlier message the bound above is 0 + 2500 + 2 * 4000 =
    // 10500 ms.
    auto outcome = std::make_shared<Outcome>();
    job.outcome = outcome;
    post(std::move(job));
    std::unique_lock lock(mutex_);
    if (!finished_.wait_for(lock, std::chrono::milliseconds(boundMs),
                            [&] { return outcome->done; })) {
        // Still held by a message that does not end, or by a stalled write: give up, and let the
        // worker skip the job if it has not begun it.
        outcome->abandoned = true;
        // Only the caller's own job is withdrawn; one the worker has already taken runs on and its
        // outcome is ignored.
        if (mailbox_ && mailbox_->outcome == outcome) {
            mailbox_.reset();
            pending_ = false;
        }
        return Outcome{true, true, false, true, "the port did not become free in time"};
    }
    return *outcome;
}

void PoleDisplay::post(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (mailbox_ && mailbox_->outcome) {
            // Only a message replaces a waiting job, and the main thread waits for its own
            // jobs; should one still be here, its caller learns that it was not written.
            mailbox_->outcome->done = true;
        }
        mailbox_ = std::move(job);
        pending_ = true;
    }
    wake_.notify_all();
    finished_.notify_all();
}

void PoleDisplay::workerLoop() {
    // Created here because the QSerialPort inside the default port belongs to the thread that
    // makes it. stopping_ serves as the port's abort flag, so the destructor can cut a stalled
    // wait short.
    const std::unique_ptr<PolePort> port = makePort_(stopping_);
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || mailbox_.has_value(); });
            if (stopping_) {
                return;
            }
            job = std::move(*mailbox_);
            mailbox_.reset();
            // Must be cleared before runMessage() starts, or the message would take its own
            // posting for a newer job and stop before writing its lines.
            pending_ = false;
            if (job.outcome && job.outcome->abandoned) {
                continue;
            }
        }
        if (job.kind == JobKind::Message) {
            runMessage(*port, job);
        } else {
            runWrite(*port, job);
        }
    }
}

void PoleDisplay::runMessage(PolePort& port, const Job& job) {
    const std::int64_t deadline = clock_.tickMs() + job.durationMs;
    lastBaud_ = job.baud;
    try {
        port.open(job.device, job.baud);
        port.write(formFeed, poleWriteTimeoutMs(formFeed.size()));
        clock_.sleep(pauseAfterClear);
        const int linesTimeout = poleWriteTimeoutMs(job.lines.size());
        const int lastTimeout =
            job.qrPart.empty() ? linesTimeout : poleWriteTimeoutMs(job.qrPart.size());
        for (;;) {
            // Tested before the lines are written, so a message replaced during the clearing
            // pause, or one with a duration of 0, leaves the display cleared and writes nothing
            // more.
            if (clock_.tickMs() >= deadline || pending_ || stopping_) {
                break;
            }
            port.write(job.lines, linesTimeout);
            port.drain(linesTimeout);
            clock_.sleep(pauseAfterLines);
            if (!job.qrPart.empty()) {
                port.write(job.qrPart, lastTimeout);
                clock_.sleep(pauseAfterQr);
            }
            port.drain(lastTimeout);
            clock_.sleep(pauseAfterCycle);
            // Read only after a full cycle, so a stop request already set when the message starts
            // still lets a cycle that has begun finish.
            if (stopRequest_) {
                break;
            }
        }
    } catch (const PolePortError& error) {
        report("Pole display " + job.device + ": " + error.what());
    }
    port.close();
}

void PoleDisplay::runWrite(PolePort& port, const Job& job) {
    Outcome result;
    // A test carries no rate and takes the one last used. lastBaud_ is set before the port opens,
    // so the rate of a failed open counts too.
    const int baud = job.kind == JobKind::Test ? lastBaud_ : job.baud;
    lastBaud_ = baud;
    try {
        port.open(job.device, baud);
        if (job.kind == JobKind::Test) {
            port.write(formFeed, poleWriteTimeoutMs(formFeed.size()));
        }
        const int timeout = poleWriteTimeoutMs(job.lines.size());
        port.write(job.lines, timeout);
        port.drain(timeout);
        result.ok = true;
    } catch (const PolePortError& error) {
        result.serialPort = error.serialPort();
        result.message = error.what();
        report("Pole display " + job.device + ": " + error.what());
    }
    // Closed before the outcome is published, so the waiting caller does not resume while this
    // port is still held.
    port.close();
    {
        std::lock_guard lock(mutex_);
        result.done = true;
        *job.outcome = result;
    }
    finished_.notify_all();
}

void PoleDisplay::report(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

void PoleDisplay::showPortBox(const std::string& device) const {
    showMessageBox(nullptr, codepage::utf8To1250("Chyba sérioveho portu"),
                   codepage::utf8To1250("Sériový port ") + device +
                       codepage::utf8To1250(" neexistuje alebo je držaný inou aplikáciou."),
                   MB_ICONWARNING | MB_TOPMOST);
}
