/*
 * Records each box before running the hook and before taking an answer, so a hook that throws
 * leaves the box in the record and its answer still queued.
 */
#include "support/ScriptedMessageBox.h"

ScriptedMessageBox::ScriptedMessageBox(int fallback)
    : fallback_(fallback), previous_(setMessageBoxService(this)) {}

ScriptedMessageBox::~ScriptedMessageBox() {
    setMessageBoxService(previous_);
}

int ScriptedMessageBox::show(void* owner, const QString& caption, const QString& text,
                             unsigned flags) {
    shown_.push_back({caption, text, flags, owner});
    if (whileShown) {
        whileShown(shown_.back());
    }
    if (answers_.empty()) {
        return fallback_;
    }
    const int answer = answers_.front();
    answers_.pop_front();
    return answer;
}
