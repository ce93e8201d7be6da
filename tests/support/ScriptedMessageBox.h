#pragma once
// A message-box service for tests: records every box and answers from a queue. Installs itself
// for its lifetime.
#include "platform/MessageBox.h"

#include <deque>
#include <functional>
#include <vector>

struct ShownBox {
    QString caption;
    QString text;
    unsigned flags;
    void* owner = nullptr; // the window the box belongs to
};

class ScriptedMessageBox final : public MessageBoxService {
public:
    // `fallback` answers every box once the queue is empty.
    explicit ScriptedMessageBox(int fallback = IDOK);
    ~ScriptedMessageBox() override;
    ScriptedMessageBox(const ScriptedMessageBox&) = delete;
    ScriptedMessageBox& operator=(const ScriptedMessageBox&) = delete;

    void queue(int answer) { answers_.push_back(answer); }
    int show(void* owner, const QString& caption, const QString& text, unsigned flags) override;

    const std::vector<ShownBox>& shown() const { return shown_; }
    // Runs as each box is shown, before it is answered: what a kill at that box would leave.
    std::function<void(const ShownBox&)> whileShown;

private:
    int fallback_;
    std::deque<int> answers_;
    std::vector<ShownBox> shown_;
    MessageBoxService* previous_;
};
