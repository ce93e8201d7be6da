#pragma once
// What the QR payment puts in front of the customer: the on-screen display window and the serial
// pole display fed from the same texts. The window itself belongs to the user interface; it is
// reached through CustomerDisplayWindow. Main thread only.
#include "displays/PoleDisplay.h"

#include <atomic>
#include <string>

struct QrConfig;

// The texts of one QR display, as both displays get them.
struct QrDisplayTexts {
    // The second line: the text, or, when it is empty, the amount ("%0.2f") with blanks in front
    // up to the caption's length, so that on the pole display the amount ends under the caption.
    std::string secondLine;
    // A text of the caller's own is left-justified on the window; the amount is centred.
    bool leftAligned = false;
    // The pole display's lines: cursor to line 1, the caption, CR LF, cursor to line 2, the
    // second line.
    std::string poleLines;
    // The QR command, the link and CR LF; empty without a link.
    std::string poleQrPart;
};

QrDisplayTexts qrDisplayTexts(const std::string& link, double amount, const std::string& caption,
                              const std::string& text);

// The on-screen customer display window, as the display logic drives it.
class CustomerDisplayWindow {
public:
    virtual ~CustomerDisplayWindow() = default;
    // Closes (hides) the window.
    virtual void closeWindow() = 0;
    // Fills the window without showing it (see applyShowData in DisplayForm.h).
    virtual void showData(const std::string& top, const std::string& bottom,
                          const std::string& qrText, const std::string& line1,
                          const std::string& line2, bool leftAligned, int closeAfterMs) = 0;
    // Shows the window on its monitor, fits its fonts and starts its close timer.
    virtual void showWindow() = 0;
    // Starts the close timer with the interval it holds.
    virtual void startCloseTimer() = 0;
};

class CustomerDisplayDispatch {
public:
    // `paymentAnswered` is the payment flow's stop request, which the pole display reads; a new
    // QR display withdraws it.
    CustomerDisplayDispatch(const QrConfig& config, CustomerDisplayWindow& window,
                            PoleDisplay& pole, std::atomic<bool>& paymentAnswered)
        : config_(config), window_(window), pole_(pole), paymentAnswered_(paymentAnswered) {}

    // Shows a payment: the QR code of `link`, `caption` and the amount (or `text`), on the window
    // when [DSPSCREEN] SHOW_WIN is set and, with `toPole`, on the pole display, for `timeMs`.
    // Returns once both are under way. `async` belongs to the payment flow and is not used here.
    void qrDisplay(const std::string& link, double amount, const std::string& caption,
                   const std::string& text, int timeMs, bool toPole, bool async);
    // Two text lines on the window (left-justified, no QR code) when [DSPSCREEN] SHOW_WIN is set.
    void showOnDisplayForm(const std::string& line1, const std::string& line2, int timeMs);
    // Closes the window, whatever the settings.
    void closeDisplayForm();
    // A timed message on the pole display (see PoleDisplay::showOnDspThread).
    void showOnDspThread(const std::string& lines, const std::string& qrPart, int durationMs,
                         bool enabled);
    // Starts the window's close timer with the interval it holds (the settings' display tests).
    void startDisplayTimer();

private:
    const QrConfig& config_;
    CustomerDisplayWindow& window_;
    PoleDisplay& pole_;
    std::atomic<bool>& paymentAnswered_;
};
