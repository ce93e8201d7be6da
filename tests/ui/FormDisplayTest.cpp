// The on-screen customer display window offscreen: where it goes and how large, the lines and
// their fonts, the QR code as a phone reads it, and the close timer on a test clock.
#include "qrui/windows/FormDisplay.h"

#include "hub/Qrconfig.h"
#include "shared/CodePage.h"
#include "support/FakeClock.h"
#include "support/QrDecode.h"
#include "support/TempDir.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const std::string link = "https://payme.example/?V=1&IBAN=SK3112000000198742637541&AM=12.50"
                         "&CC=EUR&DT=20261217&MSG=Doklad+42&CN=Moja+firma";

class FormDisplayTest : public ::testing::Test {
protected:
    FormDisplayTest() {
        config.dspScreen.left = 30;
        config.dspScreen.top = 20;
        config.dspScreen.width = 500;
        config.dspScreen.heigh = 300;
        config.dspScreen.showWin = true;
    }

    // Lets the window's close timer look at the test clock.
    static void tick() { QTest::qWait(150); }

    // The largest point size at which `label`'s caption fits into the label less 4 pixels each
    // way, measured here with the label's font family (5 when none does).
    static int largestFittingSize(const QLabel* label) {
        int best = 5;
        for (int size = 6; size <= 101; ++size) {
            QFont font = label->font();
            font.setPointSize(size);
            const QSize text = QFontMetrics(font).size(Qt::TextSingleLine, label->text());
            if (text.width() > label->width() - 4 || text.height() > label->height() - 4) {
                break;
            }
            best = size;
        }
        return best;
    }

    QrConfig config;
    FakeClock clock;
    TFormDisplay form{config, clock};
};

TEST_F(FormDisplayTest, AQrDisplayIsPlacedBySettingsWithFittedLinesAndAReadableCode) {
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.windowType(), Qt::Window) << "a window of its own, not a tool window";

    // Monitor 3 does not exist: monitor 0 with the offsets.
    config.dspScreen.screen = 3;
    form.showData("  Moja firma", "ZOSNIMAJTE", link, "Celkom EUR", "     12.50", false, 7000);
    EXPECT_FALSE(form.isVisible()) << "filled, not shown";
    form.showWindow();
    ASSERT_TRUE(form.isVisible());

    const QRect monitor0 = QGuiApplication::screens().at(0)->geometry();
    EXPECT_EQ(form.geometry(), QRect(monitor0.x() + 30, monitor0.y() + 20, 500, 300));
    EXPECT_EQ(form.panelTop->text(), "  Moja firma");
    EXPECT_EQ(form.panelBottom->text(), "ZOSNIMAJTE");
    EXPECT_EQ(form.labelLine1->text(), "Celkom EUR");
    EXPECT_EQ(form.labelLine2->text(), "12.50") << "the padding is for the pole display only";
    EXPECT_TRUE(form.labelLine2->alignment() & Qt::AlignHCenter);

    // The centre is 300 less the frame (2 x 5) and the two bars (2 x 41); the QR panel is square
    // within its margins of 15, the text panel 15 from the top and 5 from the bottom, and each
    // line takes half of the text panel less 25.
    EXPECT_TRUE(form.panelQr->isVisible());
    EXPECT_EQ(form.panelQr->width(), form.panelQr->height());
    EXPECT_EQ(form.panelQr->height(), 208 - 30);
    EXPECT_EQ(form.panel_Text->height(), 208 - 20);
    for (const QLabel* label : {form.labelLine1, form.labelLine2}) {
        EXPECT_EQ(label->height(), (188 - 25) / 2);
        EXPECT_EQ(label->font().pointSize(), largestFittingSize(label))
            << label->text().toStdString();
        EXPECT_GT(label->font().pointSize(), 5);
    }

    TempDir dir;
    const auto picture = dir / "qr.png";
    ASSERT_TRUE(form.panelQr->grab().save(QString::fromStdString(picture.string())));
    EXPECT_EQ(decodeQrPicture(picture), link);
}

TEST_F(FormDisplayTest, ATextDisplayKeepsTheBarsHidesTheCodeAndIsLeftAligned) {
    form.showData("HEAD", "FOOT", link, "Celkom EUR", "1.00", false, 7000);
    form.showWindow();
    const int textWidthBesideCode = form.panel_Text->width();
    form.closeWindow();
    EXPECT_FALSE(form.isVisible());

    form.showData("other head", "other foot", "", codepage::utf8To1250("Platba  POTVRDENA"), "",
                  true, 7000);
    form.showWindow();
    EXPECT_EQ(form.panelTop->text(), "HEAD");
    EXPECT_EQ(form.panelBottom->text(), "FOOT");
    EXPECT_EQ(form.labelLine1->text(), "Platba  POTVRDENA");
    EXPECT_TRUE(form.labelLine1->alignment() & Qt::AlignLeft);
    EXPECT_FALSE(form.panelQr->isVisible());
    EXPECT_GT(form.panel_Text->width(), textWidthBesideCode) << "the text takes the code's room";
}

TEST_F(FormDisplayTest, ClosesByItselfAfterItsTimeAndANewDisplayRestartsTheCount) {
    form.showData("", "", link, "Celkom EUR", "1.00", false, 7000);
    form.showWindow();
    clock.advance(6999);
    tick();
    EXPECT_TRUE(form.isVisible());
    clock.advance(1);
    tick();
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.closeTimerRunning());

    form.showData("", "", "", "Platba  ZAMIETNUTA", "", true, 3000);
    form.showWindow();
    clock.advance(2000);
    tick();
    form.closeWindow(); // the next display closes the window first
    form.showData("", "", "", "Platba  POTVRDENA", "", true, 3000);
    form.showWindow();
    clock.advance(2999);
    tick();
    EXPECT_TRUE(form.isVisible()) << "counted from the new display";
    clock.advance(1);
    tick();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(FormDisplayTest, ClosingStopsTheTimerAndTheHeldIntervalCanBeStartedAgain) {
    form.showData("", "", "", "line", "", true, 5000);
    form.showWindow();
    form.closeWindow();
    EXPECT_FALSE(form.closeTimerRunning());

    // The settings' display tests arm the timer with the interval it holds.
    form.startCloseTimer();
    EXPECT_TRUE(form.closeTimerRunning());
    clock.advance(5000);
    tick();
    EXPECT_FALSE(form.closeTimerRunning());
}

} // namespace
