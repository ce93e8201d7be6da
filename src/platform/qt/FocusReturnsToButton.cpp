#include "platform/qt/FocusReturnsToButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QPointer>

namespace {

// Sees every event before its receiver does. The order Qt keeps when it disables a focused
// widget: the widget is marked disabled, the focus leaves it (FocusOut, then FocusIn on the next
// widget), and the widget's EnabledChange comes last. So a FocusOut of a disabled button names
// the button, and focus moves after its EnabledChange are no longer Qt's own.
class FocusBack final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::FocusOut:
            if (auto* button = qobject_cast<QAbstractButton*>(watched);
                button != nullptr && !button->isEnabled()) {
                button_ = button;
                settled_ = false;
            }
            break;
        case QEvent::EnabledChange:
            if (watched == button_) {
                if (!button_->isEnabled()) {
                    settled_ = true;
                } else {
                    giveBack();
                }
            }
            break;
        case QEvent::FocusIn:
            if (settled_ && button_ != nullptr && movedOnPurpose(watched, event)) {
                button_ = nullptr;
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    // A focus put into the button's window by the operator or by the program; a window that is
    // activated again (after a box) only gives back the focus it had.
    bool movedOnPurpose(QObject* watched, QEvent* event) const {
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || widget->window() != button_->window()) {
            return false;
        }
        switch (static_cast<QFocusEvent*>(event)->reason()) {
        case Qt::MouseFocusReason:
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
        case Qt::OtherFocusReason:
            return true;
        default:
            return false;
        }
    }

    void giveBack() {
        QAbstractButton* button = button_;
        button_ = nullptr;
        if (button->isVisible() && (button->focusPolicy() & Qt::TabFocus) != 0) {
            button->setFocus(Qt::OtherFocusReason);
        }
    }

    QPointer<QAbstractButton> button_;
    bool settled_ = false;
};

} // namespace

void installFocusReturnsToButton(QApplication& app) {
    app.installEventFilter(new FocusBack(&app));
}
