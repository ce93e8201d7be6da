#pragma once
// A value control of the settings window (a combo box, a number box, a date box, a slider) takes
// the mouse wheel only while it has the keyboard focus. The operator scrolls the long panels with
// the wheel, and the pointer passes over the controls on the way: without this, a notch would
// pick another item (a terminal type, a control flag) or turn a number (the VS start, the
// display's position) as if the operator had chosen it, and the next Save would write it. The
// turn goes on to the panel, which scrolls.
#include <QObject>

class QWidget;

class WheelNeedsFocus final : public QObject {
public:
    // Every control under root whose value the wheel turns, found by its kind, so that a control
    // added to the window later is covered as well. Scroll bars are left alone: they are how the
    // panel scrolls.
    static void applyToValueControls(QWidget* root);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WheelNeedsFocus(QObject* parent) : QObject(parent) {}
    // The control takes the focus by Tab or a click only (not by the wheel) and passes a wheel
    // turn on to its parent unless it has the focus. The filter belongs to the control.
    static void applyTo(QWidget* control);
};
