#include "platform/qt/QtMessageBox.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace {

QMessageBox::Icon iconOf(unsigned flags) {
    switch (flags & MB_ICONMASK) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

struct ButtonSet {
    QMessageBox::StandardButton buttons[3];
    int answers[3];
};

ButtonSet buttonsOf(unsigned flags) {
    using B = QMessageBox::StandardButton;
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{B::Ok, B::Cancel, B::NoButton}, {IDOK, IDCANCEL, 0}};
    case MB_ABORTRETRYIGNORE:
        return {{B::Abort, B::Retry, B::Ignore}, {IDABORT, IDRETRY, IDIGNORE}};
    case MB_YESNOCANCEL:
        return {{B::Yes, B::No, B::Cancel}, {IDYES, IDNO, IDCANCEL}};
    case MB_YESNO:
        return {{B::Yes, B::No, B::NoButton}, {IDYES, IDNO, 0}};
    case MB_RETRYCANCEL:
        return {{B::Retry, B::Cancel, B::NoButton}, {IDRETRY, IDCANCEL, 0}};
    default:
        return {{B::Ok, B::NoButton, B::NoButton}, {IDOK, 0, 0}};
    }
}

} // namespace

int QtMessageBox::show(void* owner, const QString& caption, const QString& text, unsigned flags) {
    QMessageBox box(iconOf(flags), caption, text, QMessageBox::NoButton,
                    static_cast<QWidget*>(owner));
    box.setTextFormat(Qt::PlainText);
    if ((flags & (MB_TOPMOST | MB_SYSTEMMODAL)) != 0) {
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    const ButtonSet set = buttonsOf(flags);
    int defaultIndex = (flags & MB_DEFBUTTON3) != 0 ? 2 : (flags & MB_DEFBUTTON2) != 0 ? 1 : 0;
    for (int i = 0; i < 3; ++i) {
        if (set.buttons[i] == QMessageBox::NoButton) {
            continue;
        }
        QAbstractButton* button = box.addButton(set.buttons[i]);
        if (i == defaultIndex) {
            box.setDefaultButton(static_cast<QPushButton*>(button));
        }
    }
    const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
    for (int i = 0; i < 3; ++i) {
        if (set.buttons[i] == pressed && pressed != QMessageBox::NoButton) {
            return set.answers[i];
        }
    }
    // Closed with Escape or the window's close button.
    switch (flags & MB_TYPEMASK) {
    case MB_OK:
        return IDOK;
    case MB_YESNO:
        return IDNO;
    default:
        return IDCANCEL;
    }
}
