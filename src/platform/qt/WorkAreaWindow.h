#pragma once
// The program's windows placed in the primary screen's work area by the rules of
// platform/WindowPlacement.h, with the frame the window manager gives them. The frame is known
// only once the window manager has framed the window: until then a window is placed as if it had
// none, and placed again when its frame turns out other than the one it was placed with.
#include "platform/WindowPlacement.h"

#include <optional>

class QWidget;

// The primary screen's work area; nothing without a screen.
std::optional<QRect> primaryWorkArea();

// Fixes `window` at `width` pixels (its inside) and as high as the work area less the frame, the
// frame's right edge on the area's right edge; placed again at every showing. For the service
// windows that show a long text (the information window, the terminal report): no title bar may
// push the buttons at their bottom off the screen.
void keepScreenHighAtRightEdge(QWidget& window, int width);

// Places `window` by `place` now. Once the window manager has framed it, it is placed again for
// its frame, unless the operator moved it meanwhile: a window placed once stays where it is put
// afterwards, as every window that is not fixed does.
void placeWindowInWorkArea(QWidget& window, WindowPlace place);

// Puts `window`, placed by placeWindowInWorkArea, back where its frame stood when its place was
// saved (`savedTopLeft`, the screen's coordinates), kept in the work area by
// placeSavedInWorkArea; placed by its own rule again when the saved place is none. Placed again
// for its frame once the window manager has framed it, as the first place is.
void restoreWindowPlace(QWidget& window, const QPoint& savedTopLeft);

// Where the frame of `window`, placed by placeWindowInWorkArea, stands as the operator sees it:
// once the window manager has shown the window, the place it shows the frame at, followed as it
// is moved; before that, where it was last put. No showing, framing or close shifts it, so a
// window put back at this place comes back where it was. Nothing for a window that is not placed.
std::optional<QPoint> placedFrame(const QWidget& window);
