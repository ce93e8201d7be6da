#pragma once
// A combo box of the settings window takes the mouse wheel only while it has the keyboard focus.
// The operator scrolls the long panels with the wheel, and the pointer passes over the boxes on
// the way: without this, one notch would pick another item (a terminal type, a control flag) as
// if the operator had chosen it. The turn goes on to the panel, which scrolls.
#include <QObject>

class QComboBox;

class WheelNeedsFocus final : public QObject {
public:
    // The box takes the focus by Tab or a click only (not by the wheel) and passes a wheel turn
    // on to its parent unless it has the focus. The filter belongs to the box.
    static void applyTo(QComboBox* box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WheelNeedsFocus(QObject* parent) : QObject(parent) {}
};
