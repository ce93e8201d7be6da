#include "platform/qt/EnterPressesButton.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace {

bool isPlainEnter(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The buttons Enter presses: push buttons and tool buttons (the settings' panel headers are
// such). Check boxes and radio buttons are buttons to Qt too, but Enter is no key of theirs.
QAbstractButton* pressable(QObject* watched) {
    if (auto* push = qobject_cast<QPushButton*>(watched)) {
        return push;
    }
    return qobject_cast<QToolButton*>(watched);
}

// Sees every key event before its receiver does; hands a button's Enter to the button as Space,
// so that the button's own Space handling (down on the press, pressed on the release, repeats
// ignored, nothing when disabled) is the one rule for both keys.
class EnterAsSpace final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
            return false;
        }
        QAbstractButton* button = pressable(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (button == nullptr || !isPlainEnter(*key)) {
            return false;
        }
        QKeyEvent space(key->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "),
                        key->isAutoRepeat(), key->count());
        QCoreApplication::sendEvent(button, &space);
        event->accept();
        return true;
    }
};

} // namespace

void installEnterPressesButton(QApplication& app) {
    app.installEventFilter(new EnterAsSpace(&app));
}
