// The customer display window built on first use: a close before that builds nothing, anything
// that puts something on it builds it once, and every call reaches the one window.
#include "displays/DeferredDisplayWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class RecordingWindow final : public CustomerDisplayWindow {
public:
    explicit RecordingWindow(std::vector<std::string>& calls) : calls_(calls) {}
    void closeWindow() override { calls_.push_back("close"); }
    void showData(const std::string& top, const std::string&, const std::string&,
                  const std::string&, const std::string&, bool, int closeAfterMs) override {
        calls_.push_back("data " + top + " " + std::to_string(closeAfterMs));
    }
    void showWindow() override { calls_.push_back("show"); }
    void startCloseTimer() override { calls_.push_back("timer"); }

private:
    std::vector<std::string>& calls_;
};

TEST(DeferredDisplayWindow, IsBuiltByTheFirstCallThatNeedsIt) {
    std::vector<std::string> calls;
    std::unique_ptr<RecordingWindow> window;
    int builds = 0;
    DeferredDisplayWindow deferred([&](bool build) -> CustomerDisplayWindow* {
        if (build && !window) {
            ++builds;
            window = std::make_unique<RecordingWindow>(calls);
        }
        return window.get();
    });

    deferred.closeWindow();
    EXPECT_EQ(builds, 0);
    EXPECT_TRUE(calls.empty());

    deferred.showData("Lumira", "", "", "", "", false, 5000);
    deferred.showWindow();
    deferred.closeWindow();
    deferred.startCloseTimer();
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"data Lumira 5000", "show", "close", "timer"}));
}

} // namespace
