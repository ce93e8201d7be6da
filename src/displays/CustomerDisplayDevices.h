#pragma once
// The customer displays as the program installs them into TDMQ: the on-screen display window
// (reached through CustomerDisplayWindow) and the serial pole display, fed by one dispatch.
//
// This object owns the pole display's one worker thread; the worker is joined when the object
// goes. TDMQ outlives it: the program creates it after TDMQ and the display window, installs it
// with TDMQ::setCustomerDisplays, and uninstalls and destroys it before either of them goes.
// Main thread only.
#include "Utils/CustomerDisplays.h"
#include "displays/CustomerDisplayDispatch.h"
#include "displays/PoleDisplay.h"

#include <atomic>

class Clock;

class CustomerDisplayDevices final : public CustomerDisplays {
public:
    // `paymentAnswered` is TDMQ's stop request for the pole display: the worker reads it, a new
    // QR display withdraws it. The pole display's port comes from `makePort`.
    // `config` is the QR settings the displays follow.
    CustomerDisplayDevices(const QrConfig& config, CustomerDisplayWindow& window,
                           std::atomic<bool>& paymentAnswered, Clock& clock,
                           PoleDisplay::PortFactory makePort = makeSerialPolePort);

    void qrDisplay(const std::string& link, double amount, const std::string& caption,
                   const std::string& text, int timeMs, bool toPole, bool async) override;
    void showOnDspThread(const std::string& lines, const std::string& qrPart, int durationMs,
                         bool enabled) override;
    void showOnDisplayForm(const std::string& line1, const std::string& line2, int timeMs) override;
    void closeDisplayForm() override;
    void startDisplayTimer() override;
    bool sendToPoleDisplay(const std::string& bytes, bool showError) override;
    bool poleDisplayTest(const std::string& portName) override;

    PoleDisplay& pole() { return pole_; }

private:
    PoleDisplay pole_;
    CustomerDisplayDispatch dispatch_;
};
