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

// A window put back at its saved place: the QR payment dialog's inside (297 × 428) at the place
// its frame had. Before the window manager has framed it the inside is all there is.
TEST(WindowPlacement, ASavedPlaceInTheWorkAreaComesBackAndOnlyTheRightEdgePullsIn) {
    const QSize inside(297, 428); // framed: 299 × 449
    // 1280 × 800 with a 24-pixel panel at the top, as on the counter's screen, or at the bottom.
    const QRect underTopPanel(0, 24, 1280, 776);
    const QRect aboveBottomPanel(0, 0, 1280, 776);
    const QRect besideLeftPanel48(48, 0, 976, 768);
    struct Case {
        const char* what;
        QRect area;
        QMargins frame;
        QPoint saved;
        std::optional<QRect> expected; // the frame's rectangle
    } cases[] = {
        // Wholly inside: where it was. The default place (5 pixels from the area's top right)
        // written back stays as it is.
        {"default place", underTopPanel, framed, {976, 29}, QRect(976, 29, 299, 449)},
        {"inside", underTopPanel, framed, {300, 174}, QRect(300, 174, 299, 449)},
        {"inside, bottom panel", aboveBottomPanel, framed, {300, 150}, QRect(300, 150, 299, 449)},
        // Resting on the top panel's edge of the area, or just below it.
        {"flush with the top panel", underTopPanel, framed, {300, 24}, QRect(300, 24, 299, 449)},
        {"just below the top panel", underTopPanel, framed, {300, 25}, QRect(300, 25, 299, 449)},
        // Resting on the bottom edge: 800 - 449 = 351 under the top panel; 776 - 449 = 327 on
        // the bottom panel. One pixel further passes the bottom and is pulled up to 5 pixels
        // above it: 800 - 449 - 5 = 346; 776 - 449 - 5 = 322.
        {"flush with the bottom", underTopPanel, framed, {300, 351}, QRect(300, 351, 299, 449)},
        {"2 above the bottom", underTopPanel, framed, {300, 349}, QRect(300, 349, 299, 449)},
        {"1 past the bottom", underTopPanel, framed, {300, 352}, QRect(300, 346, 299, 449)},
        {"flush with the bottom panel",
         aboveBottomPanel,
         framed,
         {300, 327},
         QRect(300, 327, 299, 449)},
        {"1 over the bottom panel",
         aboveBottomPanel,
         framed,
         {300, 328},
         QRect(300, 322, 299, 449)},
        {"far past the bottom", underTopPanel, framed, {300, 600}, QRect(300, 346, 299, 449)},
        // Unframed, the inside is what must fit: 800 - 428 = 372 rests on the bottom.
        {"flush with the bottom, unframed",
         underTopPanel,
         unframed,
         {300, 372},
         QRect(300, 372, 297, 428)},
        {"past the bottom, unframed",
         underTopPanel,
         unframed,
         {300, 600},
         QRect(300, 367, 297, 428)},
        // The right edge: 1280 - 299 = 981 would rest on it. A frame ending 3 pixels before it
        // stays; 2 pixels, flush or beyond is set 5 pixels from it: 1280 - 299 - 5 = 976.
        {"ending 3 left of the right edge",
         underTopPanel,
         framed,
         {978, 29},
         QRect(978, 29, 299, 449)},
        {"ending 2 left of the right edge",
         underTopPanel,
         framed,
         {979, 29},
         QRect(976, 29, 299, 449)},
        {"flush with the right edge", underTopPanel, framed, {981, 29}, QRect(976, 29, 299, 449)},
        {"past the right and the bottom",
         underTopPanel,
         framed,
         {2000, 2000},
         QRect(976, 346, 299, 449)},
        // Unframed on the whole screen: 1024 - 297 - 2 = 725 is the first left that ends too close.
        {"whole screen, right edge", wholeScreen, unframed, {724, 100}, QRect(724, 100, 297, 428)},
        {"whole screen, at the right",
         wholeScreen,
         unframed,
         {725, 100},
         QRect(722, 100, 297, 428)},
        // An area lower than the frame: the top edge stays reachable.
        {"area lower than the frame",
         QRect(0, 24, 1280, 400),
         framed,
         {100, 100},
         QRect(100, 24, 299, 449)},
        // Above or left of the area (on a panel): no place; the window's own rule places it.
        {"over the top panel", underTopPanel, framed, {976, 9}, std::nullopt},
        {"on the left panel", besideLeftPanel48, unframed, {40, 100}, std::nullopt},
        {"flush with the left panel",
         besideLeftPanel48,
         unframed,
         {48, 100},
         QRect(48, 100, 297, 428)},
        {"beyond the left panel's area",
         besideLeftPanel48,
         unframed,
         {1000, 100},
         QRect(722, 100, 297, 428)},
        {"at the right panel", besideRightPanel, unframed, {701, 100}, QRect(698, 100, 297, 428)},
        // A top or left of 0 or less means that no place was saved, also where 0 would rest on
        // the area's edge.
        {"top 0", wholeScreen, unframed, {200, 0}, std::nullopt},
        {"left 0", wholeScreen, unframed, {0, 100}, std::nullopt},
        {"none saved", wholeScreen, unframed, {-1, -1}, std::nullopt},
        {"top negative", aboveBottomPanel, framed, {300, -20}, std::nullopt},
        {"left negative", aboveBottomPanel, framed, {-300, 20}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(placeSavedInWorkArea(c.saved, c.area, inside, c.frame), c.expected) << c.what;
    }
}

} // namespace
