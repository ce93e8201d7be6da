#pragma once
// A window as high as the screen, at its right edge: the service windows that show a long text
// (the information window, the terminal report). "As high as the screen" is the window with its
// frame: the title bar the window manager adds must not push the buttons at the bottom off the
// screen.
class QWidget;

// Fixes `window` at `width` pixels (its inside) and as high as the primary screen's available
// area less the window manager's frame, the frame's right edge on the area's right edge. The
// frame is known only once the window manager has framed the window: the window is placed again
// when it is shown and whenever its frame turns out other than the one it was placed with.
void keepScreenHighAtRightEdge(QWidget& window, int width);
