// The display, bank and certificate buttons of the settings window against the real QR-service
// module (through the program's TdmqSettingsStore), a recording PD500 library, recording customer
// displays, a REST fake for the payment identifier, a client certificate made at test time, and
// a pseudo-terminal standing in for the pole display.
#include "settings/QrPanelsBench.h"
#include "support/ScriptedFileDialog.h"

#include "Utils/QrServiceFixture.h"
#include "common/ClientCredentials.h"
#include "displays/CustomerDisplayDevices.h"
#include "displays/PoleDisplay.h"
#include "displays/RecordingPd500Library.h"
#include "platform/FileDialog.h"
#include "settings/TdmqSettingsStore.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"
#include "support/ClickingPump.h"
#include "support/SocatPty.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <deque>

namespace {

class QrPanelsBenchTest : public QrServiceFixture {
protected:
    QrPanelsBenchTest() {
        settings["PD500"] = {{"PORT", "ttyPD"}, {"BAUD", "9600"}, {"CELKOM", "Celkom_EUR"}};
    }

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
    const std::string box = " box";
    const Case cases[] = {
        {"restart", [&] { bench().ButtonRestartClick(); }, {"send \x02\x1D\xAA\x55" + box}},
        {"clear", [&] { bench().ButtonDspClearClick(); }, {"send \x0C" + box}},
        {"brightness 100%",
         [&] {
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
    EXPECT_EQ(libraryCalls(), (Calls{"OpenComm(ttyPD,9600)", "DSP_SetCharset(Czech)",
                                     "DSP_SetCodepage(1250)", "CloseComm()"}));
}

TEST_F(QrPanelsBenchTest, BaudRateGoesFromTheCurrentToTheNewRateAndTheSettingWaitsForSave) {
    bench();
    form.ComboBoxDspBaud = QStringLiteral("19200");
    form.ComboBoxDspBaudNew = QStringLiteral("115200");
    bench().ButtonSetBaudClick(form);
    EXPECT_EQ(libraryCalls(),
              (Calls{"OpenComm(ttyPD,19200)", "DSP_SetBaudrate(115200)", "CloseComm()"}));
    EXPECT_EQ(module->config().pd500.baud, 9600);
}

TEST_F(QrPanelsBenchTest, TextsGoToTheDisplayFromACopyAndTheDefaultsOnlyAsColours) {
    bench();
    module->config().pd500.line3 = "three";
    const Pd500Settings before = module->config().pd500;
    form.EditDspHead = QStringLiteral("Hlava");
    form.EditBodyLine1 = QStringLiteral("Riadok 1");
    form.EditBodyLine2 = QStringLiteral("Riadok 2");
    form.EditDspFooter = QStringLiteral("Päta");
    form.EditCelkom = QStringLiteral("Spolu");
    bench().ButtonSetLinesClick(form);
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
    EXPECT_NE(calls.find("DSP_SetWelMessage_2(P\xE4ta,"), std::string::npos) << calls;
    EXPECT_EQ(module->config().pd500.head, before.head);
    EXPECT_EQ(module->config().pd500.line1, before.line1);

    library.calls.clear();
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
    EXPECT_EQ(module->config().pd500.ctHead, before.ctHead);
    EXPECT_EQ(module->config().pd500.cbHead, before.cbHead);
    EXPECT_EQ(module->config().pd500.head, before.head);
}

TEST_F(QrPanelsBenchTest, ColoursOfTheChosenAreaAreShownStoredAndSentAsTheirIntegers) {
    bench();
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
    form.ColorBoxBkg = 0xFFFF00;
    QrPanelsBench::ColorBoxBkgChange(form);
    EXPECT_EQ(form.EditColorBkg, 0xFFFF00);
    EXPECT_EQ(form.EditColorText, 0x123456);

    form.ComboBoxColor = 2;
    form.EditColorText = 7;
    form.EditColorBkg = 8;
    bench().ButtonColorClick(form);
    EXPECT_EQ(d.ctFoot, 7);
    EXPECT_EQ(d.cbFoot, 8);
    EXPECT_EQ(d.ctBody, 0x123456) << "another area stays";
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
    EXPECT_EQ(libraryCalls(), (Calls{"OpenComm(ttyPD,9600)", "CloseComm()"}));
    EXPECT_TRUE(boxes.shown().empty());

    library.calls.clear();
    form.cbbPicture = 12; // "File"
    form.EditPicture = QStringLiteral("/tmp/obrazok.bmp");
    bench().ButtonSavePictureClick(form);
    EXPECT_EQ(libraryCalls(),
              (Calls{"OpenComm(ttyPD,115200)", "DSP_UploadPicture(P13.jpg,/tmp/obrazok.bmp)",
                     "CloseComm()"}));

    library.calls.clear();
    form.CheckListBoxPict = {};
    form.CheckListBoxPict[0] = true;
    form.CheckListBoxPict[2] = true;
    form.EditTimeStandby = 30;
    form.EditTimeRotation = 4;
    module->config().pd500.picts = 0x3FF;
    bench().ButtonSetPictureClick(form);
    EXPECT_EQ(module->config().pd500.picts, 5);
    EXPECT_EQ(module->config().pd500.timeStb, 30);
    EXPECT_EQ(module->config().pd500.timeInt, 4);
    EXPECT_EQ(libraryCalls(),
              (Calls{"OpenComm(ttyPD,9600)", "DSP_SetPlayed(5)", "DSP_SetStandbyTime(30)",
                     "DSP_SetPlayInterval(4)", "CloseComm()"}));

    dialogs.answers.push_back(QStringLiteral("/x/logo.bmp"));
    bench().ButtonGetPictureClick(form);
    EXPECT_EQ(form.EditPicture, QStringLiteral("/x/logo.bmp"));
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].title, QString::fromUtf8("Nalistujte súbor s obrázkom."));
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
    f.ComboBoxDisplay = 1;
    QrPanelsBench::ComboBoxDisplayChange(f);
    EXPECT_EQ(f.NumberBoxDisplay, 1);
}

TEST_F(QrPanelsBenchTest, WindowTestShowsAHalfEuroPaymentWithANewIdentifierForTenSeconds) {
    rest().answer("/api/v1/generateNewTransactionId",
                  R"({"transaction_id":"QR-51","created_at":"2026-12-17T10:00:00Z"})");
    bench();
    form.NumberBoxLeft = -1280;
    form.NumberBoxTop = 10;
    form.NumberBoxWidth = 640;
    form.NumberBoxHeigh = 480;
    form.NumberBoxDisplay = 1;
    form.EditBankIban = QStringLiteral("SK3112000000198742637541");
    form.EditBankOwner = QStringLiteral("Predajňa");
    form.ComboBoxPayMe = 0;
    bench().ButtonDspFormTestClick(form);

    EXPECT_EQ(module->config().dspScreen.left, -1280);
    EXPECT_EQ(module->config().dspScreen.top, 10);
    EXPECT_EQ(module->config().dspScreen.width, 640);
    EXPECT_EQ(module->config().dspScreen.heigh, 480);
    EXPECT_EQ(module->config().dspScreen.screen, 1);
    ASSERT_EQ(displays.calls.size(), 2u);
    EXPECT_EQ(displays.calls[0], "timer");
    const std::string& shown = displays.calls[1];
    EXPECT_EQ(shown.rfind("qrDisplay https://", 0), 0u) << shown;
    EXPECT_NE(shown.find("QR-51"), std::string::npos) << shown;
    EXPECT_NE(shown.find("AM=0.50"), std::string::npos) << shown;
    EXPECT_NE(shown.find("SK3112000000198742637541"), std::string::npos) << shown;
    EXPECT_NE(shown.find(" 0.500000 Celkom EUR||10000 pole"), std::string::npos) << shown;
}

// The settings window stays usable while the QR dialog waits for a payment, so the test can be
// clicked nested in that wait: it must neither ask for an identifier on the wait's session nor
// take the customer displays from the payment. Once the wait is over it runs.
TEST_F(QrPanelsBenchTest, WindowTestDoesNotRunWhileAQrPaymentWaits) {
    rest().answer("/api/v1/generateNewTransactionId",
                  R"({"transaction_id":"QR-51","created_at":"2026-12-17T10:00:00Z"})");
    broker();
    bench();
    module->qrId = "QR-pay-1";
    {
        ClickingPump pump([&] { bench().ButtonDspFormTestClick(form); });
        EXPECT_EQ(module->waitForPayment(600), "");
    }
    for (const std::string& call : displays.calls) {
        EXPECT_EQ(call.rfind("qrDisplay", 0), std::string::npos) << call;
        EXPECT_NE(call, "timer");
    }
    EXPECT_TRUE(rest().requests().empty());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, QStringLiteral("Test displeja"));
    EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("Prebieha QR platba.\r\nSkúste to neskôr."));

    displays.calls.clear();
    bench().ButtonDspFormTestClick(form);
    ASSERT_EQ(displays.calls.size(), 2u);
    EXPECT_NE(displays.calls[1].find("QR-51"), std::string::npos) << displays.calls[1];
}

TEST_F(QrPanelsBenchTest, WindowTestGoesOnWithoutAnIdentifier) {
    bench(); // the REST base answers nothing
    bench().ButtonDspFormTestClick(form);
    ASSERT_EQ(displays.calls.size(), 2u);
    EXPECT_NE(displays.calls[1].find("||10000 pole"), std::string::npos) << displays.calls[1];
}

TEST_F(QrPanelsBenchTest, BankTestShowsTheBankFieldsWithoutCallingTheService) {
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
        module->config().pd500.enable = enabled;
        bench().ButtonBankTestClick(form);
        ASSERT_EQ(displays.calls.size(), 2u);
        EXPECT_EQ(displays.calls[0], "timer");
        const std::string& shown = displays.calls[1];
        EXPECT_NE(shown.find("20261217"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("QR-NOT-USED"), std::string::npos) << shown;
        const std::string tail =
            std::string(" 0.500000 Celkom EUR||3000") + (enabled ? " pole" : "");
        ASSERT_GE(shown.size(), tail.size());
        EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail);
    }
    EXPECT_TRUE(rest().requests().empty());
    EXPECT_EQ(module->config().dspScreen.width, 700);
}

// ---- Certificate ----

class QrPanelsCertificate : public QrPanelsBenchTest {
protected:
    std::filesystem::path target() const { return dir / "CERT" / "clientAuthData.xml"; }
};

TEST_F(QrPanelsCertificate, AChosenFileIsCopiedOverTheCredentialsFileOwnerOnly) {
    bench();
    std::filesystem::remove(target());
    const auto chosen = dir / "stiahnute.xml";
    writeFileBytes(chosen, certs.clientAuthXml);
    dialogs.answers.push_back(QString::fromStdString(chosen.string()));
    bench().ButtonCertClick(form);

    EXPECT_EQ(form.EditCertPath, QString::fromStdString(chosen.string()));
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].title,
              QString::fromUtf8("Vyberte súbor s autentifikačnými údajmi."));
    EXPECT_EQ(dialogs.requests[0].initialDir,
              QString::fromStdString(dir.path().string()) + QStringLiteral("/CERT"));
    EXPECT_EQ(dialogs.requests[0]
                  .filter.split(QStringLiteral(";;"))
                  .at(dialogs.requests[0].filterIndex - 1),
              QStringLiteral("XML Files (*.xml)"));
    EXPECT_EQ(readFileBytes(target()), certs.clientAuthXml);
    struct stat st {};
    ASSERT_EQ(::stat(target().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::size_t leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "CERT")) {
        leftovers += entry.path().filename().string().rfind("clientAuthData.xml.", 0) == 0;
    }
    EXPECT_EQ(leftovers, 0u);
}

TEST_F(QrPanelsCertificate, TheCredentialsFileItselfIsNotCopiedHoweverItIsNamed) {
    bench();
    writeFileBytes(target(), "original");
    ::chmod(target().c_str(), 0640);
    struct stat before {};
    ASSERT_EQ(::stat(target().c_str(), &before), 0);
    for (const auto& name : {target(), dir / "CERT" / ".." / "CERT" / "clientAuthData.xml"}) {
        dialogs.answers.push_back(QString::fromStdString(name.string()));
        bench().ButtonCertClick(form);
        struct stat after {};
        ASSERT_EQ(::stat(target().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << name;
        EXPECT_EQ(after.st_mode & 0777, 0640u) << name;
        EXPECT_EQ(readFileBytes(target()), "original");
    }
}

TEST_F(QrPanelsCertificate, AFileThatCannotBeReadFailsAndKeepsTheCredentialsFile) {
    bench();
    writeFileBytes(target(), "original");
    dialogs.answers.push_back(QString::fromStdString((dir / "missing.xml").string()));
    EXPECT_THROW(bench().ButtonCertClick(form), Exception);
    EXPECT_EQ(readFileBytes(target()), "original");
    EXPECT_EQ(form.EditCertPath, QString::fromStdString((dir / "missing.xml").string()));

    // A cancelled dialog changes nothing.
    form.EditCertPath.clear();
    bench().ButtonCertClick(form);
    EXPECT_TRUE(form.EditCertPath.isEmpty());
}

// The copy is read back within maxAuthXmlSize: a chosen file longer than that is refused by the
// bytes read (a link to a file of the kernel's reports a size of 0 and goes on for gigabytes),
// and the credentials file stays as it was.
TEST_F(QrPanelsCertificate, AChosenFileIsCopiedOnlyUpToTheCredentialsFilesBound) {
    bench();
    writeFileBytes(dir / "exact.xml", std::string(maxAuthXmlSize, 'x'));
    writeFileBytes(dir / "longer.xml", std::string(maxAuthXmlSize + 1, 'x'));
    std::filesystem::create_symlink("/proc/self/pagemap", dir / "pagemap.xml");
    for (const char* name : {"longer.xml", "pagemap.xml"}) {
        SCOPED_TRACE(name);
        writeFileBytes(target(), "original");
        dialogs.answers.push_back(QString::fromStdString((dir / name).string()));
        EXPECT_THROW(bench().ButtonCertClick(form), Exception);
        EXPECT_TRUE(readFileBytes(target()) == "original") << "the credentials file stays";
    }
    dialogs.answers.push_back(QString::fromStdString((dir / "exact.xml").string()));
    bench().ButtonCertClick(form);
    EXPECT_TRUE(readFileBytes(target()) == std::string(maxAuthXmlSize, 'x')) << "copied whole";
}

TEST_F(QrPanelsCertificate, LoadTakesTheTypedPasswordAndKeepsItOnlyWhenTheCertificateLoaded) {
    installation.certPassword = "default-not-the-one";
    installation.scrambleKey = parseScrambleKey("0123456789abcdef");
    bench();
    module->credentials().reset();
    const QString title = QString::fromUtf8("Načítanie certifikátu");

    form.EditPassword = QStringLiteral("zle-heslo");
    bench().ButtonLoadCertifClick(form);
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_EQ(boxes.shown().back().caption, title);
    EXPECT_EQ(boxes.shown().back().text, QString::fromUtf8("Klientský certifikát nenačítaný."));
    EXPECT_EQ(boxes.shown().back().flags, 0x40030u);
    EXPECT_FALSE(module->credentials().loaded);
    EXPECT_NE(module->config().authSrv.psw, "zle-heslo");

    form.EditPassword = QString::fromStdString(certs.password);
    bench().ButtonLoadCertifClick(form);
    EXPECT_EQ(boxes.shown().back().text, QString::fromUtf8("Klientský certifikát načítaný."));
    EXPECT_EQ(boxes.shown().back().flags, 0x40040u);
    EXPECT_TRUE(module->credentials().loaded);
    EXPECT_EQ(module->config().authSrv.psw, certs.password);

    // Save writes it scrambled: never in the clear.
    ASSERT_TRUE(module->saveConfiguration());
    const std::string ini = readFileBytes(dir / "miravo.ini");
    EXPECT_NE(ini.find("PSW="), std::string::npos);
    EXPECT_EQ(ini.find(certs.password), std::string::npos);
    EXPECT_EQ(log().find(certs.password), std::string::npos);
}

TEST_F(QrPanelsCertificate, WithoutTheCredentialsFileNothingIsLoaded) {
    bench();
    module->credentials().reset();
    std::filesystem::remove(target());
    form.EditPassword = QString::fromStdString(certs.password);
    bench().ButtonLoadCertifClick(form);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, QString::fromUtf8("Klientský certifikát nenačítaný."));
    EXPECT_FALSE(module->credentials().loaded);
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
    settings["PD500"]["PORT"] = pty.device();
    bench();
    NoWindow window;
    CustomerDisplayDevices devices(module->config(), window, module->paymentAnswered,
                                   systemClock());
    module->setCustomerDisplays(&devices);

    // The test takes the port typed into the box, not the stored one.
    module->config().pd500.port = "/dev/lumira-no-such-port";
    form.ComboBoxDspPort = QString::fromStdString(pty.device());
    bench().ButtonDspTestClick(form);
    const std::string picture = "\x0C" + poleTestPicture();
    EXPECT_EQ(pty.readPeer(picture.size()), picture);

    module->config().pd500.port = pty.device();
    form.ComboBoxBrightness = 3;
    bench().ButtonSetBrightClick(form);
    EXPECT_EQ(pty.readPeer(3), "\x1F\x58\x04");
    EXPECT_EQ(pty.drainPeer(), "");
    EXPECT_TRUE(boxes.shown().empty());
    module->setCustomerDisplays(nullptr);
}

} // namespace
