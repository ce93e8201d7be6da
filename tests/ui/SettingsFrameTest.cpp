// The settings frame offscreen over a hub and the QR-service module in a temporary program folder
// with its three ini files (config_pay.ini, miravo.ini, installation.ini), the way the program
// builds it: miravo.ini goes through TDMQ.
#include "settings/windows/globalPay.h"

#include "SettingsFrameOverFiles.h"
#include "hub/Qrconfig.h"
#include "platform/FileDialog.h"
#include "support/ScriptedMessageBox.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>

namespace {

// Holds traps beside the plain values. The version 1.00 in [csobEcr2] must not reach the protocol
// field, since type=1 takes it from [terminal]; currency_2 is left out, so its box has to come up
// unchecked.
const std::string payIni =
    "[terminal]\r\n"
    "type=1\r\nhost=10.0.0.7\r\nport=20008\r\nprotocol=v116r02\r\n"
    "terminal_ID=T0012345\r\ncontrol_flag=2\r\n"
    "vs_mask=VS2023090001\r\nvs_start=3\r\nvs_length=7\r\nvs_isnum=1\r\n"
    "[timeouts]\r\nread=6000\r\nconnect=4000\r\nscan=700\r\ncardTimeout=90000\r\ninfo=12000\r\n"
    "[program]\r\nposToEcr=1\r\nrefund=1\r\ncancel=0\r\nrefundLast=1\r\njournal=0\r\n"
    "showNotify=0\r\ndebug=1\r\nstartTimeout=2500\r\ninput_file=/lumira-none/in.json\r\n"
    "infopath=/data/ans/info.txt\r\nprnEnable=1\r\n"
    "[RB4700]\r\nhost=10.0.0.9\r\nport=20543\r\nreadTimeout=8000\r\n"
    "connectTimeout=3000\r\nactive=1\r\nreleaseFile=0\r\nidentif=PK6100\r\n"
    "currency_3=1\r\ncurrency_8=1\r\n"
    "[csobEcr2]\r\nprotVersion=1.00\r\n";

// Some values do not fit their controls on purpose: WIDTH and TIME_INT lie above the range of
// their boxes and BAUD is not offered. The colours are decimal here and hexadecimal in the colour
// test: 1193046 is 0x123456 and 6636321 is 0x654321.
const std::string qrIni =
    "[QR_CODE]\r\nQR_ENABLE=1\r\nIS_PRODUCT=0\r\nCURRENCY=3\r\nPRNDIRECT=0\r\n"
    "PRINTONPRN=1\r\nPRNPORT=/dev/pts/7\r\nIPPORT=9100\r\nIPHOST=10.0.0.5\r\n"
    "FILE=/data/qr.txt\r\nPRNIP=1\r\nPRNFILE=0\r\nTICKET=1\r\n"
    "[AUTHSRV]\r\nHOST=https://api.example/api/v1/\r\nCONN_TIM=4000\r\nREAD_TIM=4500\r\n"
    "[NOPSRV]\r\nHOST=broker.example\r\nPORT=8883\r\nCONN_TIM=5100\r\nREAD_TIM=1100\r\n"
    "PING_TIM=0\r\nLOG=4\r\nBANK_TIM=9000\r\nCLOSE=1\r\nGET_ID=1\r\nRECON_TIM=30\r\nKEEP_TIM=60\r\n"
    "[BANK]\r\nIBAN=SK3112000000198742637541\r\nVS=123\r\nSS=45\r\nKS=0008\r\n"
    "MSG=Platba\r\nFIRMA=Obchod s.r.o.\r\nMENA=EUR\r\nPAYVER=1\r\n"
    "[DSPSCREEN]\r\nLEFT=1920\r\nTOP=-5\r\nWIDTH=1920\r\nHEIGH=300\r\nSCREEN=1\r\nSHOW_WIN=1\r\n"
    "[PD500]\r\nENABLE=1\r\nPORT=/dev/ttyACM9\r\nBAUD=4800\r\nBRIGHT=3\r\n"
    "HEAD=Hlava\r\nLINE_1=Riadok_1\r\nLINE_2=Riadok_2\r\nFOOT=Pata\r\n"
    "FOOT_SCROLL=1\r\nCELKOM=Spolu\r\nTIME_STB=30\r\nTIME_INT=400\r\nPICTS=5\r\n"
    "CT_BODY=1193046\r\nCB_BODY=6636321\r\n";

// openFrame reads this file before it builds the module and the hub, because both take the
// resulting settings in their constructors.
const std::string installationIni = "[security]\r\nsettings_password=nastavenia-1\r\n"
                                    "cert_password=heslo-certifikatu\r\n"
                                    "scramble_key=0123456789abcdef\r\n";

// What a control shows, as text: an edit's or label's text, a check box as "1" or "0", a combo
// box's text, a number box's value, the caption of a radio group's chosen button, and the
// numbers of a check list's checked items.
QString shown(QWidget* w) {
    // The order of these casts does not matter, since none of the classes tried here derives from
    // another of them.
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        return e->text();
    }
    if (auto* c = qobject_cast<QCheckBox*>(w)) {
        return c->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        return c->currentText();
    }
    // Gives the value after the box has limited it to its range, which is why a file value out of
    // range shows up here as the nearest limit.
    if (auto* s = qobject_cast<QSpinBox*>(w)) {
        return QString::number(s->value());
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
        return l->text();
    }
    // Takes the first checked button found below the group, at whatever depth. A group with no
    // choice made gives an empty string.
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        for (QAbstractButton* b : g->findChildren<QAbstractButton*>()) {
            if (b->isChecked()) {
                return b->text();
            }
        }
        return QString();
    }
    // Joins the captions in list order, whatever order they were checked in.
    if (auto* l = qobject_cast<QListWidget*>(w)) {
        QStringList checked;
        for (int i = 0; i < l->count(); ++i) {
            if (l->item(i)->checkState() == Qt::Checked) {
                checked << l->item(i)->text();
            }
        }
        return checked.join(u',');
    }
    // Also reached with null, as control returns for a missing name, because a cast of null stays
    // null. The text equals no expected value, so the comparison fails instead of crashing.
    return QStringLiteral("<unknown kind>");
}

// Adds to the shared fixture the fixed three files and helpers that accept more kinds of controls.
// GoogleTest builds a new object for each test, so changes to files, hub or module do not carry
// over to the next one.
class SettingsFrameTest : public SettingsFrameOverFiles {
protected:
    // The base's members already exist when this body runs, so the frame can be built here.
    // openFrame creates the scripted boxes last, so the tests count only what is shown after
    // loading.
    SettingsFrameTest() { openFrame(payIni, qrIni, installationIni); }

    // Hides the base's version so that the class may be left out where a plain QWidget will do. A
    // missing control is recorded as a failure, but the test goes on and gets null.
    template <class W = QWidget> W* control(const char* name) const {
        W* w = frame->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Looks for QAbstractButton where the base looks for QPushButton, so check boxes can be
    // clicked as well. Qt ignores click() on a disabled button.
    void click(const char* button) const { control<QAbstractButton>(button)->click(); }
    // Lists the boxes in the order they were shown; what the module reported at its start is in
    // startupBoxes and not included.
    QStringList boxTexts() const {
        QStringList texts;
        for (const ShownBox& box : boxes->shown()) {
            texts << box.text;
        }
        return texts;
    }
};

TEST_F(SettingsFrameTest, LoadShowsTheFilesValuesInEveryPanel) {
    // The key column only labels a failure. Rows where file and control differ show a conversion:
    // WIDTH=1920 in a box of 400 to 800 gives 800, TIME_INT=400 in a box up to 255 gives 255, and
    // LINE_1=Riadok_1 is shown with a space for the underscore. PICTS=5 is a bit mask: 5 = 1 + 4
    // sets bits 0 and 2, which are the items 1 and 3.
    const struct {
        const char* control;
        const char* key; // where the value comes from
        const char* expected;
    } rows[] = {
        // "Pay Terminal"
        {"ComboBoxTerminal", "[terminal] type=1", "GP [ ECR2 ]"},
        {"EditHost", "[terminal] host", "10.0.0.7"},
        {"EditPort", "[terminal] port", "20008"},
        {"EditProtVersion", "[terminal] protocol (type 1)", "v116r02"},
        {"EditTermID", "[terminal] terminal_ID", "T0012345"},
        {"LabelTerminal_ID", "[terminal] terminal_ID", "T0012345"},
        {"EditConnTimeout", "[timeouts] connect", "4000"},
        {"EditReadTimeout", "[timeouts] read", "6000"},
        {"EditScanTimeout", "[timeouts] scan", "700"},
        {"EditStartTimeout", "[program] startTimeout", "2500"},
        {"EditCardTimeout", "[timeouts] cardTimeout", "90000"},
        {"ComboBoxCtrlFlag", "[terminal] control_flag=2", "    PRINT ON TERM SIGNATURE ON LZ"},
        {"CheckBoxFromPosToEcr", "[program] posToEcr", "1"},
        {"CheckBoxRefund", "[program] refund", "1"},
        {"CheckBoxLastRefund", "[program] refundLast", "1"},
        {"CheckBoxCancel", "[program] cancel", "0"},
        {"CheckBoxNotifyIcon", "[program] showNotify", "0"},
        {"CheckBoxJournalFile", "[program] journal", "0"},
        {"CheckBoxDebug", "[program] debug", "1"},
        {"CheckBoxPay2", "[RB4700] currency_2", "0"},
        {"CheckBoxPay3", "[RB4700] currency_3", "1"},
        {"CheckBoxPay8", "[RB4700] currency_8", "1"},
        {"EditVsMask", "[terminal] vs_mask", "VS2023090001"},
        {"EditVsStart", "[terminal] vs_start", "3"},
        {"EditVsLength", "[terminal] vs_length", "7"},
        {"CheckBoxIsNum", "[terminal] vs_isnum", "1"},
        // "RB4700 - LZ3900"
        {"EditRbHost", "[RB4700] host", "10.0.0.9"},
        {"EditRbPort", "[RB4700] port", "20543"},
        {"EditConnTimeoutRb", "[RB4700] connectTimeout", "3000"},
        {"EditReadTimeoutRb", "[RB4700] readTimeout", "8000"},
        {"EditInfoTimeout", "[timeouts] info", "12000"},
        {"EditInfoRb", "[program] infopath", "/data/ans/info.txt"},
        {"EditInputFile", "[program] input_file", "/lumira-none/in.json"},
        {"CheckBoxRB4700", "[RB4700] active", "1"},
        {"CheckBoxReleaseFile", "[RB4700] releaseFile", "0"},
        {"CheckBoxPrinterEnable", "[program] prnEnable", "1"},
        {"EditEsciResponse", "[RB4700] identif", "PK6100"},
        // "Banka"
        {"EditBankIban", "[BANK] IBAN", "SK3112000000198742637541"},
        {"EditBankVs", "[BANK] VS", "123"},
        {"EditBankSs", "[BANK] SS", "45"},
        {"EditBankKs", "[BANK] KS", "0008"},
        {"EditBankMsg", "[BANK] MSG", "Platba"},
        {"EditBankOwner", "[BANK] FIRMA", "Obchod s.r.o."},
        {"EditBankMena", "[BANK] MENA", "EUR"},
        {"ComboBoxPayMe", "[BANK] PAYVER=1", "verzia 2.0"},
        // "Display"
        {"CheckBoxDisplayEnable", "[PD500] ENABLE", "1"},
        {"ComboBoxDspPort", "[PD500] PORT (not listed: kept as typed)", "/dev/ttyACM9"},
        {"ComboBoxDspBaud", "[PD500] BAUD=4800 (not offered)", "9600"},
        {"ComboBoxBrightness", "[PD500] BRIGHT=3", "100%"},
        {"ComboBoxDspBaudNew", "(none)", "115200"},
        {"EditDspHead", "[PD500] HEAD", "Hlava"},
        {"EditBodyLine1", "[PD500] LINE_1", "Riadok 1"},
        {"EditBodyLine2", "[PD500] LINE_2", "Riadok 2"},
        {"EditDspFooter", "[PD500] FOOT", "Pata"},
        {"CheckBoxScroll", "[PD500] FOOT_SCROLL", "1"},
        {"EditCelkom", "[PD500] CELKOM", "Spolu"},
        {"ComboBoxColor", "(none)", ""},
        {"CheckListBoxPict", "[PD500] PICTS=5", "1,3"},
        {"EditTimeStandby", "[PD500] TIME_STB", "30"},
        {"EditTimeRotation", "[PD500] TIME_INT=400 (box 0..255)", "255"},
        {"CheckBoxShowQrWindow", "[DSPSCREEN] SHOW_WIN", "1"},
        {"NumberBoxLeft", "[DSPSCREEN] LEFT", "1920"},
        {"NumberBoxTop", "[DSPSCREEN] TOP", "-5"},
        {"NumberBoxWidth", "[DSPSCREEN] WIDTH=1920 (box 400..800)", "800"},
        {"NumberBoxHeigh", "[DSPSCREEN] HEIGH", "300"},
        {"NumberBoxDisplay", "[DSPSCREEN] SCREEN", "1"},
        // "Miravo"
        {"rgPayments", "[QR_CODE] CURRENCY=3", "P3"},
        {"CheckBoxQrCode", "[QR_CODE] QR_ENABLE", "1"},
        {"CheckBoxProdukcne", "[QR_CODE] IS_PRODUCT", "0"},
        {"CheckBoxPrinter", "[QR_CODE] PRINTONPRN", "1"},
        {"rgPrinter", "[QR_CODE] PRNDIRECT=0", "eKasa"},
        {"ComboBoxPrinterPort", "[QR_CODE] PRNPORT", "/dev/pts/7"},
        {"CheckBoxPrintOnIp", "[QR_CODE] PRNIP", "1"},
        {"EditQrPrnIp", "[QR_CODE] IPHOST", "10.0.0.5"},
        {"EditQrPrnPort", "[QR_CODE] IPPORT", "9100"},
        {"CheckBoxPrintOnLZ", "[QR_CODE] PRNFILE", "0"},
        {"EditQrPrnFile", "[QR_CODE] FILE", "/data/qr.txt"},
        {"CheckBoxPotvrdenka", "[QR_CODE] TICKET", "1"},
        {"EditAuthSrv", "[AUTHSRV] HOST", "https://api.example/api/v1/"},
        {"EditAuthConnTimeout", "[AUTHSRV] CONN_TIM", "4000"},
        {"EditAuthReadTimeout", "[AUTHSRV] READ_TIM", "4500"},
        {"EditPassword", "(never shown)", ""},
        {"EditNopSrv", "[NOPSRV] HOST", "broker.example"},
        {"EditNopPort", "[NOPSRV] PORT", "8883"},
        {"EditNopConnTimeout", "[NOPSRV] CONN_TIM", "5100"},
        {"EditNopReadTimeout", "[NOPSRV] READ_TIM", "1100"},
        {"EditNopPingTimeout", "[NOPSRV] PING_TIM", "0"},
        {"cbbLogger", "[NOPSRV] LOG=4", "INFO"},
        {"EditNopBankTimeout", "[NOPSRV] BANK_TIM", "9000"},
        {"CheckBoxMqttClose", "[NOPSRV] CLOSE", "1"},
        {"CheckBoxGenId", "[NOPSRV] GET_ID", "1"},
        {"EditReconnectTimeout", "[NOPSRV] RECON_TIM", "30"},
        {"EditKeepTimeout", "[NOPSRV] KEEP_TIM", "60"},
    };
    for (const auto& row : rows) {
        QWidget* w = control(row.control);
        // control has already reported the missing name; skipping it lets the remaining rows be
        // checked.
        if (w != nullptr) {
            EXPECT_EQ(shown(w).toStdString(), row.expected) << row.control << " " << row.key;
        }
    }
    EXPECT_TRUE(control("ButtonDspTest")->isEnabled()) << "display enabled";
    // The checked state of a panel's header button stands for the panel being open, so this asks
    // that loading leaves all five closed.
    for (const char* panel : {"CategoryPanelMiravo", "CategoryPanelBanka", "CategoryPanelDisplay",
                              "CategoryPanelLz3900", "CategoryPanelTerminal"}) {
        EXPECT_FALSE(control(panel)->findChild<QToolButton*>()->isChecked()) << panel;
    }
}

TEST_F(SettingsFrameTest, SaveWritesBothFiles) {
    // The changes cover both files: the first two belong to config_pay.ini, the other three to
    // miravo.ini, and one Save has to store them all.
    control<QLineEdit>("EditHost")->setText(QStringLiteral("10.1.1.1"));
    control<QCheckBox>("CheckBoxCancel")->setChecked(true);
    control<QLineEdit>("EditBankVs")->setText(QStringLiteral("777"));
    control<QSpinBox>("NumberBoxWidth")->setValue(640);
    control<QLineEdit>("EditKeepTimeout")->setText(QStringLiteral("45"));
    click("ButtonSaveConfig");

    // Comparing the whole list also proves that no second box came up.
    EXPECT_EQ(boxTexts(), QStringList{QString::fromUtf8("Konfigurácia programu uložená.")});
    const std::string pay = file("config_pay.ini");
    EXPECT_NE(pay.find("host=10.1.1.1"), std::string::npos) << pay;
    EXPECT_NE(pay.find("cancel=1"), std::string::npos) << pay;
    // This setting was not touched, so it has to survive the way from the file to a combo box
    // entry and back. PICTS below does the same through the check list: items 1 and 3 become 1 + 4
    // = 5 again.
    EXPECT_NE(pay.find("control_flag=2"), std::string::npos) << pay;
    const std::string qr = file("miravo.ini");
    EXPECT_NE(qr.find("VS=777"), std::string::npos) << qr;
    EXPECT_NE(qr.find("WIDTH=640"), std::string::npos) << qr;
    EXPECT_NE(qr.find("KEEP_TIM=45"), std::string::npos) << qr;
    EXPECT_NE(qr.find("PICTS=5"), std::string::npos) << qr;
    EXPECT_NE(qr.find("CT_BODY=1193046"), std::string::npos) << "colours keep their integers";
    // Save has to update the settings in memory too, so that hub and module work with the new
    // values without a restart.
    EXPECT_EQ(hub->config().host, "10.1.1.1");
    EXPECT_EQ(module->config().nopSrv.keepTim, 45);
}

TEST_F(SettingsFrameTest, ABadFieldInTheLastPanelStoresNothing) {
    // Both files are kept as raw bytes, so even a rewrite with equal values but another layout
    // would be noticed.
    const std::string payBefore = file("config_pay.ini");
    const std::string qrBefore = file("miravo.ini");
    // Two valid changes, one for each file, so that a Save which stored part of the fields before
    // finding the bad one would be caught.
    control<QLineEdit>("EditHost")->setText(QStringLiteral("10.1.1.1"));
    control<QLineEdit>("EditBankVs")->setText(QStringLiteral("777"));
    // A digits-only edit limits typing; a text put there otherwise is checked again by Save.
    control<QLineEdit>("EditCardTimeout")->setText(QStringLiteral("9x"));
    click("Button1"); // the "Banka" panel's Save

    EXPECT_EQ(file("config_pay.ini"), payBefore);
    EXPECT_EQ(file("miravo.ini"), qrBefore);
    // The settings in memory must stay as they were too, or the program would run with values the
    // files do not have.
    EXPECT_EQ(hub->config().host, "10.0.0.7");
    EXPECT_EQ(module->config().bank.vs, "123");
    // Stops the test here if the count is wrong, because the lines below index the first box.
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_TRUE(boxes->shown()[0].text.contains(QStringLiteral("Card Timeout")))
        << boxTexts()[0].toStdString();
    // The message names the panel besides the field, since the bad field lies in another panel
    // than the button that was clicked.
    EXPECT_TRUE(boxes->shown()[0].text.contains(QStringLiteral("Pay Terminal")));
    EXPECT_EQ(boxes->shown()[0].owner, frame.get());
    // The panel with the bad field has been opened, although loading left it closed and Save was
    // clicked in "Banka".
    EXPECT_TRUE(control("CategoryPanelTerminal")->findChild<QToolButton*>()->isChecked());
    EXPECT_FALSE(control("CategoryPanelBanka")->findChild<QToolButton*>()->isChecked());
    EXPECT_EQ(control<QTabWidget>("pgcConfig")->currentIndex(), 0);
}

TEST_F(SettingsFrameTest, AnUnwritableSaveShowsTheFailureAndNoSuccess) {
    // A folder under the file's name makes writing fail whatever rights the user running the test
    // has; a read-only mark would not stop an administrator. The file has to go first, because a
    // folder cannot be created over it.
    std::filesystem::remove(dir / "config_pay.ini");
    std::filesystem::create_directory(dir / "config_pay.ini");
    click("ButtonSaveConfig");

    // Exactly one box: the failure, with no success message before or after it.
    ASSERT_EQ(boxes->shown().size(), 1u) << boxTexts().join(u'|').toStdString();
    const ShownBox& box = boxes->shown()[0];
    EXPECT_TRUE(box.text.contains(QStringLiteral("config_pay.ini"))) << box.text.toStdString();
    EXPECT_FALSE(box.text.contains(QStringLiteral("miravo.ini"))) << "that one was written";
    // Either of the bits 0x10 and 0x20 is enough here, while the test of a handler's error asks
    // for 0x10 alone.
    EXPECT_NE(box.flags & 0x30u, 0u);
    // The end of the success message that SaveWritesBothFiles expects.
    EXPECT_FALSE(box.text.contains(QString::fromUtf8("uložená.")));
    EXPECT_EQ(box.owner, frame.get());
}

TEST_F(SettingsFrameTest, AColourOutsideTheListIsShownAndKeptAsItsInteger) {
    auto* area = control<QComboBox>("ComboBoxColor");
    area->setCurrentIndex(1); // "Body"
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the tests
    // send it by hand to reach the handler.
    emit area->activated(1);
    EXPECT_EQ(control<QSpinBox>("EditColorText")->value(), 0x123456);
    EXPECT_EQ(control<QSpinBox>("EditColorBkg")->value(), 0x654321);
    // The selector has gained an entry whose data is the integer from the file, so that the colour
    // can be selected though the list does not offer it.
    EXPECT_EQ(control<QComboBox>("ColorBoxText")->currentData().toInt(), 0x123456);

    // Choosing a listed colour puts its integer into the number box beside it.
    auto* text = control<QComboBox>("ColorBoxText");
    const int white = text->findData(0xFFFFFF);
    // findData gives -1 for a missing colour, and selecting -1 would clear the selector.
    ASSERT_GE(white, 0);
    text->setCurrentIndex(white);
    emit text->activated(white);
    EXPECT_EQ(control<QSpinBox>("EditColorText")->value(), 0xFFFFFF);

    // Another colour outside the list takes the place of the first one in the selector.
    area->setCurrentIndex(2);
    // Put straight into the module's settings before the signal, which shows that the handler
    // reads the colour at the moment an area is chosen.
    module->config().pd500.ctFoot = 0x0A0B0C;
    emit area->activated(2);
    EXPECT_EQ(text->currentData().toInt(), 0x0A0B0C);
    EXPECT_EQ(text->findData(0x123456), -1);
    // One place for an unlisted colour beside the 16 listed ones; had the first stayed, there
    // would be 18.
    EXPECT_EQ(text->count(), 17);
    // Going back to "Body" loads its stored colours again, as the white chosen earlier was never
    // stored. The index in white is still used here, so replacing the unlisted entry must not move
    // the listed ones.
    area->setCurrentIndex(1);
    emit area->activated(1);
    text->setCurrentIndex(white);
    emit text->activated(white);

    // The background was not touched: "Show - Set Color" stores it unchanged.
    click("ButtonColor");
    EXPECT_EQ(module->config().pd500.ctBody, 0xFFFFFF);
    EXPECT_EQ(module->config().pd500.cbBody, 0x654321);
}

TEST_F(SettingsFrameTest, TheMonitorListIsTheApplicationsScreensWhenThePageIsShown) {
    auto* pages = control<QTabWidget>("pgcDisplay");
    // The panel is opened before its page is chosen, since a page inside a closed panel would not
    // come into view.
    frame->panels[static_cast<std::size_t>(SettingsPanel::display)]->setExpanded(true);
    pages->setCurrentWidget(control("tsFormDisplay"));
    QStringList expected;
    const auto screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i) {
        // A first screen of 800 by 600 gives "0 - 800 x 600"; the number in front is the index
        // that SCREEN refers to.
        expected << QStringLiteral("%1 - %2 x %3")
                        .arg(i)
                        .arg(screens[i]->geometry().width())
                        .arg(screens[i]->geometry().height());
    }
    auto* list = control<QComboBox>("ComboBoxDisplay");
    QStringList items;
    for (int i = 0; i < list->count(); ++i) {
        items << list->itemText(i);
    }
    // Guards the comparison: with no screens at all, two empty lists would be equal and prove
    // nothing.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(items, expected);
    // SCREEN=1 with fewer monitors selects the first one; the setting follows only a choice.
    EXPECT_EQ(list->currentIndex(), screens.size() > 1 ? 1 : 0);
    // The value from the file stays even where monitor 1 does not exist, so saving on a machine
    // with one screen does not lose the choice.
    EXPECT_EQ(control<QSpinBox>("NumberBoxDisplay")->value(), 1);
    emit list->activated(0);
    EXPECT_EQ(control<QSpinBox>("NumberBoxDisplay")->value(), 0);
}

TEST_F(SettingsFrameTest, OpeningAPanelClosesTheOthersAndTheMiravoPanelRefillsItsPorts) {
    // Finds the header as the first tool button below the panel; clicking it opens the panel.
    auto header = [this](const char* panel) {
        return control(panel)->findChild<QToolButton*>();
    };
    header("CategoryPanelDisplay")->click();
    EXPECT_TRUE(header("CategoryPanelDisplay")->isChecked());
    // Leaves the tabs on another page than the first, so that the return to page 0 on opening can
    // be seen.
    control<QTabWidget>("pgcMiravo")->setCurrentIndex(2);
    header("CategoryPanelMiravo")->click();
    EXPECT_TRUE(header("CategoryPanelMiravo")->isChecked());
    EXPECT_FALSE(header("CategoryPanelDisplay")->isChecked());
    EXPECT_EQ(control<QTabWidget>("pgcMiravo")->currentIndex(), 0);
    // Refilling the port list must not drop the port from the file, even if the machine does not
    // have it.
    EXPECT_EQ(shown(control("ComboBoxPrinterPort")), QStringLiteral("/dev/pts/7"));
    header("CategoryPanelTerminal")->click();
    EXPECT_FALSE(header("CategoryPanelMiravo")->isChecked());
}

TEST_F(SettingsFrameTest, TheVsStartFollowsAClickIntoTheSampleNotTheCaret) {
    auto* mask = control<QLineEdit>("EditVsMask");
    auto* start = control<QSpinBox>("EditVsStart");
    frame->panels[static_cast<std::size_t>(SettingsPanel::terminal)]->setExpanded(true);
    // Moves the caret by code only; the start has to keep the 3 from the file.
    mask->setCursorPosition(6);
    EXPECT_EQ(start->value(), 3) << "moving the caret is no click";
    // Only the release is sent. A QLineEdit places the caret on the press, so it stays at 6
    // whatever point is given here, and the handler takes the start from it: caret 6 gives start
    // 6.
    QTest::mouseRelease(mask, Qt::LeftButton, {}, QPoint(4, mask->height() / 2));
    EXPECT_EQ(start->value(), 6);
    // Position 0 has no character before it, and the start counts from 1, so the earlier 6 is
    // kept.
    mask->setCursorPosition(0);
    QTest::mouseRelease(mask, Qt::LeftButton, {}, QPoint(4, mask->height() / 2));
    EXPECT_EQ(start->value(), 6) << "in front of the first character";
}

TEST_F(SettingsFrameTest, TheSlipPrinterControlsFollowTheClicks) {
    // Which of the seven controls can be used, in the order ComboBoxPrinterPort, EditQrPrnIp,
    // EditQrPrnPort, EditQrPrnFile, ButtonQrRB4700Path, rgPrinter, ButtonTestPrinter.
    const char* const names[] = {"ComboBoxPrinterPort", "EditQrPrnIp",        "EditQrPrnPort",
                                 "EditQrPrnFile",       "ButtonQrRB4700Path", "rgPrinter",
                                 "ButtonTestPrinter"};
    // Builds one digit for each control in the order of names: "0110011" means that the address,
    // the port number, the printer kind and the test button can be used, and the other three
    // cannot.
    const auto enabled = [&] {
        std::string states;
        for (const char* name : names) {
            states += control(name)->isEnabled() ? '1' : '0';
        }
        return states;
    };
    // The steps build on each other: each click starts from the state the one before left, so they
    // cannot be reordered or run alone. That is why the same check box appears twice, first to
    // switch the file on and then off.
    struct Step {
        const char* click; // nullptr: as loaded
        const char* enabled;
        const char* printer; // the printer kind chosen
    } steps[] = {
        // Loaded: eKasa, printing over TCP, slips printed.
        {nullptr, "0110011", "eKasa"},
        // The file unchecks TCP and chooses eKasa.
        {"CheckBoxPrintOnLZ", "0001111", "eKasa"},
        // Unchecking the file chooses the external printer and its port list.
        {"CheckBoxPrintOnLZ", "1000011", "Externá"},
        {"CheckBoxPrintOnIp", "1110011", "Externá"},
        // No slips: the kind and the test print go, the channels keep their own state.
        {"CheckBoxPrinter", "1110000", "Externá"},
    };
    for (const Step& step : steps) {
        // Names the step in a failure message; the null of the first step needs a text of its own.
        SCOPED_TRACE(step.click != nullptr ? step.click : "loaded");
        if (step.click != nullptr) {
            click(step.click);
        }
        EXPECT_EQ(enabled(), step.enabled);
        EXPECT_EQ(shown(control("rgPrinter")), QString::fromUtf8(step.printer));
    }
    // Printing over TCP and into a file exclude each other, and that has to hold after the whole
    // sequence as well.
    EXPECT_FALSE(shown(control("CheckBoxPrintOnIp")) == QStringLiteral("1") &&
                 shown(control("CheckBoxPrintOnLZ")) == QStringLiteral("1"));
}

TEST_F(SettingsFrameTest, RefreshShowsTheHubsCurrentResult) {
    // The result is changed behind the frame's back, so the new values can only appear through the
    // click on Refresh.
    hub->result.respMsg = "Obnovene";
    // Above 2147483647, the largest signed 32-bit number: passing through an int would show
    // -294967296.
    hub->result.transId = 4000000000u;
    click("ButtonRefresh");
    EXPECT_EQ(shown(control("EditRespMsg")), QStringLiteral("Obnovene"));
    EXPECT_EQ(shown(control("LabelResponseMessage")), QStringLiteral("Obnovene"));
    EXPECT_EQ(shown(control("EditTransId")), QStringLiteral("4000000000"));
}

// A file dialog that answers once.
class OneAnswer final : public FileDialogService {
public:
    // Installs itself as the program's file dialog and keeps the one it replaces. Several of these
    // would have to be destroyed in the reverse order of their creation, or a dead one would be
    // put back.
    explicit OneAnswer(QString answer)
        : answer_(std::move(answer)), previous_(setFileDialogService(this)) {}
    ~OneAnswer() override { setFileDialogService(previous_); }
    // A copy would put the previous dialog back a second time when destroyed.
    OneAnswer(const OneAnswer&) = delete;
    OneAnswer& operator=(const OneAnswer&) = delete;
    // Ignores owner and request and gives the stored name at each call; it cannot stand for a
    // cancelled dialog, which would need an empty optional.
    std::optional<QString> openFile(void*, const OpenFileRequest&) override { return answer_; }

private:
    QString answer_;
    FileDialogService* previous_;
};

TEST_F(SettingsFrameTest, AHandlersErrorIsShownInTheErrorBoxOfTheSettingsWindow) {
    // A path inside the temporary folder at which no test creates a file, so the handler has to
    // fail on it.
    const QString missing = QString::fromStdString((dir / "nie-je.xml").string());
    // Has to exist before the click, because the handler asks for the file name while the click is
    // running.
    OneAnswer dialog(missing);
    click("ButtonCert");
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown()[0].flags & 0x10u, 0x10u) << "error icon";
    EXPECT_TRUE(boxes->shown()[0].text.contains(missing));
    EXPECT_EQ(boxes->shown()[0].owner, frame.get());
    EXPECT_EQ(shown(control("EditCertPath")), missing) << "the chosen name stays";
}

} // namespace
