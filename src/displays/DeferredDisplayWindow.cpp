#include "displays/DeferredDisplayWindow.h"

void DeferredDisplayWindow::closeWindow() {
    if (CustomerDisplayWindow* window = window_(false)) {
        window->closeWindow();
    }
}

void DeferredDisplayWindow::showData(const std::string& top, const std::string& bottom,
                                     const std::string& qrText, const std::string& line1,
                                     const std::string& line2, bool leftAligned, int closeAfterMs) {
    window_(true)->showData(top, bottom, qrText, line1, line2, leftAligned, closeAfterMs);
}

void DeferredDisplayWindow::showWindow() {
    window_(true)->showWindow();
}

void DeferredDisplayWindow::startCloseTimer() {
    // The timer runs with the interval the window holds: a window never filled still gets it.
    window_(true)->startCloseTimer();
}
