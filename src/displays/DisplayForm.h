#pragma once
// The decisions of the on-screen customer display window that need no window: what a display
// puts into it, where it goes, how large its two text lines are drawn and when it closes by
// itself. The window (user interface) presents what these give.
#include "displays/QrSymbol.h"
#include "hub/Qrconfig.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the window shows. The captions start with the window's design texts.
struct DisplayContent {
    std::string header;               // the coloured line at the top
    std::string footer;               // the line at the bottom
    std::string line1 = "Celkom EUR"; // beside the QR code, or alone
    std::string line2 = " 0.00";
    bool leftAligned = false;
    bool qrVisible = false;
    QrBitmap qr;

    DisplayContent();
};

// Fills the content for one display: the first line as it stands, the second without leading and
// trailing blanks and control characters; with a QR text the header, the footer and the QR code
// are replaced and the code shown, without one the code is hidden and header and footer stay as
// they were.
void applyShowData(DisplayContent& content, const std::string& top, const std::string& bottom,
                   const std::string& qrText, const std::string& line1, const std::string& line2,
                   bool leftAligned);

// The window's place and size: [DSPSCREEN] WIDTH x HEIGH at the offsets LEFT and TOP from the
// top-left corner of monitor SCREEN; a number that names no monitor selects monitor 0. Without
// any monitor the offsets count from 0, 0.
QRect displayGeometry(const DspScreenSettings& settings, const std::vector<QRect>& monitors);

// The font size of a text line: the label takes half the panel's height less 25 (truncated),
// and the text gets the largest size from 6 to 101 points at which it fits into the label less
// 4 pixels each way, or 5 when not even 6 fits. `measure` gives the text's size at a point size.
// Empty for an empty caption: the label keeps its size and font.
struct LabelFit {
    int labelHeight = 0;
    int fontSize = 0;
};
using TextMeasure = std::function<QSize(const QString& text, int pointSize)>;
std::optional<LabelFit> fitLabelFont(const QString& caption, int labelWidth, int panelHeight,
                                     const TextMeasure& measure);

// The window's close timer on a millisecond counter. A display sets the interval and stops the
// timer; showing the window starts it; it runs out once, after the interval, and the window then
// closes. Starting a running timer changes nothing, and an interval of 0 or less never runs out
// (the window stays until it is closed).
class DisplayCloseTimer {
public:
    void prepare(int intervalMs) {
        running_ = false;
        intervalMs_ = intervalMs;
    }
    void start(std::int64_t nowMs) {
        if (!running_) {
            running_ = true;
            startedMs_ = nowMs;
        }
    }
    void stop() { running_ = false; }
    bool running() const { return running_; }
    int intervalMs() const { return intervalMs_; }
    // True once, when the running timer's interval has passed at `nowMs`; the timer stops.
    bool expire(std::int64_t nowMs) {
        if (!running_ || intervalMs_ <= 0 || nowMs - startedMs_ < intervalMs_) {
            return false;
        }
        running_ = false;
        return true;
    }

private:
    bool running_ = false;
    int intervalMs_ = 7000;
    std::int64_t startedMs_ = 0;
};
