// The print-manager test of the settings window against the fake print manager.
#include "settings/PrintManagerTest.h"

#include "hub/OperationGuard.h"
#include "printing/PrintManagerFixture.h"

#include <functional>

namespace {

// Fills the form with the fake print manager's address and a writable info file, a setup in which
// the test succeeds, so each test changes just the field or answer it is about. The outcome is
// read from three places: the message box through report(), the form's memo, and the frames the
// fake received.
class PrintManagerBench : public PrintManagerFixture {
protected:
    PrintManagerBench() {
        form.EditRbHost = QStringLiteral("127.0.0.1");
        form.EditRbPort = QString::number(pm.port());
        form.EditInfoRb = QString::fromStdString((answers() / "info.txt").string());
        form.CheckBoxRB4700 = true;
        // The closing \x03 belongs to the frame; the memo is expected to show the text without it,
        // as "FM 1.2 OK".
        pm.answerFrame('I', "FM 1.2 OK\x03");
    }

    // The "RB4700 info" box of the test that ran last; each test shows exactly one.
    QString report(std::size_t tests = 1) const {
        // The boxes are not cleared between clicks, so the count is a running total: a second
        // click in the same test passes 2.
        EXPECT_EQ(boxes.shown().size(), tests);
        // A failed EXPECT does not stop the function, and back() on an empty list is undefined;
        // the empty text makes the caller's comparison fail instead.
        if (boxes.shown().empty()) {
            return QString();
        }
        EXPECT_EQ(boxes.shown().back().caption, QStringLiteral("RB4700 info"));
        EXPECT_EQ(boxes.shown().back().flags & MB_ICONMASK, MB_ICONINFORMATION);
        return boxes.shown().back().text;
    }

    PrintManagerTest test{printingHub()};
    SettingsForm form;
};

TEST_F(PrintManagerBench, AnsweringPrintManagerIsDetected) {
    hub->configurePrintManagerLink("127.0.0.1", 1, 5000, 5000, 15000); // saved address elsewhere
    form.MemoReceipt = QStringLiteral("old");
    EXPECT_FALSE(test.BtnRbTestClick(form));
    EXPECT_EQ(report(), QString::fromUtf8("Tlačový manažér detekovaný"));
    EXPECT_EQ(form.MemoReceipt, QStringLiteral("FM 1.2 OK"));
    // The identity query goes first, then the information query. The literals are split before "e"
    // because it is a hex digit: unsplit, the escape would read as \x1be.
    EXPECT_EQ(pm.frames(), (std::vector<std::string>{"\x1bi\x1b"
                                                     "e",
                                                     "\x1bI\x1b"
                                                     "e"}));
    EXPECT_EQ(hub->config().pmPort, 1) << "back on the address in force";
    EXPECT_EQ(hub->printManagerLinkSettings().port, 1);
    EXPECT_TRUE(pm.waitUntilClosed());
    EXPECT_FALSE(hub->operations().busy());

    form.CheckBoxRB4700 = false;
    form.EditInfoRb = QStringLiteral("info.txt"); // in the program's folder
    test.BtnRbTestClick(form);
    EXPECT_EQ(report(2), QString::fromUtf8("Zariadenie LZ3900 detekované"));
}

// One link is tested again and again: each case breaks one thing, and the end of the loop puts the
// identity, the check box and the info path back for the next.
TEST_F(PrintManagerBench, FailuresAreReportedAndTheLinkIsClosed) {
    const struct {
        const char* name;
        std::function<void()> arrange;
        const char* text;
    } cases[] = {
        {"missing folder",
         [this] { form.EditInfoRb = QString::fromStdString((dir / "none" / "info.txt").string()); },
         "Adresár na vytvorenie súboru info.txt neexistuje"},
        {"wrong identity, print manager", [this] { pm.setIdentity("LZXX9999"); },
         "Tlačový manažér nenájdený"},
        {"wrong identity, device",
         [this] {
             pm.setIdentity("LZXX9999");
             form.CheckBoxRB4700 = false;
         },
         "Zariadenie LZ3900 nenájdené"},
        {"edited identity is not what the test expects",
         [this] {
             // The typed text is the tail of what the device sends, yet the test must still fail.
             // The loop does not restore this field, so the case has to stay last.
             pm.setIdentity("LZXX9999");
             form.EditEsciResponse = QStringLiteral("XX9999");
         },
         "Tlačový manažér nenájdený"},
    };
    std::size_t tests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        test.BtnRbTestClick(form);
        EXPECT_EQ(report(++tests), QString::fromUtf8(c.text));
        EXPECT_TRUE(pm.waitUntilClosed());
        pm.setIdentity(FakePrintManager::defaultIdentity);
        form.CheckBoxRB4700 = true;
        form.EditInfoRb = QString::fromStdString((answers() / "info.txt").string());
    }
}

TEST_F(PrintManagerBench, WithoutASavedIdentityAnyAnswerPasses) {
    // With no saved identity there is nothing to compare, so even the fake's empty answer passes
    // and the test goes on to its second query.
    hub->config().pmIdentif.clear();
    hub->config().pmReadTimeout = 1500; // the identity read waits it out
    pm.setIdentity("");
    test.BtnRbTestClick(form);
    EXPECT_EQ(report(), QString::fromUtf8("Tlačový manažér detekovaný"));
    EXPECT_EQ(pm.frames().size(), 2u) << "the information query follows";
}

TEST_F(PrintManagerBench, ABadPortTouchesNoLink) {
    // The letter makes the port unreadable as a number. The click returns the control and panel to
    // correct instead of showing a box, and it does so before connecting.
    form.EditRbPort = QStringLiteral("205a3");
    const auto problem = test.BtnRbTestClick(form);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->place.control, QStringLiteral("EditRbPort"));
    EXPECT_EQ(problem->place.panel, SettingsPanel::lz3900);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(pm.connections(), 0);
}

} // namespace
