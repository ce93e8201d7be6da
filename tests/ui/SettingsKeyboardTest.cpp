// The settings frame worked by keyboard alone, as a cashier at the counter works it: the panel
// headers, the test buttons and what the next Enter does after them.
#include "SettingsFrameOverFiles.h"
#include "fakes/LoopbackServer.h"
#include "platform/qt/IcebergClassico.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string installationIni = "[security]\r\nsettings_password=nastavenia-1\r\n"
                                    "cert_password=heslo-certifikatu\r\n"
                                    "scramble_key=0123456789abcdef\r\n";

class SettingsKeyboard : public SettingsFrameOverFiles {
protected:
    // No terminal type (a detection needs no terminal then) and a print manager whose port
    // refuses the connection: both tests end at once, each with its box.
    SettingsKeyboard() {
        openFrame("[terminal]\r\ntype=0\r\nhost=127.0.0.1\r\nport=20008\r\n"
                  "[timeouts]\r\nread=2000\r\nconnect=2000\r\nscan=500\r\ncardTimeout=90000\r\n"
                  "[program]\r\nprnEnable=1\r\n"
                  "[RB4700]\r\nhost=127.0.0.1\r\nport=" +
                      std::to_string(closed.port()) +
                      "\r\nreadTimeout=2000\r\nconnectTimeout=2000\r\n",
                  "[QR_CODE]\r\nQR_ENABLE=0\r\n", installationIni);
        frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    }

    template <class W = QWidget> W* control(const char* name) const {
        W* w = frame->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static QToolButton* header(TCategoryPanel* panel) {
        return panel->findChild<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
    }
    // A key to whatever has the focus, as the keyboard sends it.
    static void key(Qt::Key k) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "nothing has the focus";
        QTest::keyClick(focus, k);
        QApplication::processEvents();
    }

    ClosedPort closed;
};

// A new value typed, Tab on to the panel's "Test", Enter: the test runs and shows its box, which
// Enter closes (the scripted box stands for that). The next Enter must not save the value the
// cashier never chose to save: the focus is back on "Test", not on "Save Configuration".
TEST_F(SettingsKeyboard, TheEnterAfterATestDoesNotSave) {
    const struct {
        SettingsPanel panel;
        const char* field;
        const char* button;
        QString caption;
    } cases[] = {
        {SettingsPanel::terminal, "EditCardTimeout", "BtnConnect",
         QString::fromUtf8("Detekcia terminálu")},
        {SettingsPanel::lz3900, "EditEsciResponse", "BtnRbTest", QStringLiteral("RB4700 info")},
    };
    const std::string before = file("config_pay.ini");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        TCategoryPanel* panel = frame->panels[static_cast<std::size_t>(c.panel)];
        header(panel)->click();
        ASSERT_TRUE(panel->expanded());
        auto* field = control<QLineEdit>(c.field);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("45000"));
        auto* button = control<QPushButton>(c.button);
        for (int tabs = 0; tabs < 40 && QApplication::focusWidget() != button; ++tabs) {
            key(Qt::Key_Tab);
        }
        ASSERT_EQ(QApplication::focusWidget(), button);
        const std::size_t boxesBefore = boxes->shown().size();

        key(Qt::Key_Return);
        ASSERT_EQ(boxes->shown().size(), boxesBefore + 1);
        EXPECT_EQ(boxes->shown().back().caption, c.caption);
        EXPECT_EQ(QApplication::focusWidget(), button);

        key(Qt::Key_Return); // on "Test" again: the test runs once more, nothing is saved
        EXPECT_EQ(file("config_pay.ini"), before);
        for (const ShownBox& box : boxes->shown()) {
            EXPECT_FALSE(box.caption.startsWith(QString::fromUtf8("Uloženie")))
                << box.text.toStdString();
        }
    }
}

// Unlocking the settings puts the focus on the first panel header: Enter is the cashier's first
// key there. Enter opens the focused header's panel as Space does (and closes it again), and the
// header shows that it has the focus, in the program's style, also when the program put the
// focus there.
TEST_F(SettingsKeyboard, EnterOpensAPanelFromItsHeaderAndTheHeaderShowsTheFocus) {
    for (TCategoryPanel* panel : frame->panels) {
        SCOPED_TRACE(panel->objectName().toStdString());
        header(panel)->setFocus();
        QApplication::processEvents();
        key(Qt::Key_Return);
        EXPECT_TRUE(panel->expanded());
        for (TCategoryPanel* other : frame->panels) {
            EXPECT_TRUE(other == panel || !other->expanded()) << other->objectName().toStdString();
        }
        key(Qt::Key_Return);
        EXPECT_FALSE(panel->expanded());
    }

    ASSERT_TRUE(applyIcebergClassico(frame.get()));
    QToolButton* first = header(frame->panels[0]);
    header(frame->panels[1])->setFocus();
    QApplication::processEvents();
    const QImage unfocused = first->grab().toImage();
    first->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(first->hasFocus());
    EXPECT_NE(first->grab().toImage(), unfocused) << "the focused header looks as before";
}

} // namespace
