#include "settings/windows/WheelNeedsFocus.h"

#include <QComboBox>
#include <QEvent>

void WheelNeedsFocus::applyTo(QComboBox* box) {
    box->setFocusPolicy(Qt::StrongFocus);
    box->installEventFilter(new WheelNeedsFocus(box));
}

bool WheelNeedsFocus::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        const auto* box = qobject_cast<QComboBox*>(watched);
        if (box != nullptr && !box->hasFocus()) {
            // Ignored, the turn goes on to the parent widgets: the panel scrolls.
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
