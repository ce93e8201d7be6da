// The settings window changes the running program only through Save: the terminal's and the
// print manager's tests run on the window's values and leave the links on the values in force,
// a wheel turn over an unfocused combo box picks nothing, a close without Save puts back what the
// window took at once, and a chosen client certificate goes in force only with Save. Driven as
// the operator drives the window, over the real hub and QR-service module, against the fake ECR2
// terminal and the fake print manager, with client certificates made at test time.
#include "SettingsFrameOverFiles.h"

#include "fakes/FakeEcr2Terminal.h"
#include "fakes/FakePrintManager.h"
#include "fakes/LoopbackServer.h"
#include "fakes/QrCertificates.h"
#include "platform/IniFile.h"
#include "support/ScriptedFileDialog.h"

#include <sys/stat.h>

#include <QComboBox>
#include <QWheelEvent>

namespace {

enum class Link { terminal, printManager };

class SettingsWindowInForce : public SettingsFrameOverFiles {
protected:
    SettingsWindowInForce() {
        std::filesystem::create_directories(dir / "RB_INFO");
        openFrame(payIni(), "[QR_CODE]\r\nQR_ENABLE=0\r\n",
                  "[security]\r\nsettings_password=nastavenia-1\r\n"
                  "scramble_key=0123456789abcdef\r\n");
        asRead = file("config_pay.ini");
    }

    std::string payIni() const {
        return "[terminal]\r\ntype=1\r\nhost=127.0.0.1\r\nport=" + std::to_string(terminal.port()) +
               "\r\nprotocol=v116r02\r\nterminal_ID=T1234567\r\n"
               "[timeouts]\r\nconnect=2000\r\nread=2000\r\nscan=500\r\ncardTimeout=4000\r\n"
               "[program]\r\nprnEnable=0\r\ninfopath=RB_INFO/info.txt\r\n"
               "[RB4700]\r\nhost=127.0.0.1\r\nport=" +
               std::to_string(pm.port()) + "\r\nconnectTimeout=2000\r\nreadTimeout=2000\r\n";
    }

    // The link's port and Test button.
    static const char* portEdit(Link link) {
        return link == Link::terminal ? "EditPort" : "EditRbPort";
    }
    static const char* testButton(Link link) {
        return link == Link::terminal ? "BtnConnect" : "BtnRbTest";
    }
    std::uint16_t realPort(Link link) const {
        return link == Link::terminal ? terminal.port() : pm.port();
    }

    // A card purchase as the register's request runs it: goes out to the ECR2 terminal and is
    // approved.
    void expectPurchaseApproved() {
        const std::size_t before = terminal.frames().size();
        EXPECT_TRUE(hub->purchase(12.5, 0, 0, "VS1", 0, 0, ""));
        EXPECT_EQ(hub->result.acceptSts, 1) << hub->result.respMsg;
        EXPECT_GT(terminal.frames().size(), before) << "nothing reached the ECR2 terminal";
    }
    // A register document reaches the print manager.
    void expectDocumentDelivered() {
        EXPECT_NO_THROW(hub->printManagerSend("\x1b"
                                              "Ddocument\x1b"
                                              "e"));
        hub->disconnectPrintManager();
        EXPECT_TRUE(pm.waitForDocuments(1));
    }
    void expectLinkWorks(Link link) {
        if (link == Link::terminal) {
            expectPurchaseApproved();
        } else {
            expectDocumentDelivered();
        }
    }

    FakeEcr2Terminal terminal{"T1234567"};
    FakePrintManager pm;
    ClosedPort wrong; // nothing listens there
    std::string asRead;
};

TEST_F(SettingsWindowInForce, AWrongPortTestThenTheRealPortTypedBackAndSaveKeepTheRealPort) {
    for (const Link link : {Link::terminal, Link::printManager}) {
        SCOPED_TRACE(portEdit(link));
        type(portEdit(link), std::to_string(wrong.port()));
        click(testButton(link));
        ASSERT_FALSE(boxes->shown().empty()) << "the test reports the failed connection";
        type(portEdit(link), std::to_string(realPort(link)));
        click("ButtonSaveConfig");
        EXPECT_EQ(boxes->shown().back().text, QString::fromUtf8("Konfigurácia programu uložená."));

        EXPECT_EQ(IniFile(dir / "config_pay.ini")
                      .readString(link == Link::terminal ? "terminal" : "RB4700", "port", ""),
                  std::to_string(realPort(link)));
        expectLinkWorks(link);
    }
}

TEST_F(SettingsWindowInForce, AWrongPortTestThenACloseWithoutSaveLeavesTheLinkInForce) {
    for (const Link link : {Link::terminal, Link::printManager}) {
        SCOPED_TRACE(portEdit(link));
        frame->loadSettings(); // the window opened again
        type(portEdit(link), std::to_string(wrong.port()));
        click(testButton(link));
        frame->settingsClosed();

        expectLinkWorks(link);
        EXPECT_EQ(file("config_pay.ini"), asRead);
    }
}

TEST_F(SettingsWindowInForce, AWheelNotchOverTheTerminalTypeThenACloseWithoutSaveChangesNothing) {
    frame->panels[static_cast<std::size_t>(SettingsPanel::terminal)]->setExpanded(true);
    auto* combo = control<QComboBox>("ComboBoxTerminal");
    ASSERT_EQ(combo->currentIndex(), TerminalType::GP);
    ASSERT_FALSE(combo->hasFocus());
    // One notch down, the pointer passing over the box while the panel scrolls.
    const QPointF at(combo->width() / 2.0, combo->height() / 2.0);
    QWheelEvent notch(at, combo->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(combo, &notch);
    EXPECT_EQ(combo->currentIndex(), TerminalType::GP);
    frame->settingsClosed();

    EXPECT_EQ(hub->config().type, TerminalType::GP);
    expectPurchaseApproved();
    EXPECT_EQ(file("config_pay.ini"), asRead);
}

// The operator chooses renewed credentials with "...", types their password and loads them.
class SettingsWindowCertificate : public SettingsFrameOverFiles {
protected:
    SettingsWindowCertificate() : certs(qrCertificates()) {
        std::filesystem::create_directories(dir / "CERT");
        writeFileBytes(credentialsFile(), certs.clientAuthXml);
        writeFileBytes(dir / "novy.xml", certs.renewedAuthXml);
        openFrame("[program]\r\nprnEnable=0\r\n", "[QR_CODE]\r\nQR_ENABLE=1\r\n",
                  "[security]\r\nsettings_password=nastavenia-1\r\n"
                  "scramble_key=0123456789abcdef\r\ncert_password=" +
                      certs.password + "\r\n");
        EXPECT_TRUE(module->credentials().pkcs12Data == certs.pkcs12) << "the old ones in force";
        qrAsRead = file("miravo.ini");
        p12AsWritten = readFileBytes(dir / "CERT" / "client.p12");
        dialogs.answers.push_back(QString::fromStdString((dir / "novy.xml").string()));
        click("ButtonCert");
        type("EditPassword", certs.renewedPassword);
        click("ButtonLoadCertif");
        EXPECT_EQ(boxes->shown().back().text, QString::fromUtf8("Klientský certifikát načítaný."));
    }

    std::filesystem::path credentialsFile() const { return dir / "CERT" / "clientAuthData.xml"; }
    // The program ends and starts again: the QR-service module reads miravo.ini and loads the
    // credentials file with its password.
    const ClientCredentials& nextStart() {
        frame.reset();
        store.reset();
        hub.reset();
        module.reset();
        module = std::make_unique<TDMQ>(dir.path(), clock, readInstallationSettings(dir.path()));
        return module->credentials();
    }

    const QrCertificates& certs;
    ScriptedFileDialog dialogs;
    std::string qrAsRead;
    std::string p12AsWritten;
};

TEST_F(SettingsWindowCertificate, ChosenAndLoadedThenClosedWithoutSaveLeavesTheOldCredentials) {
    frame->settingsClosed();

    EXPECT_TRUE(readFileBytes(credentialsFile()) == certs.clientAuthXml) << "byte for byte";
    EXPECT_EQ(file("miravo.ini"), qrAsRead);
    EXPECT_TRUE(readFileBytes(dir / "CERT" / "client.p12") == p12AsWritten);
    EXPECT_TRUE(module->credentials().pkcs12Data == certs.pkcs12);
    EXPECT_TRUE(module->config().certLoaded);

    const ClientCredentials& atStart = nextStart();
    EXPECT_TRUE(atStart.loaded);
    EXPECT_TRUE(atStart.pkcs12Data == certs.pkcs12);
    EXPECT_EQ(atStart.cashRegisterId, "POKL-88812345678");
}

TEST_F(SettingsWindowCertificate, ChosenLoadedAndSavedPutsTheNewCredentialsInForce) {
    click("ButtonSaveConfig");
    EXPECT_EQ(boxes->shown().back().text, QString::fromUtf8("Konfigurácia programu uložená."));
    EXPECT_EQ(module->credentials().cashRegisterId, "POKL-88899999999") << "in force at once";
    EXPECT_TRUE(readFileBytes(dir / "CERT" / "client.p12") == certs.renewedPkcs12);
    EXPECT_TRUE(readFileBytes(credentialsFile()) == certs.renewedAuthXml) << "replaced whole";
    struct stat st {};
    ASSERT_EQ(::stat(credentialsFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(file("miravo.ini").find(certs.renewedPassword), std::string::npos)
        << "the password is stored only scrambled";
    frame->settingsClosed();

    const ClientCredentials& atStart = nextStart();
    EXPECT_TRUE(atStart.loaded);
    EXPECT_TRUE(atStart.pkcs12Data == certs.renewedPkcs12);
    EXPECT_EQ(atStart.cashRegisterId, "POKL-88899999999");
}

} // namespace
