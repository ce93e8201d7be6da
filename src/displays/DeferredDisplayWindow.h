#pragma once
// The on-screen customer display window, built when something is first shown on it. Most
// counters never open it (SHOW_WIN=0, no QR payments), so the program starts without it; closing
// a window that was never built does nothing.
#include "displays/CustomerDisplayDispatch.h"

#include <functional>
#include <string>

class DeferredDisplayWindow final : public CustomerDisplayWindow {
public:
    // `window(true)` builds the window when it does not exist yet and returns it; `window(false)`
    // returns it only when it exists (nullptr otherwise).
    using WindowSource = std::function<CustomerDisplayWindow*(bool build)>;
    explicit DeferredDisplayWindow(WindowSource window) : window_(std::move(window)) {}

    void closeWindow() override;
    void showData(const std::string& top, const std::string& bottom, const std::string& qrText,
                  const std::string& line1, const std::string& line2, bool leftAligned,
                  int closeAfterMs) override;
    void showWindow() override;
    void startCloseTimer() override;

private:
    WindowSource window_;
};
