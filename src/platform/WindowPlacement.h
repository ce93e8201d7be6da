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
// operator saw it. Nothing when its top or left is 0 or less (no place was saved) or lies above
// the area's top edge or left of its left edge (on a panel): the window then goes where its own
// rule puts it. Otherwise a frame wholly in the area stands where it was, also one resting on an
// edge of the area, except at the right edge: a frame that would end within 2 pixels of the
// area's right edge, or beyond it, is pulled back to 5 pixels from it. A frame that would pass
// the area's bottom is pulled up to 5 pixels above it. Neither pull goes past the area's top or
// left edge.
std::optional<QRect> placeSavedInWorkArea(const QPoint& savedTopLeft, const QRect& workArea,
                                          const QSize& inside, const QMargins& frame);
