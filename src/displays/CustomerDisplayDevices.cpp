/*
 * Builds the pole display and the dispatch that feeds it, then forwards the calls of the display
 * interface to one of them. Payment displays, window calls and timed pole messages go through the
 * dispatch, while raw bytes and the port test go straight to the pole display.
 */
#include "displays/CustomerDisplayDevices.h"

#include <utility>

// Members are initialised in declaration order, so pole_ must stay declared before dispatch_,
// which keeps a reference to it. Both receive the same paymentAnswered flag, so a stop request
// withdrawn by the dispatch is withdrawn for the pole display too.
CustomerDisplayDevices::CustomerDisplayDevices(const QrConfig& config,
                                               CustomerDisplayWindow& window,
                                               std::atomic<bool>& paymentAnswered, Clock& clock,
                                               PoleDisplay::PortFactory makePort)
    : pole_(config, clock, paymentAnswered, std::move(makePort)),
      dispatch_(config, window, pole_, paymentAnswered) {}

void CustomerDisplayDevices::qrDisplay(const std::string& link, double amount,
                                       const std::string& caption, const std::string& text,
                                       int timeMs, bool toPole, bool async) {
    dispatch_.qrDisplay(link, amount, caption, text, timeMs, toPole, async);
}

void CustomerDisplayDevices::showOnDspThread(const std::string& lines, const std::string& qrPart,
                                             int durationMs, bool enabled) {
    dispatch_.showOnDspThread(lines, qrPart, durationMs, enabled);
}

void CustomerDisplayDevices::showOnDisplayForm(const std::string& line1, const std::string& line2,
                                               int timeMs) {
    dispatch_.showOnDisplayForm(line1, line2, timeMs);
}

void CustomerDisplayDevices::closeDisplayForm() {
    dispatch_.closeDisplayForm();
}

void CustomerDisplayDevices::startDisplayTimer() {
    dispatch_.startDisplayTimer();
}

bool CustomerDisplayDevices::sendToPoleDisplay(const std::string& bytes, bool showError) {
    return pole_.sendToPoleDisplay(bytes, showError);
}

bool CustomerDisplayDevices::poleDisplayTest(const std::string& portName) {
    return pole_.poleDisplayTest(portName);
}
