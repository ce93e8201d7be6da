#pragma once
// Where the program's own windows stand on the screen. Every rule is measured in the screen's work
// area, the part the desktop's panels leave free: a panel often holds the tray icon, and a window
// over it would hide the icon and catch the clicks meant for it. A rule places the window with its
// frame, as the window manager draws it: the title bar and the borders count.
#include <QMargins>
#include <QRect>
#include <QSize>

#include <optional>

enum class WindowPlace {
    topRight,        // 5 pixels below the area's top edge and left of its right edge
    centred,         // in the middle of the area
    fullHeightRight, // on the area's right edge, as high as the area
};

// The rectangle of the frame of a window whose inside is `inside` and whose frame adds `frame`
// (no margins before the window manager has framed it), placed in `workArea` by `place`.
// fullHeightRight keeps the inside's width; the other rules keep the whole size.
QRect placeInWorkArea(WindowPlace place, const QRect& workArea, const QSize& inside,
                      const QMargins& frame);

// The rectangle of the frame of a window put back where it stood when its place was saved:
// `savedTopLeft` is where its frame's top-left corner was, in the screen's coordinates, as the
// operator saw it. Nothing when that lies on or beyond the area's top or left edge (no place was
// saved, or it is on a panel): the window then goes where its own rule puts it. Otherwise the
// frame stands there, except that on each axis a frame that would end within 2 pixels of the
// area's far edge, or beyond it, is pulled back to 5 pixels from that edge (never past the
// area's near edge), so the whole frame stays in the area.
std::optional<QRect> placeSavedInWorkArea(const QPoint& savedTopLeft, const QRect& workArea,
                                          const QSize& inside, const QMargins& frame);
