#include "settings/windows/WheelNeedsFocus.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QWidget>

namespace {

bool turnsWithTheWheel(const QWidget* widget) {
    return qobject_cast<const QComboBox*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
           (qobject_cast<const QAbstractSlider*>(widget) != nullptr &&
            qobject_cast<const QScrollBar*>(widget) == nullptr);
}

} // namespace

void WheelNeedsFocus::applyToValueControls(QWidget* root) {
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (turnsWithTheWheel(widget)) {
            applyTo(widget);
        }
    }
}

void WheelNeedsFocus::applyTo(QWidget* control) {
    // A number box takes the focus by the wheel too, and the wheel gives it before any filter
    // sees the turn.
    control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(new WheelNeedsFocus(control));
}

bool WheelNeedsFocus::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        const auto* control = qobject_cast<QWidget*>(watched);
        if (control != nullptr && !control->hasFocus()) {
            // Ignored, the turn goes on to the parent widgets: the panel scrolls.
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
