/*
 * Turns message box flags into a Qt box, and the button clicked in it back into an ID code. Box
 * does both: its constructor derives the icon, buttons, default button and Escape answer from the
 * flags, and answer() gives the result once exec() has returned. Both services build a Box on the
 * stack, set its texts and run it; the task dialog also makes its title bold and widens the text
 * under it.
 */
#include "platform/qt/QtMessageBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

QMessageBox::Icon iconOf(unsigned flags) {
    // The masked icon bits are compared as one value, not tested bit by bit; an unlisted value
    // shows no icon.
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

struct ButtonDef {
    const char* text; // UTF-8
    QMessageBox::ButtonRole role;
    int answer;
};

// The order counts: Box finds the default button by its position in this list.
std::vector<ButtonDef> buttonsOf(unsigned flags) {
    const ButtonDef ok{"OK", QMessageBox::AcceptRole, IDOK};
    const ButtonDef cancel{"Zrušiť", QMessageBox::RejectRole, IDCANCEL};
    const ButtonDef yes{"Áno", QMessageBox::YesRole, IDYES};
    const ButtonDef no{"Nie", QMessageBox::NoRole, IDNO};
    const ButtonDef abort{"Prerušiť", QMessageBox::RejectRole, IDABORT};
    const ButtonDef retry{"Opakovať", QMessageBox::AcceptRole, IDRETRY};
    const ButtonDef ignore{"Ignorovať", QMessageBox::AcceptRole, IDIGNORE};
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {ok, cancel};
    case MB_ABORTRETRYIGNORE:
        return {abort, retry, ignore};
    case MB_YESNOCANCEL:
        return {yes, no, cancel};
    case MB_YESNO:
        return {yes, no};
    case MB_RETRYCANCEL:
        return {retry, cancel};
    case MB_CANCELONLY:
        return {cancel};
    default:
        return {ok};
    }
}

// The answer Escape and the window's close button give; 0 for none.
int escapeAnswerOf(unsigned flags) {
    switch (flags & MB_TYPEMASK) {
    case MB_OK:
        return IDOK;
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
    case MB_CANCELONLY:
        return IDCANCEL;
    default:
        return 0;
    }
}

// QMessageBox picks an Escape button by itself (a "No" button among others); ours answers only
// where the flags allow one.
class Box final : public QMessageBox {
public:
    Box(QWidget* owner, unsigned flags) : QMessageBox(owner), escapeAnswer_(escapeAnswerOf(flags)) {
        setIcon(iconOf(flags));
        setTextFormat(Qt::PlainText);
        setWindowModality(Qt::ApplicationModal);
        if ((flags & (MB_TOPMOST | MB_SYSTEMMODAL)) != 0) {
            setWindowFlag(Qt::WindowStaysOnTopHint);
        }
        // Without an Escape answer the close button could give no result, so the title bar does
        // not offer it.
        if (escapeAnswer_ == 0) {
            setWindowFlag(Qt::WindowCloseButtonHint, false);
        }
        const auto defs = buttonsOf(flags);
        // The default button's position, counted from 0: MB_YESNOCANCEL with MB_DEFBUTTON2 gives
        // 1, "Nie". A position past the last button, such as 2 in a Yes/No box, sets no default
        // here and leaves the choice to QMessageBox.
        const std::size_t defaultIndex = (flags & MB_DEFBUTTON3) != 0   ? 2
                                         : (flags & MB_DEFBUTTON2) != 0 ? 1
                                                                        : 0;
        for (std::size_t i = 0; i < defs.size(); ++i) {
            QPushButton* button = addButton(QString::fromUtf8(defs[i].text), defs[i].role);
            answers_.push_back({button, defs[i].answer});
            if (i == defaultIndex) {
                setDefaultButton(button);
            }
            if (defs[i].answer == escapeAnswer_) {
                setEscapeButton(button);
            }
        }
    }

    // Meant for after exec(). With no button clicked the Escape answer stands, which is 0 for a
    // box that has none, as when its event loop is ended from outside.
    int answer() const {
        for (const auto& [button, answer] : answers_) {
            if (clickedButton() == button) {
                return answer;
            }
        }
        return escapeAnswer_;
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Stopped before the base class sees it: QMessageBox would take a lone RejectRole button,
        // such as "Prerušiť", as its Escape button and answer IDABORT.
        if (escapeAnswer_ == 0 && event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        // The window manager can ask for a close even without a close button. Once a button has
        // been clicked there is an answer, and the close goes through.
        if (escapeAnswer_ == 0 && clickedButton() == nullptr) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }

private:
    int escapeAnswer_;
    std::vector<std::pair<QAbstractButton*, int>> answers_;
};

} // namespace

int QtMessageBox::show(void* owner, const QString& caption, const QString& text, unsigned flags) {
    Box box(static_cast<QWidget*>(owner), flags);
    box.setWindowTitle(caption);
    box.setText(text);
    box.exec();
    return box.answer();
}

int QtTaskDialog::show(void* owner, const QString& title, const QString& text, TaskDialogType type,
                       unsigned buttons) {
    // The icon bits are cleared before the type's own are added; two icon values merged by OR
    // could read as a different icon.
    Box box(static_cast<QWidget*>(owner), (buttons & ~MB_ICONMASK) | taskDialogIconFlag(type));
    box.setWindowTitle(QApplication::applicationName());
    if (title.isEmpty()) {
        box.setText(text);
    } else {
        box.setText(title);
        // The label is found by Qt's internal object name; if that is missing, the title still
        // shows, only not bold.
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            QFont bold = label->font();
            bold.setBold(true);
            label->setFont(bold);
        }
        box.setInformativeText(text);
        // QMessageBox leaves the informative text's format to Qt's guess: plain, always.
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            label->setTextFormat(Qt::PlainText);
            // QMessageBox sizes itself to the title and wraps the text under it at its longest
            // word: a short text would break after a word or two. It gets the width of its
            // lines, up to the width at which QMessageBox wraps long texts itself.
            constexpr int widestUnwrapped = 500;
            // The width is that of the longest line: 180 pixels stay 180, while 900 become 500 and
            // the text wraps.
            label->setMinimumWidth(
                std::min(label->fontMetrics().size(0, text).width(), widestUnwrapped));
        }
    }
    box.exec();
    return box.answer();
}
