#include "platform/qt/EnterPressesButton.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace {

bool isPlainEnter(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Sees every key event before its receiver does; hands a push button's Enter to the button as
// Space, so that the button's own Space handling (down on the press, pressed on the release,
// repeats ignored, nothing when disabled) is the one rule for both keys.
class EnterAsSpace final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
            return false;
        }
        auto* button = qobject_cast<QPushButton*>(watched);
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
