#include "platform/WindowPlacement.h"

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
