#include "platform/WindowPlacement.h"

#include <algorithm>

namespace {

// Where a frame `length` long starts on one axis of an area from `areaStart`, `areaLength` long,
// when its place was saved at `saved`: kept while its end stays `leastGap` pixels or more before
// the area's end; else 5 pixels before that end, but not before the area's start.
int keptOnAxis(int saved, int areaStart, int areaLength, int length, int leastGap) {
    if (saved - areaStart <= areaLength - length - leastGap) {
        return saved;
    }
    return areaStart + std::max(0, areaLength - length - 5);
}

// A frame that ends within 2 pixels of the area's right edge is pulled in. One resting on the
// bottom edge stays: openbox and other window managers snap a window dragged against a bottom
// panel flush with it, and that place must come back as it was.
constexpr int leastGapAtTheRight = 3;
constexpr int leastGapAtTheBottom = 0;

} // namespace

QRect placeInWorkArea(WindowPlace place, const QRect& workArea, const QSize& inside,
                      const QMargins& frame) {
    const QSize outside = inside.grownBy(frame);
    // QRect's right() is its last pixel: the area ends before right() + 1.
    const int areaEnd = workArea.right() + 1;
    switch (place) {
    case WindowPlace::topRight:
        return {areaEnd - outside.width() - 5, workArea.top() + 5, outside.width(),
                outside.height()};
    case WindowPlace::centred:
        return {workArea.left() + (workArea.width() - outside.width()) / 2,
                workArea.top() + (workArea.height() - outside.height()) / 2, outside.width(),
                outside.height()};
    case WindowPlace::fullHeightRight:
        return {areaEnd - outside.width(), workArea.top(), outside.width(), workArea.height()};
    }
    return {};
}

std::optional<QRect> placeSavedInWorkArea(const QPoint& savedTopLeft, const QRect& workArea,
                                          const QSize& inside, const QMargins& frame) {
    // 0 or less is how the settings say that no place was saved.
    if (savedTopLeft.x() <= 0 || savedTopLeft.y() <= 0) {
        return std::nullopt;
    }
    // On a panel at the top or the left: no place to come back to. A frame resting on the
    // area's top or left edge (a window dragged against the panel) is in the area.
    if (savedTopLeft.x() < workArea.left() || savedTopLeft.y() < workArea.top()) {
        return std::nullopt;
    }
    const QSize outside = inside.grownBy(frame);
    return QRect(keptOnAxis(savedTopLeft.x(), workArea.left(), workArea.width(), outside.width(),
                            leastGapAtTheRight),
                 keptOnAxis(savedTopLeft.y(), workArea.top(), workArea.height(), outside.height(),
                            leastGapAtTheBottom),
                 outside.width(), outside.height());
}
