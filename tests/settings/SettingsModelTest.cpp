// Loading, checking and saving the settings window's controls over a hub with real ini files.
#include "settings/SettingsFixture.h"

#include "platform/IniFile.h"
#include "settings/QrPanelsBench.h"
#include "shared/Define.h"
#include "terminals/TerminalCommon.h"

#include <functional>

namespace {

// Several values are chosen to differ from what a control can show or memory holds: vs_length=55
// is above the box's maximum of 20, and control_flag=2 becomes 6 in memory once posToEcr adds 4.
// The two protocol versions sit in different sections, so a test can tell which one a terminal
// type uses. The folder of input_file is expected not to exist, which the file dialog test relies
// on.
const std::string payIni =
    "[terminal]\n"
    "type=1\nhost=10.0.0.7\nport=20008\nprotocol=v116r02\n"
    "terminal_ID=T0012345\ncontrol_flag=2\n"
    "vs_mask=VS2023090001\nvs_start=3\nvs_length=55\nvs_isnum=1\n"
    "[timeouts]\nread=6000\nconnect=4000\nscan=700\ncardTimeout=90000\n"
    "info=12000\n"
    "[program]\nposToEcr=1\nrefund=1\ncancel=0\nrefundLast=1\njournal=0\n"
    "showNotify=0\ndebug=1\nstartTimeout=2500\ninput_file=/lumira-none/in.json\n"
    "infopath=/data/ans/info.txt\nprnEnable=1\n"
    "[RB4700]\nhost=10.0.0.9\nport=20543\nreadTimeout=8000\n"
    "connectTimeout=3000\nactive=1\nreleaseFile=0\nidentif=PK6100\n"
    "currency_3=1\ncurrency_8=1\n"
    "[csobEcr2]\nprotVersion=1.00\n";

// WIDTH, BAUD and TIME_INT lie outside what their controls offer, and both device ports are
// missing from the store's port list, so the tests can see whether a Save keeps what the window
// cannot show. PICTS is a bit mask: 5 is 1 + 4, pictures 1 and 3. [PD500] has to stay the last
// section, because qrIniShownConverted appends keys to the end of this text.
const std::string qrIni = "[QR_CODE]\nQR_ENABLE=1\nIS_PRODUCT=0\nCURRENCY=3\nPRNDIRECT=1\n"
                          "PRINTONPRN=1\nPRNPORT=/dev/pts/7\nIPPORT=9100\nIPHOST=10.0.0.5\n"
                          "FILE=/data/qr.txt\nPRNIP=1\nPRNFILE=0\nTICKET=1\n"
                          "[AUTHSRV]\nCONN_TIM=4000\nREAD_TIM=4500\n"
                          "[NOPSRV]\nPORT=8883\nCONN_TIM=5100\nREAD_TIM=1100\nPING_TIM=0\nLOG=4\n"
                          "BANK_TIM=9000\nCLOSE=1\nGET_ID=0\nRECON_TIM=30\nKEEP_TIM=60\n"
                          "[BANK]\nIBAN=SK3112000000198742637541\nVS=123\nSS=45\nKS=0008\n"
                          "MSG=Platba\nFIRMA=Obchod s.r.o.\nMENA=EUR\nPAYVER=1\n"
                          "[DSPSCREEN]\nLEFT=1920\nTOP=-5\nWIDTH=1920\nHEIGH=300\nSCREEN=1\n"
                          "SHOW_WIN=1\n"
                          "[PD500]\nENABLE=1\nPORT=/dev/ttyACM9\nBAUD=4800\nBRIGHT=3\n"
                          "HEAD=Hlava\nLINE_1=Riadok_1\nLINE_2=Riadok_2\nFOOT=Pata\n"
                          "FOOT_SCROLL=1\nCELKOM=Spolu\nTIME_STB=30\nTIME_INT=400\nPICTS=5\n";

// Opens the file anew on each call, so the result is what is on disk and not what the hub or the
// store holds. The "<missing>" default separates an absent key from one with an empty value.
std::string readKey(const std::filesystem::path& file, const char* section, const char* key) {
    return IniFile(file).readString(section, key, "<missing>");
}

class SettingsModelTest : public SettingsFixture {
protected:
    // Needs makeSettings first, since the model does not exist before it. Loading also reads
    // miravo.ini again, which raises the store's reload counter and replaces its settings in
    // memory.
    SettingsForm loaded() {
        SettingsForm form;
        model->loadSettings(form);
        return form;
    }
};

TEST_F(SettingsModelTest, LoadShowsEveryPanelsSettings) {
    makeSettings(payIni, qrIni);
    SettingsForm f;
    // A password left from earlier typing must be gone after loading, so the field starts filled
    // and the table below expects it empty.
    f.EditPassword = QStringLiteral("typed before");
    model->loadSettings(f);

    // The shown values are copied into the table when it is built, after loadSettings, so later
    // changes to the form do not reach it. The control's name is there for the failure message.
    const struct {
        const char* control;
        QString shown;
        QString expected;
    } texts[] = {
        {"EditHost", f.EditHost, "10.0.0.7"},
        {"EditPort", f.EditPort, "20008"},
        {"EditProtVersion", f.EditProtVersion, "v116r02"},
        {"EditConnTimeout", f.EditConnTimeout, "4000"},
        {"EditReadTimeout", f.EditReadTimeout, "6000"},
        {"EditScanTimeout", f.EditScanTimeout, "700"},
        {"EditStartTimeout", f.EditStartTimeout, "2500"},
        {"EditCardTimeout", f.EditCardTimeout, "90000"},
        {"EditTermID", f.EditTermID, "T0012345"},
        {"LabelTerminal_ID", f.LabelTerminal_ID, "T0012345"},
        {"EditVsMask", f.EditVsMask, "VS2023090001"},
        {"EditRbHost", f.EditRbHost, "10.0.0.9"},
        {"EditRbPort", f.EditRbPort, "20543"},
        {"EditConnTimeoutRb", f.EditConnTimeoutRb, "3000"},
        {"EditReadTimeoutRb", f.EditReadTimeoutRb, "8000"},
        {"EditInfoTimeout", f.EditInfoTimeout, "12000"},
        {"EditInfoRb", f.EditInfoRb, "/data/ans/info.txt"},
        {"EditInputFile", f.EditInputFile, "/lumira-none/in.json"},
        {"EditEsciResponse", f.EditEsciResponse, "PK6100"},
        {"EditBankIban", f.EditBankIban, "SK3112000000198742637541"},
        {"EditBankVs", f.EditBankVs, "123"},
        {"EditBankSs", f.EditBankSs, "45"},
        {"EditBankKs", f.EditBankKs, "0008"},
        {"EditBankMsg", f.EditBankMsg, "Platba"},
        {"EditBankOwner", f.EditBankOwner, "Obchod s.r.o."},
        {"EditBankMena", f.EditBankMena, "EUR"},
        {"EditAuthConnTimeout", f.EditAuthConnTimeout, "4000"},
        {"EditAuthReadTimeout", f.EditAuthReadTimeout, "4500"},
        {"EditPassword", f.EditPassword, ""},
        {"EditNopPort", f.EditNopPort, "8883"},
        {"EditNopConnTimeout", f.EditNopConnTimeout, "5100"},
        {"EditNopReadTimeout", f.EditNopReadTimeout, "1100"},
        {"EditNopPingTimeout", f.EditNopPingTimeout, "0"},
        {"EditNopBankTimeout", f.EditNopBankTimeout, "9000"},
        {"EditReconnectTimeout", f.EditReconnectTimeout, "30"},
        {"EditKeepTimeout", f.EditKeepTimeout, "60"},
        {"ComboBoxDspPort", f.ComboBoxDspPort, "/dev/ttyACM9"}, // not listed, still shown
        {"ComboBoxDspBaud", f.ComboBoxDspBaud, "9600"},         // 4800 is not offered
        {"ComboBoxDspBaudNew", f.ComboBoxDspBaudNew, "115200"},
        {"EditDspHead", f.EditDspHead, "Hlava"},
        {"EditBodyLine1", f.EditBodyLine1, "Riadok 1"},
        {"EditBodyLine2", f.EditBodyLine2, "Riadok 2"},
        {"EditDspFooter", f.EditDspFooter, "Pata"},
        {"EditCelkom", f.EditCelkom, "Spolu"},
        {"ComboBoxPrinterPort", f.ComboBoxPrinterPort, "/dev/pts/7"},
        {"EditQrPrnIp", f.EditQrPrnIp, "10.0.0.5"},
        {"EditQrPrnFile", f.EditQrPrnFile, "/data/qr.txt"},
    };
    for (const auto& t : texts) {
        EXPECT_EQ(t.shown, t.expected) << t.control;
    }

    // Numbers are limited to the range of their box: 55 becomes 20, 1920 becomes 800 and 400
    // becomes 255. rgPrinter runs opposite to its key, PRNDIRECT=1 showing as index 0, while
    // rgPayments takes CURRENCY=3 directly as its index.
    const struct {
        const char* control;
        int shown;
        int expected;
    } values[] = {
        {"ComboBoxTerminal", f.ComboBoxTerminal, 1},
        {"ComboBoxCtrlFlag", f.ComboBoxCtrlFlag, 2}, // 6 in memory with posToEcr
        {"EditVsStart", f.EditVsStart, 3},
        {"EditVsLength", f.EditVsLength, 20}, // the box's maximum
        {"rgPayments", f.rgPayments, 3},
        {"NumberBoxLeft", f.NumberBoxLeft, 1920}, // no range: the whole value
        {"NumberBoxTop", f.NumberBoxTop, -5},
        {"NumberBoxWidth", f.NumberBoxWidth, 800},
        {"NumberBoxHeigh", f.NumberBoxHeigh, 300},
        {"NumberBoxDisplay", f.NumberBoxDisplay, 1},
        {"ComboBoxPayMe", f.ComboBoxPayMe, 1},
        {"cbbLogger", f.cbbLogger, 4},
        {"ComboBoxBrightness", f.ComboBoxBrightness, 3},
        {"EditTimeStandby", f.EditTimeStandby, 30},
        {"EditTimeRotation", f.EditTimeRotation, 255},
        {"rgPrinter", f.rgPrinter, 0}, // PRNDIRECT: "Externá"
        {"EditQrPrnPort", f.EditQrPrnPort, 9100},
    };
    for (const auto& v : values) {
        EXPECT_EQ(v.shown, v.expected) << v.control;
    }

    // CheckBoxPay starts at currency_2, so the index is the currency number less 2: currency_3 is
    // element 1 and currency_8 is element 6.
    const struct {
        const char* control;
        bool shown;
        bool expected;
    } checks[] = {
        {"CheckBoxFromPosToEcr", f.CheckBoxFromPosToEcr, true},
        {"CheckBoxRefund", f.CheckBoxRefund, true},
        {"CheckBoxLastRefund", f.CheckBoxLastRefund, true},
        {"CheckBoxCancel", f.CheckBoxCancel, false},
        {"CheckBoxNotifyIcon", f.CheckBoxNotifyIcon, false},
        {"CheckBoxJournalFile", f.CheckBoxJournalFile, false},
        {"CheckBoxDebug", f.CheckBoxDebug, true},
        {"CheckBoxIsNum", f.CheckBoxIsNum, true},
        {"CheckBoxPay3", f.CheckBoxPay[1], true},
        {"CheckBoxPay4", f.CheckBoxPay[2], false},
        {"CheckBoxPay8", f.CheckBoxPay[6], true},
        {"CheckBoxRB4700", f.CheckBoxRB4700, true},
        {"CheckBoxReleaseFile", f.CheckBoxReleaseFile, false},
        {"CheckBoxPrinterEnable", f.CheckBoxPrinterEnable, true},
        {"CheckBoxQrCode", f.CheckBoxQrCode, true},
        {"CheckBoxProdukcne", f.CheckBoxProdukcne, false},
        {"CheckBoxMqttClose", f.CheckBoxMqttClose, true},
        {"CheckBoxGenId", f.CheckBoxGenId, false},
        {"CheckBoxDisplayEnable", f.CheckBoxDisplayEnable, true},
        {"CheckBoxScroll", f.CheckBoxScroll, true},
        {"CheckBoxShowQrWindow", f.CheckBoxShowQrWindow, true},
        {"CheckBoxPrinter", f.CheckBoxPrinter, true},
        {"CheckBoxPrintOnIp", f.CheckBoxPrintOnIp, true},
        {"CheckBoxPrintOnLZ", f.CheckBoxPrintOnLZ, false},
        {"CheckBoxPotvrdenka", f.CheckBoxPotvrdenka, true},
    };
    for (const auto& c : checks) {
        EXPECT_EQ(c.shown, c.expected) << c.control;
    }
    // PICTS=5 is binary 101, which ticks the first and third entries of the list.
    EXPECT_EQ(f.CheckListBoxPict, (std::array<bool, 10>{true, false, true, false, false, false,
                                                        false, false, false, false}));
    EXPECT_EQ(f.ComboBoxDspPortItems, store->ports);
    // The list of ports changes while the window is open, as when a device is unplugged.
    // Refreshing replaces the offered items and must leave the chosen text alone, even when it is
    // not among them.
    store->ports = QStringList{QStringLiteral("ttyS1")};
    model->refreshPrinterPorts(f);
    EXPECT_EQ(f.ComboBoxPrinterPortItems, store->ports);
    EXPECT_EQ(f.ComboBoxPrinterPort, QStringLiteral("/dev/pts/7")) << "the configured port stays";
    // makeSettings sets the counter back to 0 after its own read, so this one comes from
    // loadSettings; refreshing the printer ports adds none.
    EXPECT_EQ(store->reloads, 1) << "miravo.ini is read again";
}

TEST_F(SettingsModelTest, ProtocolEditFollowsTheTerminalType) {
    // Type 1 shows [terminal] protocol and type 2 shows [csobEcr2] protVersion. Type 0 has no
    // version, and 7 stands for a type the window does not know, which must give an empty edit and
    // not the version of some other type.
    for (const auto& [type, shown] : {std::pair{"0", ""}, std::pair{"1", "v116r02"},
                                      std::pair{"2", "1.00"}, std::pair{"7", ""}}) {
        // Both ini files and the model are built anew in each round, so no round sees the type of
        // the one before.
        makeSettings(std::string("[terminal]\nprotocol=v116r02\ntype=") + type +
                     "\n[csobEcr2]\nprotVersion=1.00\n");
        const SettingsForm f = loaded();
        EXPECT_EQ(f.EditProtVersion, QString::fromLatin1(shown)) << "type " << type;
    }
}

TEST_F(SettingsModelTest, TerminalComboTakesTheTypeAtOnce) {
    makeSettings(payIni, qrIni);
    SettingsForm f = loaded();
    // A change of type fills in that type's port and its configured version. The terminal ID stays
    // for the two real types and is emptied for NONE, along with the version.
    const struct {
        int index;
        const char* version;
        const char* port;
        const char* terminalId;
    } cases[] = {
        {TerminalType::CSOB, "1.00", "53535", "T0012345"},
        {TerminalType::GP, "v116r02", "20008", "T0012345"},
        {TerminalType::NONE, "", "0", ""},
    };
    // The rounds share one form and one hub, as when an operator steps through the combo without
    // closing the window.
    for (const auto& c : cases) {
        f.ComboBoxTerminal = c.index;
        model->ComboBoxTerminalChange(f);
        // The new type is in the hub's memory before any Save, which is why closing the window has
        // to be able to undo it.
        EXPECT_EQ(hub->config().type, c.index);
        EXPECT_EQ(f.EditProtVersion, QString::fromLatin1(c.version)) << c.index;
        EXPECT_EQ(f.EditPort, QString::fromLatin1(c.port)) << c.index;
        EXPECT_EQ(f.EditTermID, QString::fromLatin1(c.terminalId)) << c.index;
    }
    EXPECT_EQ(readKey(payIniPath(), "terminal", "type"), "1") << "nothing written";

    // Position 0 is no character of the mask, so the start of 3 from the file stays. A position
    // inside the text, here 7, becomes the new start.
    SettingsModel::EditVsMaskMouseUp(f, 0); // in front of the first character
    EXPECT_EQ(f.EditVsStart, 3);
    SettingsModel::EditVsMaskMouseUp(f, 7);
    EXPECT_EQ(f.EditVsStart, 7);
}

// miravo.ini with values the controls show converted (a relative slip file, a port above the
// box's 65000, a width above its 800, an interval above its 255) and colours of its own.
std::string qrIniShownConverted() {
    // Works on a copy, so the shared qrIni keeps its values for the other tests.
    std::string ini = qrIni;
    const auto replace = [&ini](const std::string& from, const std::string& to) {
        // Replaces the first match. If the searched text is no longer in qrIni, find returns npos
        // and replace throws, so an edit of the base text cannot silently turn these cases into
        // ones that convert nothing.
        ini.replace(ini.find(from), from.size(), to);
    };
    replace("FILE=/data/qr.txt", "FILE=qr.txt");
    replace("IPPORT=9100", "IPPORT=65535");
    // Appended without a section header, the two colours land in [PD500], the last section of
    // qrIni.
    return ini + "CT_HEAD=255\nCB_HEAD=65280\n";
}

// The buttons of the settings window that act at once: each leaves a value in memory (the
// terminal link, the protocol version, the type, the terminal ID a detection reports, the display
// geometry and slide show the display buttons take, the slip printer's controls the test print
// takes, a colour); and the certificate buttons, which hold theirs for Save. The credentials file
// "<credentials/>" opens with the saved password "stare-heslo", "nove.xml" with "nove-heslo".
class SettingsButtonsTest : public SettingsModelTest {
protected:
    // The table tests call this again for each row, so it must rebuild everything a row may have
    // changed: hub, files, store, form and bench.
    void SetUp() override {
        // Has to be set before makeSettings, because the store takes its own copy of the
        // installation settings there. The ini text has no PSW line, so this is where the saved
        // password the tests expect comes from.
        installation.certPassword = "stare-heslo";
        makeSettings(payIni, qrIniShownConverted());
        form = loaded();
        // Built after makeSettings, which replaces the store the bench works on. A bench kept from
        // an earlier row would refer to a store that is gone.
        bench.emplace(QString::fromStdString(dir.path().string()), *store);
        // The program folder itself serves as the CERT folder. The trailing separator is part of
        // what certDir hands out.
        store->cert = QString::fromStdString(dir.path().string()) + u'/';
        writeFileBytes(credentialsFile(), "<credentials/>");
        writeFileBytes(dir / "nove.xml", "<nove/>");
        store->opens = {{"<credentials/>", "stare-heslo"}, {"<nove/>", "nove-heslo"}};
    }

    std::filesystem::path credentialsFile() const {
        return dir / HeaderConstants::clientAuthDataName.toStdString();
    }
    // "..." picks the file.
    void choose(const std::filesystem::path& file) {
        // The answer is queued before the click, since the dialog takes it while the click runs.
        // With no answer queued, the dialog counts as cancelled.
        dialogs.answers.push_back(QString::fromStdString(file.string()));
        model->certificate().ButtonCertClick(form);
    }
    // "Načítaj" with the typed password.
    void load(const char* password) {
        // Load works with the password typed in the form and the file picked by the last choose,
        // so a row that loads a new file calls choose first.
        form.EditPassword = QString::fromUtf8(password);
        model->certificate().ButtonLoadCertifClick(form);
    }

    std::string payKey(const char* section, const char* key) const {
        return readKey(payIniPath(), section, key);
    }
    std::string qrKey(const char* section, const char* key) const {
        return readKey(qrIniPath(), section, key);
    }
    // The certificate password as a fresh read of miravo.ini unscrambles it.
    std::string filePassword() const {
        // Reads into an object of its own, leaving the store's settings untouched. It needs the
        // same installation settings as the store, because the password is scrambled in the file
        // with their key.
        QrConfig read;
        loadQrConfig(read, qrIniPath().string(), installation);
        return read.authSrv.psw;
    }

    SettingsForm form;
    std::optional<QrPanelsBench> bench;
};

// A Save writes what the window shows: a value a button left in memory that the window does not
// show keeps the file's line as read, and the running program takes the file's value again; what
// the operator typed or set with a button's own controls is written. A close after the Save keeps
// the saved value.
TEST_F(SettingsButtonsTest, ASaveWritesWhatTheWindowShowsNotWhatAButtonLeftInMemory) {
    // The actions and the two readers are functions because they run after SetUp has rebuilt the
    // objects; they reach them through this and so see the new ones. File and memory share one
    // expected value, since a Save must leave both the same.
    const struct {
        const char* name;
        std::function<void()> act;
        std::function<std::string()> inFile;
        std::function<std::string()> inMemory;
        const char* expected;
    } cases[] = {
        {"terminal Test on port 1",
         [this] { hub->configureTerminalLink("10.0.0.7", 1, 4000, 6000, 700); },
         [this] { return payKey("terminal", "port"); },
         [this] { return std::to_string(hub->terminalLinkSettings().port); }, "20008"},
        {"print-manager Test on port 1", [this] { hub->retargetPrintManagerLink("10.0.0.9", 1); },
         [this] { return payKey("RB4700", "port"); },
         [this] { return std::to_string(hub->printManagerLinkSettings().port); }, "20543"},
        {"Send with another protocol version", [this] { hub->setProtocolVersion("v999"); },
         [this] { return payKey("terminal", "protocol"); },
         [this] { return hub->config().protocol; }, "v116r02"},
        {"a type taken without the combo showing it",
         [this] { hub->config().type = TerminalType::CSOB; },
         [this] { return payKey("terminal", "type"); },
         [this] { return std::to_string(hub->config().type); }, "1"},
        {"a terminal ID a Test detected without the window showing it",
         [this] { setTerminalId(*hub, "T9999999"); },
         [this] { return payKey("terminal", "terminal_ID"); },
         [this] { return hub->config().terminalId; }, "T0012345"},
        {"the Bank test with the width shown clamped", [this] { bench->ButtonBankTestClick(form); },
         [this] { return qrKey("DSPSCREEN", "WIDTH"); },
         [this] { return std::to_string(store->config().dspScreen.width); }, "1920"},
        {"the display test after the operator typed a top",
         [this] {
             // The top is typed over the loaded -5, so it counts as the operator's own value and
             // is written, unlike the width in the row above, which is merely shown as 800 for
             // 1920.
             form.NumberBoxTop = 7;
             bench->ButtonDspFormTestClick(form);
         },
         [this] { return qrKey("DSPSCREEN", "TOP"); },
         [this] { return std::to_string(store->config().dspScreen.top); }, "7"},
        {"the slide show set with the interval shown clamped",
         [this] { bench->ButtonSetPictureClick(form); },
         [this] { return qrKey("PD500", "TIME_INT"); },
         [this] { return std::to_string(store->config().pd500.timeInt); }, "400"},
        {"the test print's relative slip file",
         [this] {
             // A second model over the same hub and store takes the controls, so the fixture's
             // model has to notice the changed values at Save without having stored them itself.
             SettingsModel(*hub, *store).storeSlipPrinterControls(form); // as TestPrint
         },
         [this] { return qrKey("QR_CODE", "FILE"); },
         [this] { return store->config().qrCode.file; }, "qr.txt"},
        {"the test print's port shown clamped",
         [this] { SettingsModel(*hub, *store).storeSlipPrinterControls(form); },
         [this] { return qrKey("QR_CODE", "IPPORT"); },
         [this] { return std::to_string(store->config().qrCode.ipPort); }, "65535"},
        {"a header colour set on the colour page",
         [this] {
             // Index 0 selects the header. The colour page has its own button, so these values
             // count as set by the operator and the file gets the new one in decimal: 0x123456 is
             // 1193046.
             form.ComboBoxColor = 0;
             form.EditColorText = 0x123456;
             form.EditColorBkg = 0x654321;
             bench->ButtonColorClick(form);
         },
         [this] { return qrKey("PD500", "CT_HEAD"); },
         [this] { return std::to_string(store->config().pd500.ctHead); }, "1193046"},
        {"the password a chosen certificate was loaded with",
         [this] {
             // Choosing and loading leave the password in force alone. It reaches memory and the
             // file with the Save below.
             choose(dir / "nove.xml");
             load("nove-heslo");
         },
         [this] { return filePassword(); }, [this] { return store->config().authSrv.psw; },
         "nove-heslo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the row from untouched files and a newly loaded form; otherwise the Save of the
        // row before would set the values this one starts from.
        SetUp();
        c.act();
        // A refused field would stop the Save before it stores anything, and the checks after it
        // would then say nothing about saving.
        ASSERT_FALSE(model->ButtonSaveConfigClick(form).badField);
        EXPECT_EQ(c.inFile(), c.expected);
        EXPECT_EQ(c.inMemory(), c.expected);
        // Closing restores the values in force. After a Save those must be the saved ones and not
        // those from when the window was opened.
        model->settingsClosed();
        EXPECT_EQ(c.inMemory(), c.expected) << "a close after the Save";
    }
}

// A close without Save puts back on the values in force what the buttons took at once, and
// writes nothing.
TEST_F(SettingsButtonsTest, ACloseWithoutSavePutsBackWhatTheButtonsTookAtOnce) {
    // Here inForce is the value from before the button was pressed, and it is what memory has to
    // hold again after the close.
    const struct {
        const char* name;
        std::function<void()> act;
        std::function<std::string()> inMemory;
        const char* inForce;
    } cases[] = {
        {"a terminal ID a Test detected", [this] { setTerminalId(*hub, "T9999999"); },
         [this] { return hub->config().terminalId; }, "T0012345"},
        {"the Bank test's geometry",
         [this] {
             // Every value of the geometry changes: four are typed, and the width changes because
             // the box shows 800 for the file's 1920.
             form.NumberBoxLeft = 10;
             form.NumberBoxTop = 20;
             form.NumberBoxHeigh = 250;
             form.NumberBoxDisplay = 0;
             bench->ButtonBankTestClick(form);
         },
         [this] {
             // The five numbers are joined into one text, so a single comparison notices a
             // geometry that is put back in part.
             const DspScreenSettings& s = store->config().dspScreen;
             return std::to_string(s.left) + " " + std::to_string(s.top) + " " +
                    std::to_string(s.width) + " " + std::to_string(s.heigh) + " " +
                    std::to_string(s.screen);
         },
         "1920 -5 1920 300 1"},
        {"the display test's width", [this] { bench->ButtonDspFormTestClick(form); },
         [this] { return std::to_string(store->config().dspScreen.width); }, "1920"},
        {"the header colours",
         [this] {
             // The text and background colours of the header are taken together, so both 255 and
             // 65280 have to come back.
             form.ComboBoxColor = 0;
             form.EditColorText = 0x123456;
             form.EditColorBkg = 0x654321;
             bench->ButtonColorClick(form);
         },
         [this] {
             const Pd500Settings& d = store->config().pd500;
             return std::to_string(d.ctHead) + " " + std::to_string(d.cbHead);
         },
         "255 65280"},
        {"the slide show",
         [this] {
             // The standby time is typed over 30, the interval of 400 is shown as 255, and picture
             // 2 joins pictures 1 and 3. So all three values of the slide show are disturbed
             // before the close.
             form.EditTimeStandby = 7;
             form.CheckListBoxPict[1] = true;
             bench->ButtonSetPictureClick(form);
         },
         [this] {
             const Pd500Settings& d = store->config().pd500;
             return std::to_string(d.timeStb) + " " + std::to_string(d.timeInt) + " " +
                    std::to_string(d.picts);
         },
         "30 400 5"},
        {"the test print's slip printer",
         [this] { SettingsModel(*hub, *store).storeSlipPrinterControls(form); },
         [this] {
             // Nothing is typed in this case. File and port change in memory merely because the
             // controls show them converted, the port as 65000 for 65535.
             const QrCodeSettings& q = store->config().qrCode;
             return q.file + " " + std::to_string(q.ipPort);
         },
         "qr.txt 65535"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Taken after SetUp, which writes both files, and before the action, so a write by the
        // button itself is noticed as well as one by the close.
        const std::string payBefore = readFileBytes(payIniPath());
        const std::string qrBefore = readFileBytes(qrIniPath());
        c.act();
        // Guards the row against proving nothing: if the button had left memory alone, the value
        // after the close would match without anything being put back.
        ASSERT_NE(c.inMemory(), c.inForce) << "the button took it at once";
        model->settingsClosed();
        EXPECT_EQ(c.inMemory(), c.inForce);
        EXPECT_EQ(readFileBytes(payIniPath()), payBefore) << "nothing written";
        EXPECT_EQ(readFileBytes(qrIniPath()), qrBefore) << "nothing written";
    }
}

// A chosen credentials file and its password go in force with Save, together or not at all: what
// the next start reads (the credentials file, [AUTHSRV] PSW) and the credentials loaded for this
// run always belong together. A close without Save leaves all three as they were.
TEST_F(SettingsButtonsTest, ACredentialsFileAndItsPasswordGoInForceOnlyTogetherWithSave) {
    // The text of the box that reports a complete success. The rows compare it with the last box
    // shown, to tell a full Save from one that left the credentials out.
    const QString saved = QString::fromUtf8("Konfigurácia programu uložená.");
    // The expected file, password and loaded credentials are given separately because a mix is the
    // failure this test looks for, such as the new file beside the old password.
    const struct {
        const char* name;
        std::function<void()> act;
        bool save;
        const char* file;     // the credentials file after the close
        const char* password; // [AUTHSRV] PSW in the file and in memory after the close
        const char* loaded;   // the credentials Save loaded ("": none)
        bool savedBox;
    } cases[] = {
        {"chosen and loaded, closed without Save",
         [this] {
             choose(dir / "nove.xml");
             load("nove-heslo");
         },
         false, "<credentials/>", "stare-heslo", "", false},
        {"chosen and loaded, saved",
         [this] {
             choose(dir / "nove.xml");
             load("nove-heslo");
         },
         true, "<nove/>", "nove-heslo", "<nove/>", true},
        {"chosen without Load, opening with the saved password",
         [this] {
             // This file opens with the password already saved, so Save can put it in force
             // without a Load. The next row chooses a file for which that password fails, and
             // everything stays as it was.
             writeFileBytes(dir / "obnovene.xml", "<obnovene/>");
             store->opens["<obnovene/>"] = "stare-heslo";
             choose(dir / "obnovene.xml");
         },
         true, "<obnovene/>", "stare-heslo", "<obnovene/>", true},
        {"chosen without Load, not opening with the saved password",
         [this] { choose(dir / "nove.xml"); }, true, "<credentials/>", "stare-heslo", "", false},
        {"loaded, then another file chosen",
         [this] {
             // The second choice makes the earlier Load void. "nove-heslo" belongs to nove.xml and
             // does not open ine.xml, so Save must not pair the two, nor fall back on the file
             // chosen first.
             choose(dir / "nove.xml");
             load("nove-heslo");
             writeFileBytes(dir / "ine.xml", "<ine/>");
             store->opens["<ine/>"] = "ine-heslo";
             choose(dir / "ine.xml");
         },
         true, "<credentials/>", "stare-heslo", "", false},
        {"loaded, then a Load that failed",
         [this] {
             choose(dir / "nove.xml");
             load("nove-heslo");
             // A failed Load also cancels the successful one before it. Save then keeps the old
             // credentials instead of using the password that worked a moment ago.
             load("zle-heslo");
         },
         true, "<credentials/>", "stare-heslo", "", false},
        {"chosen and loaded, miravo.ini not written",
         [this] {
             choose(dir / "nove.xml");
             load("nove-heslo");
             // Set after the Load, so the failure strikes when Save writes miravo.ini. The new
             // credentials file must not stay in place then, because the ini would still hold the
             // old password.
             store->failSave = true;
         },
         true, "<credentials/>", "stare-heslo", "", false},
        {"another file chosen, then the credentials file itself",
         [this] {
             // Picking the credentials file that is already in place withdraws the earlier choice.
             // Nothing is left to put in force, so Save loads no credentials and still reports
             // success.
             choose(dir / "nove.xml");
             choose(credentialsFile());
         },
         true, "<credentials/>", "stare-heslo", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.act();
        // Checked in every row, also those that save: neither choosing nor loading may touch the
        // file in the CERT folder.
        EXPECT_EQ(readFileBytes(credentialsFile()), "<credentials/>") << "held until Save";
        if (c.save) {
            ASSERT_FALSE(model->ButtonSaveConfigClick(form).badField);
            // Only the last box is compared, because the certificate buttons may show boxes before
            // the Save and SetUp does not clear those of earlier rows.
            EXPECT_EQ(boxes.shown().back().text == saved, c.savedBox)
                << boxes.shown().back().text.toStdString();
        }
        model->settingsClosed();
        EXPECT_EQ(readFileBytes(credentialsFile()), c.file);
        EXPECT_EQ(filePassword(), c.password);
        // The file and the memory are checked apart, since the running program uses the one and
        // the next start reads the other.
        EXPECT_EQ(store->config().authSrv.psw, c.password);
        // The store fills this when loadCertificate succeeds, so an empty text means that Save put
        // no credentials in force for this run.
        EXPECT_EQ(store->loaded, c.loaded);
    }
}

// The terminal combo and Send take a type and a version at once, the test print the slip
// printer's controls: a close without Save puts the values in force back; after a Save the saved
// ones stay.
TEST_F(SettingsModelTest, ACloseWithoutSavePutsBackWhatTheHandlersTookAtOnce) {
    // The first half closes without a Save, the second saves and then closes. The same model
    // serves both, so the close in the middle also has to leave it fit for further use.
    makeSettings(payIni, qrIni);
    SettingsForm f = loaded();
    f.ComboBoxTerminal = TerminalType::CSOB;
    model->ComboBoxTerminalChange(f);
    // The type is CSOB by now, so this goes to protVersion and not to protocol. That is why the
    // close must bring back 1.00 there, while protocol still holds v116r02.
    hub->setProtocolVersion("1.07"); // as Send does with the edit's text
    f.EditQrPrnIp = QStringLiteral("10.9.9.9");
    model->storeSlipPrinterControls(f); // as the test print does
    // Without these two checks the test would also pass if the handlers had taken nothing at once.
    ASSERT_EQ(hub->config().type, TerminalType::CSOB);
    ASSERT_EQ(store->config().qrCode.ipHost, "10.9.9.9");

    model->settingsClosed();
    EXPECT_EQ(hub->config().type, TerminalType::GP);
    EXPECT_EQ(hub->config().protVersion, "1.00");
    EXPECT_EQ(hub->config().protocol, "v116r02");
    EXPECT_EQ(store->config().qrCode.ipHost, "10.0.0.5");
    EXPECT_EQ(readFileBytes(payIniPath()), payIni) << "nothing written";

    // The form still shows what was typed before the close, so it is loaded again from the values
    // put back.
    f = loaded();
    f.ComboBoxTerminal = TerminalType::CSOB;
    model->ComboBoxTerminalChange(f);
    // The Save makes CSOB the value in force. The close that follows finds nothing to undo.
    ASSERT_FALSE(model->ButtonSaveConfigClick(f).badField);
    model->settingsClosed();
    EXPECT_EQ(hub->config().type, TerminalType::CSOB);
    EXPECT_EQ(readKey(payIniPath(), "terminal", "type"), "2");
}

TEST_F(SettingsModelTest, SaveStoresBothFilesAndReadsThemBack) {
    makeSettings(payIni, qrIni);
    SettingsForm f = loaded();
    f.EditScanTimeout = QStringLiteral("250");
    f.EditCardTimeout = QStringLiteral("60000");
    f.EditHost = QStringLiteral("192.168.1.20");
    f.EditPort = QStringLiteral("53535");
    // The combo is set without its change handler, so Save has to take the type from the form
    // itself. The version below then belongs to CSOB and goes to [csobEcr2], not to [terminal].
    f.ComboBoxTerminal = TerminalType::CSOB;
    f.EditProtVersion = QStringLiteral("1.01");
    f.EditRbPort = QStringLiteral("20544");
    f.CheckBoxPay[0] = true;                  // currency_2
    f.EditKeepTimeout = QStringLiteral("-1"); // a value the file may hold stays valid
    f.EditNopPort = QStringLiteral("1883");
    // Save does not store the authorisation host. The typed text must leave no HOST key in the
    // file and must be gone from the form afterwards.
    f.EditAuthSrv = QStringLiteral("https://typed.example/api/v1/");
    f.rgPrinter = 1;              // "eKasa"
    // Pictures 1 and 3 are ticked from the file; the second one makes the mask 1 + 2 + 4 = 7.
    f.CheckListBoxPict[1] = true; // pictures 1, 2, 3
    f.ComboBoxDspPort = QStringLiteral("/dev/pts/3");
    f.EditInputFile = QStringLiteral("in/termin.json"); // relative: in the program's folder

    // The second round saves the form as the first one left it, refilled from what was read back.
    // Values that are converted for display, such as the clamped width, must not drift when saved
    // twice.
    for (int round = 0; round < 2; ++round) { // a repeated Save changes nothing more
        const auto outcome = model->ButtonSaveConfigClick(f);
        ASSERT_FALSE(outcome.badField);
        EXPECT_TRUE(outcome.configSaved);
        EXPECT_TRUE(outcome.qrSaved);
    }
    const PayConfig& c = hub->config();
    EXPECT_EQ(c.scan, 250);
    EXPECT_EQ(c.cardTimeout, 60000);
    EXPECT_EQ(c.type, TerminalType::CSOB);
    EXPECT_EQ(c.protVersion, "1.01");
    EXPECT_EQ(c.protocol, "v116r02") << "only the selected type's version";
    EXPECT_EQ(c.controlFlag, 6) << "written 2, read back with posToEcr's 4";
    EXPECT_EQ(c.inputFile, (dir / "in" / "termin.json").string());
    // The links in use take the new host and ports with the Save, without a restart of the hub.
    EXPECT_EQ(hub->terminalLinkSettings().host, "192.168.1.20");
    EXPECT_EQ(hub->terminalLinkSettings().port, 53535);
    EXPECT_EQ(hub->printManagerLinkSettings().port, 20544);

    EXPECT_EQ(readKey(payIniPath(), "timeouts", "scan"), "250");
    EXPECT_EQ(readKey(payIniPath(), "terminal", "control_flag"), "2");
    EXPECT_EQ(readKey(payIniPath(), "terminal", "port"), "53535");
    EXPECT_EQ(readKey(payIniPath(), "csobEcr2", "protVersion"), "1.01");
    EXPECT_EQ(readKey(payIniPath(), "RB4700", "currency_2"), "1");
    EXPECT_EQ(readKey(qrIniPath(), "NOPSRV", "KEEP_TIM"), "-1");
    EXPECT_EQ(readKey(qrIniPath(), "NOPSRV", "PORT"), "1883");
    // The printer kind 1 is stored as PRNDIRECT=0, the reverse of how the form reads it.
    EXPECT_EQ(readKey(qrIniPath(), "QR_CODE", "PRNDIRECT"), "0");
    EXPECT_EQ(readKey(qrIniPath(), "QR_CODE", "PRNPORT"), "/dev/pts/7") << "kept though unlisted";
    EXPECT_EQ(readKey(qrIniPath(), "PD500", "PORT"), "/dev/pts/3");
    EXPECT_EQ(readKey(qrIniPath(), "PD500", "PICTS"), "7");
    // Untouched boxes: the values they cannot show are stored as they were read.
    EXPECT_EQ(readKey(qrIniPath(), "PD500", "BAUD"), "4800");
    // The box showed 800 in both rounds, yet the file keeps 1920, because the operator never
    // changed the box.
    EXPECT_EQ(readKey(qrIniPath(), "DSPSCREEN", "WIDTH"), "1920");
    EXPECT_EQ(readKey(qrIniPath(), "AUTHSRV", "HOST"), "<missing>");
    EXPECT_NE(f.EditAuthSrv, QStringLiteral("https://typed.example/api/v1/"))
        << "the file's host is shown again after Save";

    // One success box for each of the two rounds, and no warning in between.
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown().back().caption, QStringLiteral("Uloženie parametrov aplikácie"));
    EXPECT_EQ(boxes.shown().back().text, QStringLiteral("Konfigurácia programu uložená."));
}

// An index of -1 means that nothing is selected in a combo or radio group. Save must skip such a
// control; written as it is, -1 would replace a valid setting.
TEST_F(SettingsModelTest, NothingSelectedLeavesIndexSettingsAsTheyWere) {
    makeSettings(payIni, qrIni);
    SettingsForm f = loaded();
    f.ComboBoxTerminal = -1;
    f.ComboBoxCtrlFlag = -1;
    f.ComboBoxBrightness = -1;
    f.cbbLogger = -1;
    f.ComboBoxPayMe = -1;
    f.rgPayments = -1;
    f.rgPrinter = -1;
    ASSERT_FALSE(model->ButtonSaveConfigClick(f).badField);
    EXPECT_EQ(readKey(payIniPath(), "terminal", "type"), "1");
    EXPECT_EQ(readKey(payIniPath(), "terminal", "control_flag"), "2");
    // The stored flag 2 gets posToEcr's 4 added again on reading back. The result must be 6 here,
    // as after a normal load.
    EXPECT_EQ(hub->config().controlFlag, 6);
    EXPECT_EQ(readKey(qrIniPath(), "PD500", "BRIGHT"), "3");
    EXPECT_EQ(readKey(qrIniPath(), "NOPSRV", "LOG"), "4");
    EXPECT_EQ(readKey(qrIniPath(), "BANK", "PAYVER"), "1");
    EXPECT_EQ(readKey(qrIniPath(), "QR_CODE", "CURRENCY"), "3");
    EXPECT_EQ(readKey(qrIniPath(), "QR_CODE", "PRNDIRECT"), "1");
}

TEST_F(SettingsModelTest, ABadFieldStoresNothing) {
    // The rows cover the kinds of refusal: an empty strict field, a scan time below 1, ports above
    // 65535 and a baud rate that is no number. Panel and page tell the window where to go before
    // it focuses the field.
    const struct {
        const char* control;
        std::function<void(SettingsForm&)> spoil;
        SettingsPanel panel;
        int page;
    } cases[] = {
        {"EditCardTimeout", [](SettingsForm& f) { f.EditCardTimeout.clear(); },
         SettingsPanel::terminal, tsConfig},
        {"EditScanTimeout", [](SettingsForm& f) { f.EditScanTimeout = "0"; },
         SettingsPanel::terminal, tsConfig},
        {"EditRbPort", [](SettingsForm& f) { f.EditRbPort = "70000"; }, SettingsPanel::lz3900, -1},
        {"EditNopPort", [](SettingsForm& f) { f.EditNopPort = "65536"; }, SettingsPanel::miravo, 2},
        {"EditKeepTimeout", [](SettingsForm& f) { f.EditKeepTimeout.clear(); },
         SettingsPanel::miravo, 2},
        {"ComboBoxDspBaud", [](SettingsForm& f) { f.ComboBoxDspBaud = "12-3"; },
         SettingsPanel::display, 0},
    };
    makeSettings(payIni, qrIni);
    // One snapshot serves all rows, because none of them may change anything; a leak from one row
    // would show up in the later ones too.
    const std::string payBefore = readFileBytes(payIniPath());
    const std::string qrBefore = readFileBytes(qrIniPath());
    const PayConfig configBefore = hub->config();
    const LinkSettings linkBefore = hub->terminalLinkSettings();
    for (const auto& c : cases) {
        // Each row starts from a freshly loaded form, so the field spoiled by the row before is
        // valid again.
        SettingsForm f = loaded();
        f.EditHost = QStringLiteral("10.9.9.9"); // stored before the bad field, if anything were
        f.EditInputFile = QStringLiteral("/elsewhere.json");
        // The file has this on. If Save stored the QR side before finding the bad field, qrEnable
        // would turn false and the check below would notice.
        f.CheckBoxQrCode = false;
        c.spoil(f);
        const auto outcome = model->ButtonSaveConfigClick(f);
        ASSERT_TRUE(outcome.badField) << c.control;
        EXPECT_EQ(outcome.badField->place.control, QString::fromLatin1(c.control));
        EXPECT_EQ(outcome.badField->place.panel, c.panel) << c.control;
        EXPECT_EQ(outcome.badField->place.page, c.page) << c.control;
        // Compares the complete configuration, so a field stored early is found whichever one it
        // is.
        EXPECT_EQ(hub->config(), configBefore) << c.control;
        EXPECT_EQ(hub->terminalLinkSettings().host, linkBefore.host) << c.control;
        EXPECT_TRUE(store->config().qrCode.qrEnable) << c.control;
    }
    EXPECT_EQ(readFileBytes(payIniPath()), payBefore);
    EXPECT_EQ(readFileBytes(qrIniPath()), qrBefore);
    // Counts the attempts to write, so it also rules out a Save that tried to write miravo.ini and
    // failed.
    EXPECT_EQ(store->saves, 0);
    EXPECT_TRUE(boxes.shown().empty()) << "the window shows the box once it has focused the field";

    SettingsForm f = loaded();
    f.EditCardTimeout = QStringLiteral("12a");
    const auto outcome = model->ButtonSaveConfigClick(f);
    // Showing the box is a call of its own, apart from the Save, so that the window can first
    // switch to the panel and focus the field. The Save before it added no box, which leaves
    // exactly one.
    model->showFieldProblem(*outcome.badField);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("Neplatná hodnota „12a“ v poli „Card Timeout "
                                                    "[mSec]“ (Pay Terminal – Config).\r\n"
                                                    "Zadajte celé číslo."));
}

TEST_F(SettingsModelTest, ASaveThatCannotBeWrittenIsReported) {
    makeSettings(payIni, qrIni);
    SettingsForm f = loaded();
    f.EditCardTimeout = QStringLiteral("45000");
    f.EditBankVs = QStringLiteral("777");
    // A folder under the file's name makes the write fail for any user, whereas taking away the
    // write permission would not stop root. It is put there after loading, when the settings have
    // already been read.
    std::filesystem::remove(payIniPath());
    std::filesystem::create_directory(payIniPath()); // config_pay.ini cannot be written

    const auto outcome = model->ButtonSaveConfigClick(f);
    EXPECT_FALSE(outcome.configSaved);
    EXPECT_TRUE(outcome.qrSaved) << "the other file is still written";
    // The two files are written independently. The failure of the first must not cost the operator
    // what was entered for the second.
    EXPECT_EQ(readKey(qrIniPath(), "BANK", "VS"), "777");
    EXPECT_EQ(hub->config().cardTimeout, 45000) << "memory keeps what was entered";
    EXPECT_EQ(hub->config().controlFlag, 6) << "as loaded: index 2 with posToEcr's 4";
    ASSERT_EQ(boxes.shown().size(), 1u);
    const ShownBox& box = boxes.shown()[0];
    EXPECT_EQ(box.caption, QStringLiteral("Uloženie parametrov aplikácie"));
    // The flags combine buttons and icon, so the mask picks out the icon part before comparing.
    EXPECT_EQ(box.flags & MB_ICONMASK, MB_ICONWARNING);
    // The warning names the file that failed by its full path and leaves out the one that was
    // written.
    EXPECT_TRUE(box.text.contains(QString::fromStdString(payIniPath().string())))
        << box.text.toStdString();
    EXPECT_FALSE(box.text.contains(QStringLiteral("miravo.ini"))) << box.text.toStdString();
}

TEST_F(SettingsModelTest, FailuresOfTheQrSideAreReportedAndKeepWhatWasEntered) {
    makeSettings(payIni, qrIni);
    SettingsForm f = loaded();
    f.EditBankVs = QStringLiteral("888");
    // Loading the form has just counted one reload; from here on the counter shows what Save does.
    store->reloads = 0;
    store->failSave = true;
    auto outcome = model->ButtonSaveConfigClick(f);
    EXPECT_TRUE(outcome.configSaved);
    EXPECT_FALSE(outcome.qrSaved);
    // Reading the old file back would replace the entered 888 in memory and in the form with the
    // file's 123.
    EXPECT_EQ(store->reloads, 0) << "nothing is read back from a file that was not written";
    EXPECT_EQ(store->config().bank.vs, "888");
    EXPECT_EQ(f.EditBankVs, QStringLiteral("888"));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_TRUE(boxes.shown()[0].text.contains(QStringLiteral("miravo.ini")));

    store->failSave = false;
    // The store now writes the file but fails the read that follows. Save has to report this as a
    // failure too, although the new value is on disk.
    store->failReload = true; // written, but the read-back fails
    f.EditBankVs = QStringLiteral("999");
    outcome = model->ButtonSaveConfigClick(f);
    EXPECT_FALSE(outcome.qrSaved);
    EXPECT_EQ(store->config().bank.vs, "999") << "left as it was, not the loader's defaults";
    // A field the operator did not touch. It shows that the failed read has not emptied the rest
    // of the settings.
    EXPECT_EQ(store->config().bank.firma, "Obchod s.r.o.");
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].flags & MB_ICONMASK, MB_ICONWARNING);
}

TEST_F(SettingsModelTest, FileDialogs) {
    makeSettings(payIni, qrIni);
    // The folder has to exist, because the dialog opens in the configured folder only if it is
    // there; the request file below shows the other case.
    std::filesystem::create_directories(dir / "ans");
    // Set before the form is loaded, so the hub and the edit start from the same path.
    hub->config().infoPath = (dir / "ans" / "info.txt").string();
    SettingsForm f = loaded();

    dialogs.answers.push_back(QStringLiteral("/srv/rb/data.json"));
    model->BtnInfoRbClick(f);
    // The picked data.json gives way to info.txt in the same folder, since the program decides the
    // file's name and the operator its place.
    EXPECT_EQ(f.EditInfoRb, QStringLiteral("/srv/rb/info.txt")) << "only the folder is taken";
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].title,
              QStringLiteral("Cestu k súboru info.txt nadradenej aplikácie."));
    EXPECT_EQ(dialogs.requests[0].filterIndex, 2);
    EXPECT_EQ(dialogs.requests[0].initialDir, QString::fromStdString((dir / "ans").string()));

    // No answer is queued any more, so the dialog returns nothing and the edit must keep its text.
    model->BtnInfoRbClick(f); // cancelled
    EXPECT_EQ(f.EditInfoRb, QStringLiteral("/srv/rb/info.txt"));

    dialogs.answers.push_back(QStringLiteral("/srv/rb/termin.json"));
    model->ButtonInFileClick(f);
    EXPECT_EQ(f.EditInputFile, QStringLiteral("/srv/rb/termin.json"));
    // The dialog proposes termin.json although the configured file is in.json.
    EXPECT_EQ(dialogs.requests.back().fileName, QStringLiteral("termin.json"));
    EXPECT_EQ(dialogs.requests.back().initialDir, model->programFolder())
        << "the configured folder does not exist";
    // Without the trailing slash the folder has the same form as the other start folders compared
    // here.
    EXPECT_FALSE(model->programFolder().endsWith(u'/'));
    EXPECT_EQ(hub->config().inputFile, "/lumira-none/in.json") << "nothing stored before Save";

    // The QR slip file: opens where the request file lies, on the TXT filter.
    hub->config().inputFile = (dir / "ans" / "in.json").string();
    // A relative name typed in the edit. A cancelled dialog must leave it exactly as typed,
    // without making it a full path.
    f.EditQrPrnFile = QStringLiteral("blocek.txt");
    model->ButtonQrRB4700PathClick(f); // cancelled
    EXPECT_EQ(f.EditQrPrnFile, QStringLiteral("blocek.txt"));
    EXPECT_EQ(dialogs.requests.back().title,
              QStringLiteral("Nalistujte cestu k vstupnému súboru pre RB4700"));
    EXPECT_EQ(dialogs.requests.back().filterIndex, 2);
    // The start folder comes from the request file's path in the hub, not from the slip file's own
    // setting, which points to /data.
    EXPECT_EQ(dialogs.requests.back().initialDir, QString::fromStdString((dir / "ans").string()));
    dialogs.answers.push_back(QStringLiteral("/srv/rb/qr.txt"));
    model->ButtonQrRB4700PathClick(f);
    // The picked path is taken whole, name included, unlike the info file, for which just the
    // folder counts.
    EXPECT_EQ(f.EditQrPrnFile, QStringLiteral("/srv/rb/qr.txt"));
    EXPECT_EQ(store->config().qrCode.file, "/data/qr.txt") << "nothing stored before Save";
}

} // namespace
