#include "platform/MessageBox.h"

#include <cstdio>

namespace {

class ConsoleMessageBox final : public MessageBoxService {
public:
    int show(void*, const QString& caption, const QString& text, unsigned flags) override {
        std::fprintf(stderr, "[%s] %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
        // Nobody can see this box: answer with the button that ends the question (No, Cancel)
        // so that a run without a display never loops on a retry nobody can refuse.
        switch (flags & MB_TYPEMASK) {
        case MB_OKCANCEL:
        case MB_YESNOCANCEL:
        case MB_RETRYCANCEL:
        case MB_CANCELONLY:
            return IDCANCEL;
        case MB_YESNO:
            return IDNO;
        case MB_ABORTRETRYIGNORE:
            return IDABORT;
        default:
            return IDOK;
        }
    }
};

ConsoleMessageBox consoleBox;
MessageBoxService* current = &consoleBox;

} // namespace

MessageBoxService& messageBoxService() {
    return *current;
}

MessageBoxService* setMessageBoxService(MessageBoxService* service) {
    MessageBoxService* previous = current == &consoleBox ? nullptr : current;
    current = service != nullptr ? service : &consoleBox;
    return previous;
}
