// The settings window changes the running program only through Save: the terminal's and the
// print manager's tests run on the window's values and leave the links on the values in force,
// a wheel turn over an unfocused combo box picks nothing, and a close without Save puts back what
// the window took at once. Driven as the operator drives the window, over the real hub, against
// the fake ECR2 terminal and the fake print manager.
#include "SettingsFrameOverFiles.h"

#include "fakes/FakeEcr2Terminal.h"
#include "fakes/FakePrintManager.h"
#include "fakes/LoopbackServer.h"
#include "platform/IniFile.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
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

    template <class W> W* control(const char* name) const {
        W* w = frame->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The operator replaces the edit's text by typing.
    void type(const char* edit, const std::string& text) const {
        auto* e = control<QLineEdit>(edit);
        e->selectAll();
        QTest::keyClicks(e, QString::fromStdString(text));
    }
    void click(const char* button) const { control<QPushButton>(button)->click(); }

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

} // namespace
