/*
 * Shows task dialogs through a replaceable service, which by default passes them on to the message
 * box service with an icon flag added for the dialog type.
 */
#include "platform/TaskDialog.h"

#include "platform/MessageBox.h"
#include "shared/CodePage.h"

namespace {

class BoxTaskDialog final : public TaskDialogService {
public:
    int show(void* owner, const QString& title, const QString& text, TaskDialogType type,
             unsigned buttons) override {
        // The icon is merged into the button bits, so `buttons` should carry no icon flag of its
        // own.
        return messageBoxService().show(owner, title, text, buttons | taskDialogIconFlag(type));
    }
};

BoxTaskDialog boxTaskDialog;
// Never null: setTaskDialogService puts the built-in service back when given null. A replacement
// is not owned and must outlive its use here.
TaskDialogService* current = &boxTaskDialog;

} // namespace

unsigned taskDialogIconFlag(TaskDialogType type) {
    switch (type) {
    case TaskDialogType::warning:
        return MB_ICONWARNING;
    case TaskDialogType::error:
        return MB_ICONERROR;
    case TaskDialogType::information:
        return MB_ICONINFORMATION;
    case TaskDialogType::confirmation:
        return MB_ICONQUESTION;
    }
    // Reached only by a value outside the enum; the box then gets no icon flag.
    return 0;
}

TaskDialogService& taskDialogService() {
    return *current;
}

TaskDialogService* setTaskDialogService(TaskDialogService* service) {
    // The built-in service is reported as null, so handing the result back later restores whatever
    // was set before.
    TaskDialogService* previous = current == &boxTaskDialog ? nullptr : current;
    current = service != nullptr ? service : &boxTaskDialog;
    return previous;
}

int taskMessageDialog(void* owner, const std::string& title, const std::string& text,
                      TaskDialogType type, unsigned buttons) {
    return taskDialogService().show(owner, codepage::ansiToQString(title),
                                    codepage::ansiToQString(text), type, buttons);
}
