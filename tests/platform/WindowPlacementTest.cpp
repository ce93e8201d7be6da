#include "platform/WindowPlacement.h"

#include <gtest/gtest.h>

namespace {

// A 1024 × 768 screen, whole or with a 24-pixel panel at the top, at the right or at the left; a
// window manager's frame of a 1-pixel border and a 20-pixel title bar.
const QRect wholeScreen(0, 0, 1024, 768);
const QRect belowTopPanel(0, 24, 1024, 744);
const QRect besideRightPanel(0, 0, 1000, 768);
const QRect besideLeftPanel(24, 0, 1000, 768);
const QMargins unframed;
const QMargins framed(1, 20, 1, 1); // left, top, right, bottom

TEST(WindowPlacement, TheFrameStandsWhereTheRuleSaysWithinTheWorkArea) {
    const QSize inside(300, 400); // framed: 302 × 421
    struct Case {
        const char* what;
        WindowPlace place;
        QRect area;
        QMargins frame;
        QRect expected; // the frame's rectangle
    } cases[] = {
        // Top right: the frame's top 5 below the area's top, its right edge 5 left of the area's.
        {"top right, whole screen",
         WindowPlace::topRight,
         wholeScreen,
         unframed,
         {719, 5, 300, 400}},
        {"top right, framed", WindowPlace::topRight, wholeScreen, framed, {717, 5, 302, 421}},
        {"top right, top panel", WindowPlace::topRight, belowTopPanel, framed, {717, 29, 302, 421}},
        {"top right, right panel",
         WindowPlace::topRight,
         besideRightPanel,
         framed,
         {693, 5, 302, 421}},
        {"top right, left panel",
         WindowPlace::topRight,
         besideLeftPanel,
         framed,
         {717, 5, 302, 421}},
        // Centred: (1024 - 302) / 2 = 361; (744 - 421) / 2 = 161 (rounded down), below the panel.
        {"centred, whole screen",
         WindowPlace::centred,
         wholeScreen,
         unframed,
         {362, 184, 300, 400}},
        {"centred, top panel", WindowPlace::centred, belowTopPanel, framed, {361, 185, 302, 421}},
        {"centred, left panel",
         WindowPlace::centred,
         besideLeftPanel,
         framed,
         {373, 173, 302, 421}},
        // Full height at the right: the inside's width, the area's height, frame included.
        {"full height, top panel",
         WindowPlace::fullHeightRight,
         belowTopPanel,
         framed,
         {722, 24, 302, 744}},
        {"full height, right panel",
         WindowPlace::fullHeightRight,
         besideRightPanel,
         unframed,
         {700, 0, 300, 768}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(placeInWorkArea(c.place, c.area, inside, c.frame), c.expected) << c.what;
    }
}

} // namespace
