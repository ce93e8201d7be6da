// Where the QR dialog stands in the real program under openbox, with the tray host as a panel:
// its frame in the work area the panel leaves free, and back where it was after a close, a
// restart or a Save of the settings.
#include "QrDialogFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace {

class QrDialogPlace : public QrDialogFixture {
protected:
    // The frame's top-left stands within 1 pixel of `where`'s.
    static void expectFrameAt(const std::optional<ScreenRect>& frame, const ScreenRect& where) {
        ASSERT_TRUE(frame.has_value()) << "no frame";
        EXPECT_LE(std::labs(frame->x - where.x), 1)
            << "left " << frame->x << ", put at " << where.x;
        EXPECT_LE(std::labs(frame->y - where.y), 1) << "top " << frame->y << ", put at " << where.y;
    }
    static std::string placeLines(const ScreenRect& where) {
        return "winTop=" + std::to_string(where.y) + "\r\nwinLeft=" + std::to_string(where.x) +
               "\r\n";
    }
    // A Save of the settings with nothing edited writes `where` as the dialog's place.
    void expectSaveWrites(const ScreenRect& where) {
        saveSettingsUnedited();
        ASSERT_FALSE(HasFatalFailure());
        const std::string saved = readFileBytes(programDir / "config_pay.ini");
        EXPECT_NE(saved.find("winTop=" + std::to_string(where.y) + "\r\n"), std::string::npos)
            << saved;
        EXPECT_NE(saved.find("winLeft=" + std::to_string(where.x) + "\r\n"), std::string::npos)
            << saved;
    }
};

// With a panel at the top of the screen that holds the tray icon, the dialog opens in the work
// area the panel leaves free, its frame clear of the icon: the operator still reaches the tray
// menu while the dialog is open (over the icon, the click would land on the dialog).
TEST_F(QrDialogPlace, TheDialogLeavesTheTrayPanelFree) {
    startUnderTheTrayPanel(1024, 768);
    ASSERT_FALSE(HasFatalFailure());
    const std::optional<ScreenRect> area = workArea(screen());
    ASSERT_TRUE(area.has_value());
    ASSERT_GE(area->y, 24) << "the panel's strip is no part of the work area";
    const std::optional<ScreenRect> framed = openFramedDialog();
    ASSERT_TRUE(framed.has_value()) << "no frame";
    // At the area's top right, the frame 5 pixels from its edges.
    EXPECT_EQ(framed->y, area->y + 5);
    EXPECT_EQ(framed->x + framed->width, area->x + area->width - 5);
    expectTheTrayPanelFree(*framed);
    EXPECT_TRUE(lumira.running());
}

// The place the dialog was closed at is written by a Save of the settings with nothing edited,
// and after a restart the dialog opens there again: the frame's place, on a 1280 × 800 screen
// with the tray panel at the top. (Put back at its inside, each cycle took the dialog up by its
// title bar, over the panel.)
TEST_F(QrDialogPlace, SavedAndRestartedTheDialogOpensWhereItWas) {
    startUnderTheTrayPanel(1280, 800);
    ASSERT_FALSE(HasFatalFailure());
    const std::optional<ScreenRect> first = openFramedDialog();
    ASSERT_TRUE(first.has_value()) << "no frame";
    closeDialog();
    ASSERT_FALSE(HasFatalFailure());
    expectSaveWrites(*first);
    ASSERT_FALSE(HasFatalFailure());

    for (int cycle = 1; cycle <= 2; ++cycle) {
        restart();
        ASSERT_FALSE(HasFatalFailure());
        const std::optional<ScreenRect> again = openFramedDialog();
        ASSERT_TRUE(again.has_value()) << "no frame";
        EXPECT_EQ(again->x, first->x) << "cycle " << cycle;
        EXPECT_EQ(again->y, first->y) << "cycle " << cycle;
        expectTheTrayPanelFree(*again);
        closeDialog();
        ASSERT_FALSE(HasFatalFailure());
        if (cycle == 1) {
            saveSettingsUnedited();
            ASSERT_FALSE(HasFatalFailure());
        }
    }
    EXPECT_TRUE(lumira.running());
}

// Saved places over the panel, past the work area's bottom and past its right edge: the whole
// frame opens in the work area, clear of the tray icon.
TEST_F(QrDialogPlace, ASavedPlaceOffTheWorkAreaKeepsTheFrameInIt) {
    startUnderTheTrayPanel(1280, 800);
    ASSERT_FALSE(HasFatalFailure());
    const std::optional<ScreenRect> area = workArea(screen());
    ASSERT_TRUE(area.has_value());
    ASSERT_GE(area->y, 24) << "the panel's strip is no part of the work area";
    const long areaRight = area->x + area->width;
    const long areaBottom = area->y + area->height;
    // Where the frame stands: a place on the panel is none, and the dialog opens at its default
    // place, 5 pixels from the area's top right; a frame that would pass the area's bottom or
    // right edge ends 5 pixels before it.
    struct Case {
        const char* what;
        int top, left;
        bool atTopRight, atBottom, atRight;
    } cases[] = {
        {"over the panel", 9, 976, true, false, false},
        {"past the bottom", 600, 976, false, true, false},
        {"past the bottom and the right", 700, 1200, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart(config("winTop=" + std::to_string(c.top) + "\r\nwinLeft=" + std::to_string(c.left) +
                       "\r\n"));
        ASSERT_FALSE(HasFatalFailure());
        const std::optional<ScreenRect> framed = openFramedDialog();
        ASSERT_TRUE(framed.has_value()) << "no frame";
        if (c.atTopRight) {
            EXPECT_EQ(framed->y, area->y + 5);
            EXPECT_EQ(framed->x + framed->width, areaRight - 5);
        }
        if (c.atBottom) {
            EXPECT_EQ(framed->y + framed->height, areaBottom - 5);
        }
        if (c.atRight) {
            EXPECT_EQ(framed->x + framed->width, areaRight - 5);
        } else if (!c.atTopRight) {
            EXPECT_EQ(framed->x, c.left);
        }
        expectTheTrayPanelFree(*framed);
        closeDialog();
        ASSERT_FALSE(HasFatalFailure());
    }
    EXPECT_TRUE(lumira.running());
}

// The operator drags the dialog by its title bar up against the top panel, as far as openbox
// lets it go: it holds the frame on the work area's top edge. Closed and opened again, and after
// a Save and a restart, the dialog stands there. (A place on the area's top edge was taken for
// one on the panel, and the dialog came back at its default place.)
TEST_F(QrDialogPlace, DraggedAgainstThePanelItComesBackThere) {
    startUnderTheTrayPanel(1280, 800);
    ASSERT_FALSE(HasFatalFailure());
    const std::optional<ScreenRect> area = workArea(screen());
    ASSERT_TRUE(area.has_value());
    const std::optional<ScreenRect> first = openFramedDialog();
    ASSERT_TRUE(first.has_value()) << "no frame";
    // From the default place, 5 pixels below the panel, 15 pixels up: past the area's edge by
    // less than openbox's resistance at the panel (the tray host's strip above the dialog).
    const long grabX = first->x + first->width / 2;
    const long grabY = first->y + 8;
    xdotool({"mousemove", std::to_string(grabX), std::to_string(grabY), "mousedown", "1"});
    for (int step = 1; step <= 5; ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        xdotool({"mousemove", std::to_string(grabX), std::to_string(grabY - 3 * step)});
    }
    xdotool({"mouseup", "1"});
    const std::optional<ScreenRect> dragged = settledFrame(dialogWindow);
    ASSERT_TRUE(dragged.has_value()) << "no frame";
    ASSERT_EQ(dragged->y, area->y) << "openbox did not hold the frame on the panel's edge";
    ASSERT_EQ(dragged->x, first->x);
    closeDialog();
    ASSERT_FALSE(HasFatalFailure());

    expectFrameAt(openFramedDialog(), *dragged);
    closeDialog();
    ASSERT_FALSE(HasFatalFailure());
    expectSaveWrites(*dragged);
    ASSERT_FALSE(HasFatalFailure());
    restart();
    ASSERT_FALSE(HasFatalFailure());
    expectFrameAt(openFramedDialog(), *dragged);
    EXPECT_TRUE(lumira.running());
}

// The dialog's place over restarts, with the tray host as a panel at the screen's top or bottom
// edge: the default place (none saved), a place the operator chose, and a frame resting on the
// panel's edge of the work area, as openbox leaves a window dragged against the panel.
enum class Place { byDefault, chosen, onThePanelsEdge };

struct Comeback {
    const char* name;
    TrayHost panel;
    Place place;
    int restarts;
};

class QrDialogComesBack : public QrDialogPlace, public ::testing::WithParamInterface<Comeback> {};

// After every start the dialog's first and second opening stand where it was put: the window
// manager's frame, added after the program has put it there, moves no opening. (Now and then the
// second opening came back by the title bar higher or lower, 1 pixel aside: the place had been
// read before the window manager had framed the window.) A Save of the settings then writes the
// place the dialog stands at, and the next start opens it there.
TEST_P(QrDialogComesBack, FirstAndSecondOpeningAfterEveryRestart) {
    const Comeback& c = GetParam();
    startUnderTheTrayPanel(1280, 800, c.panel);
    ASSERT_FALSE(HasFatalFailure());
    const std::optional<ScreenRect> area = workArea(screen());
    ASSERT_TRUE(area.has_value());
    ASSERT_GE(c.panel == TrayHost::topPanel ? area->y : screenHeight - area->y - area->height, 24)
        << "the panel's strip is no part of the work area";
    const long areaRight = area->x + area->width;
    const long areaBottom = area->y + area->height;

    // None saved: the default place, 5 pixels from the area's top right; the frame's size.
    const std::optional<ScreenRect> first = openFramedDialog();
    ASSERT_TRUE(first.has_value()) << "no frame";
    const ScreenRect byDefault{areaRight - 5 - first->width, area->y + 5, 0, 0};
    expectFrameAt(first, byDefault);
    closeDialog();
    ASSERT_FALSE(HasFatalFailure());

    ScreenRect put = byDefault;
    if (c.place == Place::chosen) {
        put = {300, area->y + 150, 0, 0};
    } else if (c.place == Place::onThePanelsEdge) {
        put = {300, c.panel == TrayHost::topPanel ? area->y : areaBottom - first->height, 0, 0};
    }
    const std::string configPay = config(c.place == Place::byDefault ? "" : placeLines(put));
    for (int start = 1; start <= c.restarts; ++start) {
        restart(configPay);
        ASSERT_FALSE(HasFatalFailure());
        for (int opening = 1; opening <= 2; ++opening) {
            SCOPED_TRACE("start " + std::to_string(start) + ", opening " + std::to_string(opening));
            expectFrameAt(openFramedDialog(), put);
            closeDialog();
            ASSERT_FALSE(HasFatalFailure());
        }
    }

    expectSaveWrites(put);
    ASSERT_FALSE(HasFatalFailure());
    restart();
    ASSERT_FALSE(HasFatalFailure());
    SCOPED_TRACE("after the Save");
    expectFrameAt(openFramedDialog(), put);
    EXPECT_TRUE(lumira.running());
}

std::string comebackName(const ::testing::TestParamInfo<Comeback>& info) {
    return info.param.name;
}

// Two suites, so that the two panels' runs go side by side.
INSTANTIATE_TEST_SUITE_P(
    UnderTopPanel, QrDialogComesBack,
    ::testing::Values(Comeback{"DefaultPlace", TrayHost::topPanel, Place::byDefault, 10},
                      Comeback{"ChosenPlace", TrayHost::topPanel, Place::chosen, 10},
                      Comeback{"FlushWithThePanel", TrayHost::topPanel, Place::onThePanelsEdge, 2}),
    comebackName);
INSTANTIATE_TEST_SUITE_P(
    AboveBottomPanel, QrDialogComesBack,
    ::testing::Values(Comeback{"DefaultPlace", TrayHost::bottomPanel, Place::byDefault, 10},
                      Comeback{"ChosenPlace", TrayHost::bottomPanel, Place::chosen, 10},
                      Comeback{"FlushWithThePanel", TrayHost::bottomPanel, Place::onThePanelsEdge,
                               2}),
    comebackName);

} // namespace
