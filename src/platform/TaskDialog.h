#pragma once
// Task message dialogs: a title shown as the main instruction, a text under it, a dialog type
// (its icon) and a set of buttons. Buttons, default button and answers use the Windows message
// box values (MB_OK, MB_YESNO, MB_DEFBUTTON2, IDOK, ...), as the message boxes do.
//
// Until the program installs its own, a task dialog goes to the message-box service with the
// title as the caption, so tests that script message boxes see task dialogs too, and a run
// without a display answers them as it answers boxes.
#include <QString>

#include <string>

enum class TaskDialogType { warning, error, information, confirmation };

// The message-box icon flag (MB_ICON...) of a dialog type.
unsigned taskDialogIconFlag(TaskDialogType type);

class TaskDialogService {
public:
    virtual ~TaskDialogService() = default;
    // Shows the dialog with plain text (never rich text), waits for it and returns the answer.
    // `buttons` holds an MB_ button set and optionally MB_DEFBUTTON2/3.
    virtual int show(void* owner, const QString& title, const QString& text, TaskDialogType type,
                     unsigned buttons) = 0;
};

TaskDialogService& taskDialogService();
// Installs `service` (not owned) and returns the previous one; nullptr restores the default.
TaskDialogService* setTaskDialogService(TaskDialogService* service);

// A task dialog with Windows-1250 title and text (the program's 8-bit texts).
int taskMessageDialog(void* owner, const std::string& title, const std::string& text,
                      TaskDialogType type, unsigned buttons);
