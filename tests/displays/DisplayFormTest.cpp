/*
 * Checks the parts of the customer window that need no window: the font size search, the placement
 * on a monitor, the content update and the closing timer. Text measuring, monitor list and clock
 * values are passed in as arguments, so the results do not depend on installed fonts, screens or
 * real time. DisplayContent and DisplayCloseTimer keep state between calls, and their tests depend
 * on the order of the steps.
 */
#include "displays/DisplayForm.h"

#include "shared/CodePage.h"

#include <gtest/gtest.h>

namespace {

// A measure independent of any font: characters x size x 0.6 wide, size x 1.5 high (rounded
// down), as a proportional font roughly is.
QSize measure(const QString& text, int pointSize) {
    return QSize(static_cast<int>(text.size() * pointSize * 0.6), pointSize * 3 / 2);
}

TEST(FitLabelFont, TheLargestSizeThatFitsBothWays) {
    struct Case {
        QString caption;
        int labelWidth;
        int panelHeight;
        int labelHeight;
        int fontSize;
    };
    // The label takes half of the panel height left after 25, and the text gets 4 less than the
    // label both ways. In the second row size 55 is 55 x 3 / 2 = 82 high and fits in 83, while 56
    // would need 84.
    const std::vector<Case> cases = {
        // label height (200 - 25) / 2 = 87, room 96 x 83: width 10 x s x 0.6 <= 96 gives s <= 16.
        {"Celkom EUR", 100, 200, 87, 16},
        // room 996 x 83: height s x 1.5 <= 83 gives s <= 55.
        {"12.50", 1000, 200, 87, 55},
        // A huge room: the search stops at 101.
        {"A", 100000, 100000, 49987, 101},
        // Not even 6 fits (6 x 0.6 x 10 = 36 > 26): the floor of 5.
        {"Celkom EUR", 30, 200, 87, 5},
        // The label height truncates toward zero: (20 - 25) / 2 = -2.
        {"x", 1000, 20, -2, 5},
    };
    for (const auto& c : cases) {
        const auto fit = fitLabelFont(c.caption, c.labelWidth, c.panelHeight, measure);
        ASSERT_TRUE(fit.has_value());
        EXPECT_EQ(fit->labelHeight, c.labelHeight) << c.caption.toStdString();
        EXPECT_EQ(fit->fontSize, c.fontSize) << c.caption.toStdString() << " " << c.labelWidth;
    }
}

TEST(FitLabelFont, AnEmptyCaptionLeavesTheLabelAlone) {
    // Counts the measurements to show that an empty caption ends the function before the search
    // begins.
    int measured = 0;
    const auto fit = fitLabelFont("", 100, 200, [&](const QString&, int) {
        ++measured;
        return QSize();
    });
    EXPECT_FALSE(fit.has_value());
    EXPECT_EQ(measured, 0);
}

TEST(DisplayGeometry, TheConfiguredMonitorWithTheOffsetsOrMonitorZero) {
    // The second monitor starts at (1920, -200), so offsets 10 and 20 lead to (1930, -180);
    // negative coordinates are valid. A screen number outside the list, or an empty list, leaves
    // the plain offsets.
    const std::vector<QRect> two = {QRect(0, 0, 1920, 1080), QRect(1920, -200, 800, 600)};
    struct Case {
        int screen;
        std::vector<QRect> monitors;
        QRect expected;
    };
    const std::vector<Case> cases = {
        {1, two, QRect(1930, -180, 400, 270)}, {0, two, QRect(10, 20, 400, 270)},
        {2, two, QRect(10, 20, 400, 270)}, // no third monitor
        {-1, two, QRect(10, 20, 400, 270)},    {1, {}, QRect(10, 20, 400, 270)},
    };
    for (const auto& c : cases) {
        DspScreenSettings settings;
        settings.left = 10;
        settings.top = 20;
        settings.width = 400;
        settings.heigh = 270;
        settings.screen = c.screen;
        EXPECT_EQ(displayGeometry(settings, c.monitors), c.expected) << c.screen;
    }
}

TEST(ShowData, ATextDisplayAfterAQrDisplayKeepsHeaderAndFooterAndHidesTheCode) {
    // The same content goes through both calls, since the second one must keep part of what the
    // first one set.
    DisplayContent content;
    // The default footer, present before any data has been shown.
    EXPECT_EQ(content.footer, codepage::utf8To1250("ZOSNÍMAJTE KÓD POMOCOU TELEFÓNU"));
    applyShowData(content, "Head", "Foot", "LINK", "Celkom EUR", "     12.50", false);
    EXPECT_EQ(content.header, "Head");
    EXPECT_EQ(content.footer, "Foot");
    EXPECT_TRUE(content.qrVisible);
    EXPECT_FALSE(content.qr.empty());
    EXPECT_EQ(content.line2, "12.50") << "shown without the pole display's padding";
    EXPECT_FALSE(content.leftAligned);

    // With an empty link the new header and footer are ignored. Only the two lines, the alignment
    // and the visibility of the code change.
    applyShowData(content, "Other head", "Other foot", "", "  Platba  POTVRDENA ", "\t x \r\n",
                  true);
    EXPECT_EQ(content.header, "Head");
    EXPECT_EQ(content.footer, "Foot");
    EXPECT_FALSE(content.qrVisible);
    EXPECT_EQ(content.line1, "  Platba  POTVRDENA ") << "the first line keeps its blanks";
    EXPECT_EQ(content.line2, "x");
    EXPECT_TRUE(content.leftAligned);
}

TEST(ShowData, ATextOfBlanksAndLettersBeyondAsciiIsTrimmedByCodeNotBySign) {
    DisplayContent content;
    // With a signed char, 0x9A and 0xE8 are negative and a plain comparison with the blank would
    // trim them as well. Only the blanks and 0x01 may go.
    applyShowData(content, "", "", "", "", std::string(" \x9A\xE8 \x01"), false);
    EXPECT_EQ(content.line2, "\x9A\xE8") << "Windows-1250 letters are not control characters";
}

TEST(DisplayCloseTimer, ClosesOnceAfterTheDisplaysTimeFromTheShow) {
    DisplayCloseTimer timer;
    // prepare() sets the duration and start() the moment it counts from: 1000 + 7000 = 8000, so
    // 7999 is still too early. An expiry is reported once and then the timer is idle.
    timer.prepare(7000); // ShowData
    EXPECT_FALSE(timer.expire(1'000'000)) << "not running before the window is shown";
    timer.start(1000); // shown
    EXPECT_FALSE(timer.expire(7999));
    EXPECT_TRUE(timer.expire(8000));
    EXPECT_FALSE(timer.expire(20000)) << "once";

    timer.prepare(3000);
    timer.start(10000);
    // The first deadline of 13000 is dropped, and the new one is 12000 + 5000 = 17000. If the
    // start at 16000 counted, it would move to 21000.
    timer.prepare(5000); // a new display restarts the count with its own time
    timer.start(12000);
    timer.start(16000); // starting a running timer changes nothing
    EXPECT_FALSE(timer.expire(16999));
    EXPECT_TRUE(timer.expire(17000));

    timer.prepare(0);
    timer.start(0);
    EXPECT_FALSE(timer.expire(1'000'000'000)) << "no time: the window stays until closed";
}

} // namespace
