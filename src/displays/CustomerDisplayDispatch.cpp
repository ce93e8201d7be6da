/*
 * Prepares the texts of a payment once and sends them to the on-screen window, the pole display or
 * both. The window is driven in a fixed order of close, fill and show, because filling does not
 * show it and showing starts its close timer. The window, pole display, settings and payment flag
 * are held by reference and must outlive the dispatch.
 */
#include "displays/CustomerDisplayDispatch.h"

#include "common/PrinterHelpers.h"
#include "hub/Qrconfig.h"
#include "shared/Define.h"

QrDisplayTexts qrDisplayTexts(const std::string& link, double amount, const std::string& caption,
                              const std::string& text) {
    QrDisplayTexts texts;
    if (text.empty()) {
        texts.secondLine = formatDouble(amount, "%0.2f");
        if (texts.secondLine.size() < caption.size()) {
            // Caption "Celkom EUR" has 10 bytes and the amount 12.5 prints as "12.50", so 5 blanks
            // go in front and both lines end in the same column.
            texts.secondLine.insert(0, caption.size() - texts.secondLine.size(), ' ');
        }
        texts.leftAligned = false;
    } else {
        texts.secondLine = text;
        texts.leftAligned = true;
    }
    texts.poleLines = poleCmdLine1 + caption + "\r\n" + poleCmdLine2 + texts.secondLine;
    if (!link.empty()) {
        texts.poleQrPart = HeaderConstants::poleCmdQrPrefix + link + "\r\n";
    }
    return texts;
}

void CustomerDisplayDispatch::qrDisplay(const std::string& link, double amount,
                                        const std::string& caption, const std::string& text,
                                        int timeMs, bool toPole, bool /*async*/) {
    const QrDisplayTexts texts = qrDisplayTexts(link, amount, caption, text);
    if (config_.dspScreen.showWin) {
        window_.closeWindow();
        window_.showData(config_.pd500.head, config_.pd500.foot, link, caption, texts.secondLine,
                         texts.leftAligned, timeMs);
        window_.showWindow();
    }
    // Without toPole the flag stays untouched, so a stop request meant for a pole message still
    // running is kept. With it, the flag is cleared before the hand-over, so the new display does
    // not start with the old request.
    if (toPole) {
        // A stop request left by the previous payment would cut this display to one cycle.
        paymentAnswered_ = false;
        pole_.showOnDspThread(texts.poleLines, texts.poleQrPart, timeMs, true);
    }
}

void CustomerDisplayDispatch::showOnDisplayForm(const std::string& line1, const std::string& line2,
                                                int timeMs) {
    // With the window switched off nothing is touched, not even a window already open;
    // closeDisplayForm has no such check.
    if (!config_.dspScreen.showWin) {
        return;
    }
    window_.closeWindow();
    window_.showData(config_.pd500.head, config_.pd500.foot, std::string(), line1, line2, true,
                     timeMs);
    window_.showWindow();
}

void CustomerDisplayDispatch::closeDisplayForm() {
    window_.closeWindow();
}

void CustomerDisplayDispatch::showOnDspThread(const std::string& lines, const std::string& qrPart,
                                              int durationMs, bool enabled) {
    pole_.showOnDspThread(lines, qrPart, durationMs, enabled);
}

void CustomerDisplayDispatch::startDisplayTimer() {
    window_.startCloseTimer();
}
