#pragma once
// A window a command waits on: the command shows it and goes on once the operator has closed it.
// The window is not modal. An application-modal window (QDialog::exec) blocks every other window
// of the program, the tray icon among them: a right click on the icon would open no menu while a
// report or the settings wait. Here the wait runs the event loop with nothing blocked, so the tray
// menu opens beside the window, and which of its commands may run meanwhile is left to the menu's
// rules (items disabled while their command runs) and to the one-operation guard.
class QWidget;

// Shows `window` in front and returns once it is hidden (closed, a dialog's accept or reject) or
// destroyed. Called for a window that already waits, it brings that window to the front and
// returns at once: a command never shows it a second time. When the program quits during the
// wait, the window is closed before the call returns, as it goes with the other windows.
void showAndWait(QWidget& window);

// `window` is shown by showAndWait and not closed yet.
bool waitsUntilClosed(const QWidget& window);
