#pragma once
// Doubles of what the tray commands reach outside the hub: the print manager (PrinterAccess), the
// windows and the menu (TrayWindows), and the tray icon. Each records what it was asked; the
// windows also note whether the one-operation guard was held while a window was shown (it must
// never be: the poller has to go on while the operator reads).
#include "hub/OperationGuard.h"
#include "platform/MessageBox.h"
#include "platform/TrayStatus.h"
#include "shell/PrinterAccess.h"
#include "shell/TrayMenu.h"
#include "support/RecordingTray.h"
#include "support/ScriptedMessageBox.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace traytest {

class RecordingPrinter final : public PrinterAccess {
public:
    bool checkPrinter(bool force, bool showError) override {
        calls.push_back(std::string("checkPrinter(") + (force ? "1" : "0") + "," +
                        (showError ? "1" : "0") + ")");
        if (checkAnswers.empty()) {
            return checkAnswer;
        }
        const bool answer = checkAnswers.front();
        checkAnswers.pop_front();
        return answer;
    }
    void printCardReceipts(bool merchant, bool customer) override {
        calls.push_back(std::string("printCardReceipts(") + (merchant ? "1" : "0") + "," +
                        (customer ? "1" : "0") + ")");
        if (printFailure) {
            printFailure();
        }
    }
    void handOverDocument(const std::string& document) override {
        calls.push_back("handOverDocument");
        documents.push_back(document);
        if (handOverFailure) {
            handOverFailure();
        }
    }

    bool checkAnswer = true;
    std::deque<bool> checkAnswers; // answered first, then checkAnswer
    std::function<void()> printFailure;
    std::function<void()> handOverFailure;
    std::vector<std::string> calls;
    std::vector<std::string> documents;
};

class RecordingWindows final : public TrayWindows {
public:
    void setItemEnabled(TrayCommandItem item, bool enabled) override {
        items.push_back((enabled ? "+" : "-") + std::string(commandItemName(item)));
    }
    void showTerminalReport(const std::string& caption, const std::string& text) override {
        shown("report", caption, text);
    }
    void showCancelation(int mode) override {
        shown("cancelation", std::to_string(mode), "");
        if (onCancelation) {
            onCancelation(mode);
        }
    }
    void showInformation(const std::string& caption, const std::string& report) override {
        shown("information", caption, report);
    }
    void armPoller() override { ++pollerArmed; }

    struct Shown {
        std::string window;
        std::string caption; // the mode for the storno/refund window
        std::string text;
    };
    std::vector<Shown> windows;
    std::vector<std::string> items;
    int pollerArmed = 0;
    bool guardHeldWhileShown = false;
    const OperationLock* lock = nullptr; // the hub's, whose holding is recorded
    std::function<void(int)> onCancelation;

private:
    void shown(const char* window, const std::string& caption, const std::string& text) {
        windows.push_back({window, caption, text});
        guardHeldWhileShown = guardHeldWhileShown || (lock != nullptr && lock->busy());
    }
};

// A message-box service that records every box with whether the guard was held while it was
// open, and answers from a queue (then `fallback`). Installs itself for its lifetime.
class RecordingBoxes final : public MessageBoxService {
public:
    explicit RecordingBoxes(int fallback = IDOK)
        : fallback_(fallback), previous_(setMessageBoxService(this)) {}
    ~RecordingBoxes() override { setMessageBoxService(previous_); }
    RecordingBoxes(const RecordingBoxes&) = delete;
    RecordingBoxes& operator=(const RecordingBoxes&) = delete;

    void queue(int answer) { answers_.push_back(answer); }
    int show(void*, const QString& caption, const QString& text, unsigned flags) override {
        shown_.push_back({caption, text, flags});
        guardHeld.push_back(lock != nullptr && lock->busy());
        if (answers_.empty()) {
            return fallback_;
        }
        const int answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    const std::vector<ShownBox>& shown() const { return shown_; }

    std::vector<bool> guardHeld;         // per box
    const OperationLock* lock = nullptr; // the hub's, whose holding is recorded

private:
    int fallback_;
    std::deque<int> answers_;
    std::vector<ShownBox> shown_;
    MessageBoxService* previous_;
};

} // namespace traytest
