/*
 * Follows one display request from its texts to the two places that show it, the customer window
 * and the pole display. qrDisplayTexts is checked alone first, then the dispatch is run with a
 * window that records its calls and a pole whose port is a recorder on a fake clock. The shared
 * flag paymentAnswered ties them together: a new display clears it, and setting it again lets the
 * repeating pole message stop. The settings decide whether the window is used, an argument whether
 * the pole is.
 */
#include "displays/CustomerDisplayDispatch.h"

#include "displays/RecordingPolePort.h"
#include "hub/Qrconfig.h"
#include "support/FakeClock.h"
#include "support/ScriptedMessageBox.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// L1 and L2 go in front of the first and second line of poleLines and differ only in their last
// byte.
const std::string L1 = "\x1F\x24\x01\x01";
const std::string L2 = "\x1F\x24\x01\x02";
// The explicit length keeps the closing zero byte, which a plain literal would lose.
const std::string qrPrefix("\x02\x07\x1D\x03\x00", 5);

TEST(QrDisplayTexts, TheAmountIsPaddedToTheCaptionAndEndsUnderIt) {
    struct Case {
        std::string caption;
        double amount;
        std::string text;
        std::string secondLine;
        bool leftAligned;
    };
    // The amount is rounded to two places and padded in front to the caption's length: "Celkom
    // EUR" has 10 characters and "12.50" has 5, so 5 blanks are added. A text from the caller
    // replaces the amount and switches to left alignment.
    const std::vector<Case> cases = {
        {"Celkom EUR", 12.5, "", "     12.50", false},
        {"Celkom EUR", 1234567.891, "", "1234567.89", false}, // as long as the caption
        {"Sum", 100, "", "100.00", false},                    // longer: not padded, not cut
        {"", 0.5, "", "0.50", false},
        {"Celkom EUR", 12.5, "  Zaplatene", "  Zaplatene", true}, // the caller's text
    };
    for (const auto& c : cases) {
        const auto texts = qrDisplayTexts("link", c.amount, c.caption, c.text);
        EXPECT_EQ(texts.secondLine, c.secondLine) << c.caption << " " << c.amount;
        EXPECT_EQ(texts.leftAligned, c.leftAligned) << c.text;
        EXPECT_EQ(texts.poleLines, L1 + c.caption + "\r\n" + L2 + c.secondLine);
    }
}

TEST(QrDisplayTexts, TheQrPartCarriesTheLinkAfterTheQrCommand) {
    const std::string link = "https://payme.example/?V=1&CN=Moja+firma\x9A";
    EXPECT_EQ(qrDisplayTexts(link, 1, "Celkom EUR", "").poleQrPart, qrPrefix + link + "\r\n");
    EXPECT_EQ(qrDisplayTexts("", 1, "Celkom EUR", "").poleQrPart, "") << "no link, no code";
}

// Turns each call into one string with its arguments, so a single vector comparison checks both
// the order of calls and their values.
class RecordingWindow final : public CustomerDisplayWindow {
public:
    void closeWindow() override { calls.push_back("close"); }
    void showData(const std::string& top, const std::string& bottom, const std::string& qrText,
                  const std::string& line1, const std::string& line2, bool leftAligned,
                  int closeAfterMs) override {
        calls.push_back("showData|" + top + "|" + bottom + "|" + qrText + "|" + line1 + "|" +
                        line2 + "|" + (leftAligned ? "left" : "centred") + "|" +
                        std::to_string(closeAfterMs));
    }
    void showWindow() override { calls.push_back("show"); }
    void startCloseTimer() override { calls.push_back("startTimer"); }

    std::vector<std::string> calls;
};

class DisplayDispatch : public ::testing::Test {
protected:
    DisplayDispatch() {
        // Filled in after pole and dispatch have been built from config. This works because both
        // read the settings when they are used, which also lets a test change them later.
        config.dspScreen.showWin = true;
        config.pd500.port = "ttyPOLE";
        config.pd500.baud = 57600;
        config.pd500.head = "Head";
        config.pd500.foot = "Foot";
    }

    // The declaration order matters: config, clock, recorder, the flag and window must exist
    // before the pole and the dispatch that are built on them, and must outlive them.
    QrConfig config;
    FakeClock clock;
    PortRecorder recorder{clock};
    std::atomic<bool> paymentAnswered{false};
    ScriptedMessageBox boxes;
    PoleDisplay pole{config, clock, paymentAnswered, recorder.factory()};
    RecordingWindow window;
    CustomerDisplayDispatch dispatch{config, window, pole, paymentAnswered};
};

TEST_F(DisplayDispatch, AQrDisplayGoesToTheWindowAndThePoleFromTheSameTexts) {
    paymentAnswered = true; // left by the previous payment
    dispatch.qrDisplay("LINK", 12.5, "Celkom EUR", "", 85000, true, false);
    const std::vector<std::string> expected = {
        "close", "showData|Head|Foot|LINK|Celkom EUR|     12.50|centred|85000", "show"};
    EXPECT_EQ(window.calls, expected);
    EXPECT_FALSE(paymentAnswered) << "the new display withdraws the stop request";

    paymentAnswered = true; // the payment's wait has ended: the message stops after this cycle
    // The pole works in the background, so its events are read only after the port has been
    // closed.
    ASSERT_TRUE(recorder.waitForCloses(1));
    const auto events = recorder.events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0].data, "ttyPOLE 57600");
    // L1 appears twice because poleLines already begins with it and the pole sends one more in
    // front.
    EXPECT_EQ(events[2].data, L1 + L1 + "Celkom EUR\r\n" + L2 + "     12.50");
    EXPECT_EQ(events[4].data, qrPrefix + "LINK\r\n");
}

TEST_F(DisplayDispatch, NothingIsShownWithoutTheWindowSettingAndWithoutThePole) {
    config.dspScreen.showWin = false;
    // The sixth argument is false here and true in the test above; it decides whether the pole
    // takes part.
    dispatch.qrDisplay("LINK", 1, "Celkom EUR", "", 3000, false, false);
    dispatch.showOnDisplayForm("Platba  POTVRDENA", "", 7000);
    EXPECT_TRUE(window.calls.empty());
    EXPECT_FALSE(pole.poleMessagePending());
    dispatch.closeDisplayForm();
    EXPECT_EQ(window.calls, std::vector<std::string>{"close"}) << "closing does not ask";
    // This direct write accounts for all four events counted below, which shows that the calls
    // before it sent nothing.
    EXPECT_TRUE(pole.sendToPoleDisplay("x", false));
    EXPECT_EQ(recorder.events().size(), 4u) << "no message reached the pole before this write";
}

TEST_F(DisplayDispatch, TextDisplaysAreLeftAlignedWithoutACode) {
    dispatch.showOnDisplayForm("Platba  ZAMIETNUTA", "", 7000);
    dispatch.qrDisplay("", 2, "Celkom EUR", "Vlastny text", 3000, false, false);
    // Starting the timer neither closes nor redraws the window, unlike the two displays before it,
    // which each go through close, showData and show.
    dispatch.startDisplayTimer();
    const std::vector<std::string> expected = {
        "close",     "showData|Head|Foot||Platba  ZAMIETNUTA||left|7000",     "show",
        "close",     "showData|Head|Foot||Celkom EUR|Vlastny text|left|3000", "show",
        "startTimer"};
    EXPECT_EQ(window.calls, expected);
}

} // namespace
