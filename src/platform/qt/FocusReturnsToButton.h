#pragma once
// A button that is disabled while it works (on its own, or with the panel or window around it)
// has the focus back once it is enabled again. Qt moves the focus away from a widget it disables:
// to the next one in the tab order (often the window's Save or OK) or nowhere; the operator's
// next Enter would then press a button they never chose. Set once for the whole application,
// not button by button.
class QApplication;

// From now on, a button (any QAbstractButton) that lost the focus because it was disabled takes
// it back when it is enabled again, unless the operator has meanwhile put the focus elsewhere in
// its window by hand (Tab, the mouse, a shortcut) or the program has moved it there; a box that
// came and went in between does not count. Called once, right after the application is made.
void installFocusReturnsToButton(QApplication& app);
