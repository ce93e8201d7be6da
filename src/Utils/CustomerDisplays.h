#pragma once
// What the QR payment flow asks of the customer displays: the on-screen customer display window
// and the serial pole display. The displays' own code implements it and installs it into TDMQ
// (TDMQ::setCustomerDisplays); until then nothing is shown. Every call is made on the main thread
// and returns at once: the window is changed on the main thread, the pole display's worker
// repeats its message in the background until its time runs out, a newer message arrives or
// TDMQ::paymentAnswered is set.
#include <string>

class CustomerDisplays {
public:
    virtual ~CustomerDisplays() = default;

    // One payment in front of the customer: the QR code of `link` (none when empty), `caption`
    // and, below it, `text` or, when that is empty, the amount ("%0.2f"), for `timeMs`. The window
    // shows it when [DSPSCREEN] SHOW_WIN is set; the pole display too when `toPole` is set.
    // `async` is the caller's flag, passed on as it came.
    virtual void qrDisplay(const std::string& link, double amount, const std::string& caption,
                           const std::string& text, int timeMs, bool toPole, bool async) = 0;
    // A timed message on the pole display (text lines, then an optional QR part); nothing when
    // `enabled` is false.
    virtual void showOnDspThread(const std::string& lines, const std::string& qrPart,
                                 int durationMs, bool enabled) = 0;
    // Two text lines in the window for `timeMs` (when [DSPSCREEN] SHOW_WIN is set).
    virtual void showOnDisplayForm(const std::string& line1, const std::string& line2,
                                   int timeMs) = 0;
    // Closes the window, whatever the setting.
    virtual void closeDisplayForm() = 0;
    // Arms the window's close timer with the interval it holds (the settings' display tests
    // call it right before qrDisplay).
    virtual void startDisplayTimer() = 0;
    // One write of `bytes` to the pole display at [PD500] PORT and BAUD; true when written. A
    // failure shows the serial-port box when `showError` is set. Waits for the pole worker.
    virtual bool sendToPoleDisplay(const std::string& bytes, bool showError) = 0;
    // Clears the pole display at `portName` and writes the test picture; true when written.
    virtual bool poleDisplayTest(const std::string& portName) = 0;
};
