#pragma once
// Message boxes and task dialogs on QMessageBox. The text is always plain (texts from terminals
// and peers must never render as rich text), the buttons carry Slovak texts of ours (Qt's own
// translation does not cover them), the default button is the one the flags name, and a box
// flagged topmost or system-modal is application-modal and stays on top. Escape answers Cancel
// where the box has one and OK on a box with only OK; a Yes/No or Abort/Retry/Ignore box has no
// Escape answer and cannot be closed without a button: an
// accidental Escape in the signature box must not count as a refusal and refund the payment.
#include "platform/MessageBox.h"
#include "platform/TaskDialog.h"

class QtMessageBox final : public MessageBoxService {
public:
    int show(void* owner, const QString& caption, const QString& text, unsigned flags) override;
};

// A task dialog: the title as the bold main instruction, the text under it, the program's name
// as the window title.
class QtTaskDialog final : public TaskDialogService {
public:
    int show(void* owner, const QString& title, const QString& text, TaskDialogType type,
             unsigned buttons) override;
};
