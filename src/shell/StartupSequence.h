#pragma once
// The start-up sequence: the main window's start timer brings the system into service. The
// first tick only waits for [program] startTimeout; the next checks the print manager (when
// printing through it is on), arms the request poller, connects to the card terminal and detects
// it, and reports the outcome in the debug log, a balloon and the tray image. When a request that
// a killed run had sent waited for the poller's handling at this start, no attempt of the
// detection writes the result file: it is left to that request's answer, also on a retry after
// the poller has given it; and once the poller has answered any request between two attempts,
// no later attempt writes it either. A failed print manager or terminal offers a retry box;
// "Yes" runs the whole sequence again after 2000 ms.
//
// The sequence is an entry point of terminal operations: it takes the busy guard for the
// print-manager check and for the detection, and releases it before each retry box, so a
// request can be processed while the box waits. A tick that finds the guard held tries again
// after 2000 ms.
#include "exchange/PollControl.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class TDM;

class StartTimer {
public:
    virtual ~StartTimer() = default;
    virtual void setStartInterval(int ms) = 0;
    virtual void setStartEnabled(bool enabled) = 0;
};

class StartupSequence {
public:
    // `checkPrinter` is TDM::checkPrinter(force false, error dialog false).
    StartupSequence(StartTimer& timer, PollControl& poll, std::function<bool()> checkPrinter);

    // One tick of the start timer. `hub` is the program's hub (nullptr: the tick ends and the timer
    // stays off).
    void TimerStartTimer(TDM* hub);

    bool firstStart = true;
    QString printerBoxCaption = QStringLiteral("Chyba detekcie tlačiarne alebo tlačového manažéra");
    QString printerBoxText =
        QStringLiteral("Tlačiareň, alebo tlačový manažér nenájdený.\r\n\r\nZopakovať detekciu ?");

    static constexpr int retryIntervalMs = 2000;

private:
    // Arms the poller: interval [timeouts] scan, on exactly with [program] prnEnable.
    void armPoller(TDM& hub);
    // Whether the detection leaves the result file to the register's answer: a cut-off request
    // waited at this start (found at its first tick, or the first that has the hub, and held for
    // every attempt after it), or a request was answered since an earlier attempt of this start
    // (the poller ticks while the retry box waits), and for every attempt after it.
    bool leavesResultToRegister(TDM& hub);
    // Asks the terminal retry box; true for "Yes".
    bool askTerminalRetry();
    void retryLater();

    StartTimer& timer_;
    PollControl& poll_;
    std::function<bool()> checkPrinter_;
    std::optional<bool> cutOffRequestFound_;
    // The results written when the last detection attempt of this start ended.
    std::optional<std::uint64_t> resultWritesAfterDetection_;
    bool requestAnswered_ = false;
};

// "Terminál zdetekovaný na IP adrese <host>: <port>" or, with detected false,
// "Nezdetekovaný na IP adrese <host>: <port>" (Windows-1250).
std::string terminalStatusLine(bool detected, const std::string& host, int port);
