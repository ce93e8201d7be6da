#include "platform/WindowPlacement.h"

#include <algorithm>

namespace {

// Where a frame `length` long starts on one axis of an area from `areaStart`, `areaLength` long,
// when its place was saved at `saved`: kept, unless its end comes within 2 pixels of the area's
// end or beyond; then 5 pixels before that end, but not before the area's start.
int keptOnAxis(int saved, int areaStart, int areaLength, int length) {
    const int offset = saved - areaStart;
    if (offset < areaLength - length - 2) {
        return saved;
    }
    return areaStart + std::max(0, areaLength - length - 5);
}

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
    if (savedTopLeft.x() <= workArea.left() || savedTopLeft.y() <= workArea.top()) {
        return std::nullopt;
    }
    const QSize outside = inside.grownBy(frame);
    return QRect(keptOnAxis(savedTopLeft.x(), workArea.left(), workArea.width(), outside.width()),
                 keptOnAxis(savedTopLeft.y(), workArea.top(), workArea.height(), outside.height()),
                 outside.width(), outside.height());
}
