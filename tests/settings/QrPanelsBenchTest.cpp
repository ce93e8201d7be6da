// The display and bank buttons of the settings window against the real QR-service module
// (through the program's TdmqSettingsStore), a recording PD500 library, recording customer
// displays, a REST fake for the payment identifier, and a pseudo-terminal standing in for the
// pole display.
#include "settings/QrPanelsBench.h"
#include "support/ScriptedFileDialog.h"

#include "Utils/QrServiceFixture.h"
#include "displays/CustomerDisplayDevices.h"
#include "displays/PoleDisplay.h"
#include "displays/RecordingPd500Library.h"
#include "platform/FileDialog.h"
#include "settings/TdmqSettingsStore.h"
#include "shared/Define.h"
#include "support/ClickingPump.h"
#include "support/SocatPty.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// Each test fills a SettingsForm, clicks a handler of QrPanelsBench and reads what arrived at the
// far end: library.calls for the PD500 library, displays.calls for the customer displays, and
// rest() for the payment service. Between them stand the real module and TdmqSettingsStore, so
// module->config() also shows which clicks change the settings in force. Both recorders keep
// adding calls, so a test with several clicks clears them in between.
class QrPanelsBenchTest : public QrServiceFixture {
protected:
    QrPanelsBenchTest() {
        // PORT and BAUD come back in the recorded calls as OpenComm(ttyPD,9600), unless a button
        // takes its rate from elsewhere. A test that needs another port changes it before its
        // first bench() call.
        settings["PD500"] = {{"PORT", "ttyPD"}, {"BAUD", "9600"}, {"CELKOM", "Celkom_EUR"}};
    }

    // The first call makes the module, the store over it and the bench over the store; later calls
    // return the same bench. Tests that touch module directly therefore call bench() once
    // beforehand, even when they ignore the result.
    QrPanelsBench& bench() {
        if (!bench_) {
            store_.emplace(makeModule(), [this] { return &library; });
            bench_.emplace(QString::fromStdString(dir.path().string()), *store_);
        }
        return *bench_;
    }

    // The library's calls between opening and closing the port.
    std::vector<std::string> libraryCalls() const { return library.calls; }

    RecordingPd500Library library;
    ScriptedFileDialog dialogs;
    SettingsForm form;

private:
    // Members are destroyed in reverse order: the bench goes before the store it refers to, and
    // both go before the library whose address the store's callback hands out.
    std::optional<TdmqSettingsStore> store_;
    std::optional<QrPanelsBench> bench_;
};

using Calls = std::vector<std::string>;

TEST_F(QrPanelsBenchTest, PoleDisplayCommandsGoThroughTheModuleWithTheirFailureBox) {
    bench();
    struct Case {
        const char* name;
        std::function<void()> click;
        Calls expected;
    };
    // The recorder adds this suffix to a send that asks for a box on failure. The code-page case
    // below is expected without it.
    const std::string box = " box";
    const Case cases[] = {
        {"restart", [&] { bench().ButtonRestartClick(); }, {"send \x02\x1D\xAA\x55" + box}},
        {"clear", [&] { bench().ButtonDspClearClick(); }, {"send \x0C" + box}},
        {"brightness 100%",
         [&] {
             // The level byte is the list index plus one: index 3 sends \x04 and index 0 sends
             // \x01. With index -1 nothing is sent at all.
             form.ComboBoxBrightness = 3;
             bench().ButtonSetBrightClick(form);
         },
         {"send \x1F\x58\x04" + box}},
        {"brightness 20%",
         [&] {
             form.ComboBoxBrightness = 0;
             bench().ButtonSetBrightClick(form);
         },
         {"send \x1F\x58\x01" + box}},
        {"no brightness chosen",
         [&] {
             form.ComboBoxBrightness = -1;
             bench().ButtonSetBrightClick(form);
         },
         {}},
        // The code-page command reports nothing; the character set follows through the library.
        {"code page", [&] { bench().ButtonSetCPClick(); }, {"send \x02\x43\x31"}},
        {"test picture on the typed port",
         [&] {
             // This port differs from the stored ttyPD, so the expected call shows that the typed
             // one is used.
             form.ComboBoxDspPort = QStringLiteral("/dev/pts/77");
             bench().ButtonDspTestClick(form);
         },
         {"test /dev/pts/77"}},
    };
    for (const Case& c : cases) {
        displays.calls.clear();
        c.click();
        EXPECT_EQ(displays.calls, c.expected) << c.name;
    }
    // The library's calls were not cleared between the cases, so this list covers all the clicks:
    // the code-page button alone used the library, and it opened the port once for both settings.
    EXPECT_EQ(libraryCalls(), (Calls{"OpenComm(ttyPD,9600)", "DSP_SetCharset(Czech)",
                                     "DSP_SetCodepage(1250)", "CloseComm()"}));
}

TEST_F(QrPanelsBenchTest, BaudRateGoesFromTheCurrentToTheNewRateAndTheSettingWaitsForSave) {
    bench();
    // The port has to be opened at the rate the display uses now, which is taken from the form:
    // 19200 here, not the stored 9600. The new rate is just the argument of the command.
    form.ComboBoxDspBaud = QStringLiteral("19200");
    form.ComboBoxDspBaudNew = QStringLiteral("115200");
    bench().ButtonSetBaudClick(form);
    EXPECT_EQ(libraryCalls(),
              (Calls{"OpenComm(ttyPD,19200)", "DSP_SetBaudrate(115200)", "CloseComm()"}));
    EXPECT_EQ(module->config().pd500.baud, 9600);
}

TEST_F(QrPanelsBenchTest, TextsGoToTheDisplayFromACopyAndTheDefaultsOnlyAsColours) {
    bench();
    // The third line has no value typed in this test, so it must come from the configuration. It
    // is set before the copy below is taken, so that the copy matches the state before the click.
    module->config().pd500.line3 = "three";
    const Pd500Settings before = module->config().pd500;
    form.EditDspHead = QStringLiteral("Hlava");
    form.EditBodyLine1 = QStringLiteral("Riadok 1");
    form.EditBodyLine2 = QStringLiteral("Riadok 2");
    form.EditDspFooter = QStringLiteral("Päta");
    form.EditCelkom = QStringLiteral("Spolu");
    bench().ButtonSetLinesClick(form);
    // The calls carry more arguments than this test fixes, so they are joined into one text and
    // searched by their beginnings.
    const std::string calls = [&] {
        std::string all;
        for (const auto& c : libraryCalls()) {
            all += c + "\n";
        }
        return all;
    }();
    EXPECT_NE(calls.find("DSP_SetBodyDefaultText(Riadok 1,Riadok 2,three,"), std::string::npos)
        << calls;
    EXPECT_NE(calls.find("DSP_SetWelMessage_1(Hlava,"), std::string::npos) << calls;
    // The form's "ä" must reach the library as the single byte E4, its Windows-1250 code, and not
    // as two UTF-8 bytes.
    EXPECT_NE(calls.find("DSP_SetWelMessage_2(P\xE4ta,"), std::string::npos) << calls;
    EXPECT_EQ(module->config().pd500.head, before.head);
    EXPECT_EQ(module->config().pd500.line1, before.line1);

    library.calls.clear();
    // The default texts go into the form's fields, while the display gets colours alone: no text
    // call may appear in the list below. 16777215 is 0xFFFFFF and 16711680 is 0xFF0000.
    bench().ButtonDspDefaultClick(form);
    EXPECT_EQ(form.EditBodyLine1, QStringLiteral("   Platba mobilom"));
    EXPECT_EQ(form.EditBodyLine2, QString::fromUtf8("   pomocou QR kódu"));
    EXPECT_EQ(form.EditDspFooter, QString::fromUtf8(" ZOSNÍMAJTE KÓD POMOCOU TELEFÓNU"));
    EXPECT_EQ(form.EditCelkom, QStringLiteral("Celkom"));
    EXPECT_EQ(libraryCalls(),
              (Calls{"OpenComm(ttyPD,9600)", "DSP_SetTextColor_Header(16777215)",
                     "DSP_SetTextColor_Central(16777215)", "DSP_SetTextColor_Footer(16777215)",
                     "DSP_SetBackGroundColor_Header(16711680)", "DSP_SetBackGroundColor_Central(0)",
                     "DSP_SetBackGroundColor_Footer(16711680)", "CloseComm()"}));
    // The default colours were sent from somewhere other than the stored settings, which keep
    // their values.
    EXPECT_EQ(module->config().pd500.ctHead, before.ctHead);
    EXPECT_EQ(module->config().pd500.cbHead, before.cbHead);
    EXPECT_EQ(module->config().pd500.head, before.head);
}

TEST_F(QrPanelsBenchTest, ColoursOfTheChosenAreaAreShownStoredAndSentAsTheirIntegers) {
    bench();
    // A reference, so the checks below see what the clicks write into the module's configuration.
    // The six values all differ, so a swapped area or a text colour taken for a background shows
    // up.
    Pd500Settings& d = module->config().pd500;
    d.ctHead = 1;
    d.cbHead = 2;
    d.ctBody = 0x123456;
    d.cbBody = 0x654321;
    d.ctFoot = 5;
    d.cbFoot = 6;

    form.ComboBoxColor = 1;
    bench().ComboBoxColorChange(form);
    EXPECT_EQ(form.ColorBoxText, 0x123456);
    EXPECT_EQ(form.ColorBoxBkg, 0x654321);
    EXPECT_EQ(form.EditColorText, 0x123456);
    EXPECT_EQ(form.EditColorBkg, 0x654321);
    // A change in the background box is copied to the background number alone; the text number
    // keeps the value shown before.
    form.ColorBoxBkg = 0xFFFF00;
    QrPanelsBench::ColorBoxBkgChange(form);
    EXPECT_EQ(form.EditColorBkg, 0xFFFF00);
    EXPECT_EQ(form.EditColorText, 0x123456);

    // Index 2 is the footer. The colours are taken from the number fields, 7 and 8, although the
    // colour boxes still hold the body's values.
    form.ComboBoxColor = 2;
    form.EditColorText = 7;
    form.EditColorBkg = 8;
    bench().ButtonColorClick(form);
    EXPECT_EQ(d.ctFoot, 7);
    EXPECT_EQ(d.cbFoot, 8);
    EXPECT_EQ(d.ctBody, 0x123456) << "another area stays";
    // One changed area still sends all six colours. The body's go out in decimal: 0x123456 is
    // 1193046 and 0x654321 is 6636321.
    EXPECT_EQ(libraryCalls(),
              (Calls{"OpenComm(ttyPD,9600)", "DSP_SetTextColor_Header(1)",
                     "DSP_SetTextColor_Central(1193046)", "DSP_SetTextColor_Footer(7)",
                     "DSP_SetBackGroundColor_Header(2)", "DSP_SetBackGroundColor_Central(6636321)",
                     "DSP_SetBackGroundColor_Footer(8)", "CloseComm()"}));

    // No area chosen: nothing is shown, changed or sent.
    library.calls.clear();
    form.ComboBoxColor = -1;
    form.EditColorText = 99;
    const SettingsForm shown = form;
    bench().ComboBoxColorChange(form);
    bench().ButtonColorClick(form);
    EXPECT_EQ(form.EditColorText, shown.EditColorText);
    EXPECT_TRUE(libraryCalls().empty());
    EXPECT_EQ(d.ctFoot, 7);
}

TEST_F(QrPanelsBenchTest, PicturesByTheirNumberAndTheSlideShowFromTheCheckedItems) {
    bench();
    form.cbbPicture = 10; // "Logo Head ": picture 11, which the driver does not show
    bench().ButtonShowPictureClick(form);
    // The port is opened and closed with no command in between, and the operator gets no box about
    // it.
    EXPECT_EQ(libraryCalls(), (Calls{"OpenComm(ttyPD,9600)", "CloseComm()"}));
    EXPECT_TRUE(boxes.shown().empty());

    library.calls.clear();
    // The picture number is the list index plus one, so index 12 is uploaded as P13.jpg. The
    // upload opens the port at 115200 instead of the stored 9600.
    form.cbbPicture = 12; // "File"
    form.EditPicture = QStringLiteral("/tmp/obrazok.bmp");
    bench().ButtonSavePictureClick(form);
    EXPECT_EQ(libraryCalls(),
              (Calls{"OpenComm(ttyPD,115200)", "DSP_UploadPicture(P13.jpg,/tmp/obrazok.bmp)",
                     "CloseComm()"}));

    library.calls.clear();
    form.CheckListBoxPict = {};
    // Each checked item sets the bit of its index: items 0 and 2 give 1 + 4 = 5.
    form.CheckListBoxPict[0] = true;
    form.CheckListBoxPict[2] = true;
    form.EditTimeStandby = 30;
    form.EditTimeRotation = 4;
    // All ten low bits are set beforehand, so the result 5 proves that unchecked items clear their
    // bits and are not merely left out.
    module->config().pd500.picts = 0x3FF;
    bench().ButtonSetPictureClick(form);
    EXPECT_EQ(module->config().pd500.picts, 5);
    EXPECT_EQ(module->config().pd500.timeStb, 30);
    EXPECT_EQ(module->config().pd500.timeInt, 4);
    EXPECT_EQ(libraryCalls(),
              (Calls{"OpenComm(ttyPD,9600)", "DSP_SetPlayed(5)", "DSP_SetStandbyTime(30)",
                     "DSP_SetPlayInterval(4)", "CloseComm()"}));

    // The scripted dialog hands out prepared answers, so the chosen path must be queued before the
    // click.
    dialogs.answers.push_back(QStringLiteral("/x/logo.bmp"));
    bench().ButtonGetPictureClick(form);
    EXPECT_EQ(form.EditPicture, QStringLiteral("/x/logo.bmp"));
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].title, QString::fromUtf8("Nalistujte súbor s obrázkom."));
    // The filter index counts from 1 while the split list counts from 0, hence the subtraction.
    EXPECT_EQ(dialogs.requests[0]
                  .filter.split(QStringLiteral(";;"))
                  .at(dialogs.requests[0].filterIndex - 1),
              QStringLiteral("BMP Files (*.bmp)"));
    EXPECT_EQ(dialogs.requests[0].initialDir, QString::fromStdString(dir.path().string()));
}

TEST(QrPanelsMonitors, TheListNamesEachMonitorAndSelectsTheConfiguredOneWhenItIsThere) {
    const std::vector<MonitorSize> two = {{1920, 1080}, {1280, 1024}};
    struct Case {
        int configured;
        int selected;
    };
    // Monitor 3 does not exist among the two, so the list falls back to entry 0 while the setting
    // stays 3. Opening the page with a monitor unplugged must not lose the configured number.
    for (const Case c : {Case{1, 1}, Case{0, 0}, Case{3, 0}}) {
        SettingsForm f;
        f.NumberBoxDisplay = c.configured;
        QrPanelsBench::tsFormDisplayShow(f, two);
        EXPECT_EQ(f.ComboBoxDisplayItems, (QStringList{QStringLiteral("0 - 1920 x 1080"),
                                                       QStringLiteral("1 - 1280 x 1024")}));
        EXPECT_EQ(f.ComboBoxDisplay, c.selected) << c.configured;
        EXPECT_EQ(f.NumberBoxDisplay, c.configured) << "showing the list changes no setting";
    }
    SettingsForm f;
    QrPanelsBench::tsFormDisplayShow(f, two);
    // Only a choice in the list writes the setting, and it does so through the change handler.
    f.ComboBoxDisplay = 1;
    QrPanelsBench::ComboBoxDisplayChange(f);
    EXPECT_EQ(f.NumberBoxDisplay, 1);
}

TEST_F(QrPanelsBenchTest, WindowTestShowsAHalfEuroPaymentWithANewIdentifierForTenSeconds) {
    rest().answer("/api/v1/generateNewTransactionId",
                  R"({"transaction_id":"QR-51","created_at":"2026-12-17T10:00:00Z"})");
    bench();
    // A window on a monitor to the left of the main one has a negative position, which must pass
    // through unchanged.
    form.NumberBoxLeft = -1280;
    form.NumberBoxTop = 10;
    form.NumberBoxWidth = 640;
    form.NumberBoxHeigh = 480;
    form.NumberBoxDisplay = 1;
    form.EditBankIban = QStringLiteral("SK3112000000198742637541");
    form.EditBankOwner = QStringLiteral("Predajňa");
    form.ComboBoxPayMe = 0;
    bench().ButtonDspFormTestClick(form);

    // The click puts the typed window position into the configuration in force without a Save, so
    // the display opens where the form says.
    EXPECT_EQ(module->config().dspScreen.left, -1280);
    EXPECT_EQ(module->config().dspScreen.top, 10);
    EXPECT_EQ(module->config().dspScreen.width, 640);
    EXPECT_EQ(module->config().dspScreen.heigh, 480);
    EXPECT_EQ(module->config().dspScreen.screen, 1);
    ASSERT_EQ(displays.calls.size(), 2u);
    EXPECT_EQ(displays.calls[0], "timer");
    const std::string& shown = displays.calls[1];
    // Finding the prefix at position 0 means the call starts with it. The arguments after the link
    // are checked piece by piece because the link carries more than this test fixes.
    EXPECT_EQ(shown.rfind("qrDisplay https://", 0), 0u) << shown;
    EXPECT_NE(shown.find("QR-51"), std::string::npos) << shown;
    EXPECT_NE(shown.find("AM=0.50"), std::string::npos) << shown;
    EXPECT_NE(shown.find("SK3112000000198742637541"), std::string::npos) << shown;
    // The amount appears twice in different forms: AM=0.50 inside the link and 0.500000 as the
    // number given to the display. 10000 is the ten seconds in milliseconds.
    EXPECT_NE(shown.find(" 0.500000 Celkom EUR||10000 pole"), std::string::npos) << shown;
}

// The settings window stays usable while the QR dialog waits for a payment, so the test can be
// clicked nested in that wait: it must neither ask for an identifier on the wait's session nor
// take the customer displays from the payment. Once the wait is over it runs.
TEST_F(QrPanelsBenchTest, WindowTestDoesNotRunWhileAQrPaymentWaits) {
    // The answer is ready from the start, so the blocked click below fails to get an identifier
    // because it does not ask, not because none is available.
    rest().answer("/api/v1/generateNewTransactionId",
                  R"({"transaction_id":"QR-51","created_at":"2026-12-17T10:00:00Z"})");
    broker();
    bench();
    module->qrId = "QR-pay-1";
    {
        // The pump makes the click from inside waitForPayment, and the block limits it to that
        // wait. The empty result means the wait ended without a payment, so the nested click did
        // not disturb it.
        ClickingPump pump([&] { bench().ButtonDspFormTestClick(form); });
        EXPECT_EQ(module->waitForPayment(600), "");
    }
    // Other display calls may occur during the wait, so the list need not be empty; just the two
    // calls that the window test makes are ruled out.
    for (const std::string& call : displays.calls) {
        EXPECT_EQ(call.rfind("qrDisplay", 0), std::string::npos) << call;
        EXPECT_NE(call, "timer");
    }
    EXPECT_TRUE(rest().requests().empty());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, QStringLiteral("Test displeja"));
    EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("Prebieha QR platba.\r\nSkúste to neskôr."));

    // The same click after the wait now runs in full, which shows that the refusal leaves nothing
    // locked behind.
    displays.calls.clear();
    bench().ButtonDspFormTestClick(form);
    ASSERT_EQ(displays.calls.size(), 2u);
    EXPECT_NE(displays.calls[1].find("QR-51"), std::string::npos) << displays.calls[1];
}

TEST_F(QrPanelsBenchTest, WindowTestGoesOnWithoutAnIdentifier) {
    bench(); // the REST base answers nothing
    bench().ButtonDspFormTestClick(form);
    // The missing identifier does not stop the test: the timer and the display call still come,
    // with the same ten seconds.
    ASSERT_EQ(displays.calls.size(), 2u);
    EXPECT_NE(displays.calls[1].find("||10000 pole"), std::string::npos) << displays.calls[1];
}

TEST_F(QrPanelsBenchTest, BankTestShowsTheBankFieldsWithoutCallingTheService) {
    // This answer is bait: if the bank test asked the service, the identifier would turn up in the
    // link or the request in the list checked at the end.
    rest().answer("/api/v1/generateNewTransactionId", R"({"transaction_id":"QR-NOT-USED"})");
    bench();
    form.EditBankIban = QStringLiteral("SK3112000000198742637541");
    form.EditBankVs = QStringLiteral("20261217");
    form.EditBankSs = QStringLiteral("77");
    form.EditBankKs = QStringLiteral("0308");
    form.EditBankMsg = QStringLiteral("Doklad 15");
    form.NumberBoxWidth = 700;
    for (const bool enabled : {false, true}) {
        displays.calls.clear();
        // The enable flag decides whether the call ends in " pole", so the expected tail differs
        // between the two rounds and nothing else does.
        module->config().pd500.enable = enabled;
        bench().ButtonBankTestClick(form);
        ASSERT_EQ(displays.calls.size(), 2u);
        EXPECT_EQ(displays.calls[0], "timer");
        const std::string& shown = displays.calls[1];
        EXPECT_NE(shown.find("20261217"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("QR-NOT-USED"), std::string::npos) << shown;
        const std::string tail =
            std::string(" 0.500000 Celkom EUR||3000") + (enabled ? " pole" : "");
        // Without this stop a shorter text would make the unsigned subtraction wrap around, and
        // substr would throw instead of reporting a failed check.
        ASSERT_GE(shown.size(), tail.size());
        EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail);
    }
    EXPECT_TRUE(rest().requests().empty());
    // The bank test also takes the window's size from the form into the configuration, as the
    // window test does.
    EXPECT_EQ(module->config().dspScreen.width, 700);
}

// ---- The pole display on a serial line ----

// The program's customer displays with a window that shows nothing.
class NoWindow final : public CustomerDisplayWindow {
public:
    void closeWindow() override {}
    void showData(const std::string&, const std::string&, const std::string&, const std::string&,
                  const std::string&, bool, int) override {}
    void showWindow() override {}
    void startCloseTimer() override {}
};

TEST_F(QrPanelsBenchTest, PoleDisplayTestAndBrightnessReachTheSerialLine) {
    ensureCoreApplication();
    SocatPty pty(dir.path());
    // The port has to be in the settings before bench() makes the module.
    settings["PD500"]["PORT"] = pty.device();
    bench();
    NoWindow window;
    CustomerDisplayDevices devices(module->config(), window, module->paymentAnswered,
                                   systemClock());
    // From here the module drives real display devices instead of the recorder, so the checks read
    // the bytes at the other end of the line.
    module->setCustomerDisplays(&devices);

    // The test takes the port typed into the box, not the stored one.
    module->config().pd500.port = "/dev/lumira-no-such-port";
    form.ComboBoxDspPort = QString::fromStdString(pty.device());
    bench().ButtonDspTestClick(form);
    // The display is cleared with \x0C before the picture, the same byte the clear button sends.
    const std::string picture = "\x0C" + poleTestPicture();
    EXPECT_EQ(pty.readPeer(picture.size()), picture);

    // Brightness has no port field of its own and goes to the stored port, which therefore must be
    // a working one again.
    module->config().pd500.port = pty.device();
    form.ComboBoxBrightness = 3;
    bench().ButtonSetBrightClick(form);
    EXPECT_EQ(pty.readPeer(3), "\x1F\x58\x04");
    // Nothing may follow the three bytes, and the send that asks for a box on failure shows none
    // when it succeeds.
    EXPECT_EQ(pty.drainPeer(), "");
    EXPECT_TRUE(boxes.shown().empty());
    // The devices and the window are locals that end with this test, while the module belongs to
    // the fixture and lives longer; without this it would keep a dangling pointer.
    module->setCustomerDisplays(nullptr);
}

} // namespace
