// The customer displays as the program installs them into the QR module: the module's display
// calls reach the real display window and, through the pole display's worker, a pseudo-terminal
// that stands in for the serial pole display.
#include "Utils/dmMiravo.h"
#include "displays/CustomerDisplayDevices.h"
#include "hub/InstallationSettings.h"
#include "hub/Qrconfig.h"
#include "platform/Clock.h"
#include "qrui/windows/FormDisplay.h"
#include "support/ScriptedMessageBox.h"
#include "support/SocatPty.h"
#include "support/TempDir.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;

namespace {

const std::string FF = "\x0C";
const std::string L1 = "\x1F\x24\x01\x01";
const std::string L2 = "\x1F\x24\x01\x02";
const std::string qrCommand("\x02\x07\x1D\x03\x00", 5);
const std::string link = "https://payme.example/?V=1&AM=12.50&CC=EUR&CN=Moja+firma";

// Generous: other test processes share the machine.
constexpr auto patience = 20s;

class InstalledDisplays : public ::testing::Test {
protected:
    InstalledDisplays() {
        writeFileBytes(dir / "miravo.ini", "[DSPSCREEN]\r\nSHOW_WIN=1\r\nLEFT=10\r\nTOP=10\r\n"
                                           "WIDTH=480\r\nHEIGH=300\r\n"
                                           "[PD500]\r\nPORT=" +
                                               pty.device() +
                                               "\r\nBAUD=9600\r\nHEAD=Moja firma\r\n"
                                               "FOOT=Naskenujte\r\n");
        dmq.emplace(dir.path(), systemClock(), InstallationSettings{});
        form.emplace(dmq->config(), systemClock());
        devices.emplace(dmq->config(), *form, dmq->paymentAnswered, systemClock());
        dmq->setCustomerDisplays(&*devices);
    }
    ~InstalledDisplays() override {
        // As the program ends: the displays go before the window and the module.
        dmq->setCustomerDisplays(nullptr);
        devices.reset();
        form.reset();
        dmq.reset();
    }

    TempDir dir;
    SocatPty pty{dir.path()};
    ScriptedMessageBox boxes; // the module's certificate box: there is no certificate here
    std::optional<TDMQ> dmq;
    std::optional<TFormDisplay> form;
    std::optional<CustomerDisplayDevices> devices;
};

TEST_F(InstalledDisplays, AQrDisplayShowsTheWindowAndRepeatsThePoleMessageDespiteAnOldStop) {
    dmq->paymentAnswered = true; // left by the previous payment
    dmq->qrDisplay(link, 12.5, "Celkom EUR", "", 20000, true, false);

    ASSERT_TRUE(form->isVisible());
    EXPECT_EQ(form->geometry().size(), QSize(480, 300));
    EXPECT_EQ(form->panelTop->text(), "Moja firma");
    EXPECT_EQ(form->panelBottom->text(), "Naskenujte");
    EXPECT_EQ(form->labelLine1->text(), "Celkom EUR");
    EXPECT_EQ(form->labelLine2->text(), "12.50");
    EXPECT_TRUE(form->panelQr->isVisible());

    // The amount ends under the caption's last letter; the cursor command comes twice.
    const std::string cycle =
        L1 + L1 + "Celkom EUR\r\n" + L2 + "     12.50" + qrCommand + link + "\r\n";
    ASSERT_TRUE(pty.readUntilContains(FF + cycle + cycle, patience))
        << "a stop request from before this display would allow one cycle only";

    // The payment's wait ends: the message stops after its cycle.
    dmq->paymentAnswered = true;
    pty.readUntilQuiet(1500ms, patience);
    const std::size_t cycles = (pty.received().size() - 1) / cycle.size();
    std::string expected = FF;
    for (std::size_t i = 0; i < cycles; ++i) {
        expected += cycle;
    }
    EXPECT_EQ(pty.received(), expected);

    dmq->closeDisplayForm();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(InstalledDisplays, WithoutTheWindowSettingTheWindowStaysClosedButStillCloses) {
    dmq->showOnDisplayForm("Platba  POTVRDENA", "", 7000);
    ASSERT_TRUE(form->isVisible());
    EXPECT_EQ(form->labelLine1->text(), "Platba  POTVRDENA");

    dmq->config().dspScreen.showWin = false;
    dmq->qrDisplay(link, 1.0, "Celkom EUR", "", 7000, false, false);
    dmq->showOnDisplayForm("Platba  ZAMIETNUTA", "", 7000);
    EXPECT_EQ(form->labelLine1->text(), "Platba  POTVRDENA") << "neither display reached it";
    dmq->closeDisplayForm();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(pty.drainPeer(), "") << "nothing for the pole display without the flag";
}

TEST_F(InstalledDisplays, SingleCommandsAndTheTestPictureGoThroughTheModule) {
    EXPECT_TRUE(dmq->sendToPoleDisplay("\x1F\x58\x03", true)); // brightness 60 %
    EXPECT_TRUE(dmq->poleDisplayTest(pty.device()));
    const std::string expected = "\x1F\x58\x03" + FF + poleTestPicture();
    ASSERT_TRUE(pty.readUntilContains(expected, patience));
    EXPECT_EQ(pty.received(), expected);

    // Uninstalled, the module shows nothing and reports that nothing was written.
    dmq->setCustomerDisplays(nullptr);
    EXPECT_FALSE(dmq->sendToPoleDisplay("\x0C", true));
    EXPECT_FALSE(dmq->poleDisplayTest(pty.device()));
    dmq->qrDisplay(link, 1.0, "Celkom EUR", "", 7000, true, false);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(pty.drainPeer(500ms), expected) << "nothing more was written";
    dmq->setCustomerDisplays(&*devices);
}

} // namespace
