#pragma once
// Enter presses the focused button in every window of the program, as Space does: a keyboard
// user at the counter confirms with Enter. Set once for the whole application, not button by
// button.
class QApplication;

// From now on, Return and the keypad's Enter addressed to a push button or a tool button (the
// settings' panel headers among them) reach it as Space: the button goes down with the key and
// is pressed once, when the key comes up (a held key's repeats press it no further); a disabled
// button is not pressed. The key goes nowhere else, so a dialog's default button is not pressed
// as well. Enter anywhere else (a field's or a check box's own handling, a dialog's default
// button) is left as it is. Called once, right after the application is made.
void installEnterPressesButton(QApplication& app);
