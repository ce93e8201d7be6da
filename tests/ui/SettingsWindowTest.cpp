// The settings frame inside the main window: loaded and collapsed on every opening, out of reach
// while the password panel is up, the refund items following its check boxes at the close, and
// the slip printer's test print bound to the window. And the Qt file dialog the frame opens.
#include "shell/windows/payMain.h"

#include "ModalDriver.h"
#include "Utils/dmMiravo.h"
#include "hub/InstallationSettings.h"
#include "hub/Qrconfig.h"
#include "hub/UnitDM.h"
#include "platform/ExeDir.h"
#include "platform/Files.h"
#include "platform/qt/QtFileDialog.h"
#include "printing/DocumentHandOver.h"
#include "settings/windows/globalPay.h"
#include "support/FakeClock.h"
#include "support/ScriptedMessageBox.h"
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

using I = TrayItem;

// A button's shortcut clicks it after a short animation.
constexpr int shortcutClick = 500;

// Records each box with the state of the window at that moment.
class ObservingBoxes final : public MessageBoxService {
public:
    // Putting itself in place as the message box service returns the one before it, which the
    // destructor puts back. Inside a fixture test this covers the fixture's ScriptedMessageBox
    // only for the object's own scope, so instances must end in the reverse order of their making.
    explicit ObservingBoxes(std::function<bool()> observe)
        : observe_(std::move(observe)), previous_(setMessageBoxService(this)) {}
    ~ObservingBoxes() override { setMessageBoxService(previous_); }
    // A copy would put the previous service back a second time when it is destroyed.
    ObservingBoxes(const ObservingBoxes&) = delete;
    ObservingBoxes& operator=(const ObservingBoxes&) = delete;

    // Answers OK at once, so the code that asked for the box runs on without a modal loop.
    // observe_ is called before the return, while that code is still inside its call, and so sees
    // the window as it is with the box up.
    int show(void*, const QString& caption, const QString& text, unsigned flags) override {
        shown.push_back({caption, text, flags});
        observed.push_back(observe_());
        return IDOK;
    }
    std::vector<ShownBox> shown;
    // Grows together with shown: observed[i] is the state at the moment of shown[i].
    std::vector<bool> observed;

private:
    std::function<bool()> observe_;
    MessageBoxService* previous_;
};

// The real main window over a hub and a QR-service module that work in a temporary directory. The
// window and the modules are null until make() has run, and the helpers below use form without a
// check, so each test calls make() first.
class SettingsWindowTest : public ::testing::Test {
protected:
    SettingsWindowTest() {
        installation.scrambleKey = parseScrambleKey("0123456789abcdef"); // miravo.ini can be saved
    }
    // The window lets go of the hub before anything is destroyed, then goes first itself, because
    // it was given the hub, the QR configuration and the hand-over by reference. The hand-over
    // refers to the hub and so goes before it. A test that never called make() has no form to
    // detach.
    ~SettingsWindowTest() override {
        if (form) {
            form->detachHub();
        }
        form.reset();
        handOver.reset();
        hub.reset();
        qr.reset();
    }

    // Both ini files are written before the modules are built, because the modules get only the
    // directory and no later call here loads the values. An omitted qrIni gives an empty
    // miravo.ini, not a missing one.
    TFormMain& make(const std::string& payIni, const std::string& qrIni = "") {
        writeFileBytes(dir / "config_pay.ini", payIni);
        writeFileBytes(dir / "miravo.ini", qrIni);
        qr = std::make_unique<TDMQ>(dir.path(), clock, installation);
        hub = std::make_unique<TDM>(dir.path(), clock, installation);
        handOver = std::make_unique<DocumentHandOver>(*hub, clock, systemFiles());
        form = std::make_unique<TFormMain>();
        // A fixed answer keeps the tests independent of the printers of the machine they run on.
        form->setPrinterCheck([] { return false; });
        form->attachHub(*hub, qr->config(), *handOver, dir / "lumira");
        form->attachSettings(*qr);
        return *form;
    }

    // Finds a control by object name and type at any depth of the frame. A wrong name or type is
    // reported but still returned as null, so a caller that uses the result at once ends there.
    template <class W> W* control(const char* name) const {
        W* w = form->frame()->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Null, when nothing has the focus, counts as outside the frame.
    bool insideFrame(QWidget* w) const {
        return w != nullptr && form->FrameGlobalPay1->isAncestorOf(w);
    }
    // Runs `inside` in the settings window once it is open, then closes it.
    void inSettings(const std::function<void(TFormMain&)>& inside) {
        // Shows that the callback was reached. Without it, a window that never opened would let
        // the test pass with none of its inner checks made.
        bool ran = false;
        whenModal([this](QWidget* w) { return w == form.get(); },
                  [&](QWidget*) {
                      // Shortcuts act in the active window only.
                      form->activateWindow();
                      EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
                      // A failed ASSERT inside returns only from that lambda, so the close below
                      // is still reached and the modal window does not hold up the test. The
                      // checks after inSettings() then run as well.
                      inside(*form);
                      ran = true;
                      form->close();
                  });
        // The driver is set up before this call because the window is worked and closed while the
        // call is still running; `ran` is checked straight after it.
        form->TrayMnuConfigClick();
        ASSERT_TRUE(ran);
    }
    // The password is added to whatever the box already holds, so the box must be empty, and it
    // must match psw in the ini text given to make(). The frame becoming visible is the sign of
    // the unlocking. A failure here ends only this helper, not the calling test.
    void unlock(TFormMain& f, const char* password) {
        QTest::keyClicks(f.EditPassword, QString::fromLatin1(password));
        QTest::keyClick(f.EditPassword, Qt::Key_Return);
        ASSERT_TRUE(f.FrameGlobalPay1->isVisible());
    }

    // Members are destroyed from the last to the first, so the directory outlasts the modules that
    // work in it.
    TempDir dir;
    FakeClock clock;
    ScriptedMessageBox boxes;
    InstallationSettings installation;
    std::unique_ptr<TDMQ> qr;
    std::unique_ptr<TDM> hub;
    std::unique_ptr<DocumentHandOver> handOver;
    std::unique_ptr<TFormMain> form;
};

TEST_F(SettingsWindowTest, EveryOpeningLoadsTheSettingsCollapsedAndTheCloseTakesTheRefundBoxes) {
    make("[program]\npsw=heslo1\nrefund=0\nrefundLast=0\n[timeouts]\nscan=500\n");
    ASSERT_NE(form->frame(), nullptr);
    EXPECT_TRUE(form->FrameGlobalPay1->isAncestorOf(form->frame()));
    // What an earlier opening left in the frame.
    control<QLineEdit>("EditScanTimeout")->setText(QStringLiteral("999"));
    form->frame()->panels[4]->setExpanded(true);

    struct Opening {
        bool refund;
        bool lastRefund;
    };
    // The two openings set the boxes the opposite way round. A menu item tied to the wrong box, or
    // one that keeps its state from the first close, fails in one of them.
    for (const Opening opening : {Opening{true, false}, Opening{false, true}}) {
        inSettings([&](TFormMain& f) {
            EXPECT_FALSE(f.FrameGlobalPay1->isVisible());
            for (TCategoryPanel* panel : f.frame()->panels) {
                EXPECT_FALSE(panel->expanded()) << panel->objectName().toStdString();
            }
            EXPECT_EQ(control<QLineEdit>("EditScanTimeout")->text(), QStringLiteral("500"));

            unlock(f, "heslo1");
            // From the first panel's header Tab walks the headers.
            EXPECT_EQ(f.focusWidget()->parentWidget(), f.frame()->panels[0]);
            // Edited, not saved.
            control<QCheckBox>("CheckBoxRefund")->setChecked(opening.refund);
            control<QCheckBox>("CheckBoxLastRefund")->setChecked(opening.lastRefund);
        });
        EXPECT_FALSE(form->configMode());
        // The menu follows the boxes as they stood at the close, although the configuration does
        // not: in the first round the refund item is enabled while config().refund is still false,
        // as read from refund=0.
        EXPECT_EQ(form->menuItem(I::VrateniePlatby)->isEnabled(), opening.refund);
        EXPECT_EQ(form->menuItem(I::LastStorno)->isEnabled(), opening.lastRefund);
        EXPECT_FALSE(hub->config().refund) << "nothing was saved";
    }
    // Closing with unsaved edits asks the operator nothing.
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(SettingsWindowTest, ACloseWithoutSavePutsBackTheTerminalTypeTheComboTookAtOnce) {
    make("[program]\npsw=heslo1\n[terminal]\ntype=1\n");
    const std::string asRead = readFileBytes(dir / "config_pay.ini");
    inSettings([&](TFormMain& f) {
        unlock(f, "heslo1");
        auto* combo = control<QComboBox>("ComboBoxTerminal");
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user, so the signal is emitted by hand below to reach what is connected to it.
        combo->setCurrentIndex(TerminalType::CSOB);
        emit combo->activated(TerminalType::CSOB); // picked from the list
        EXPECT_EQ(hub->config().type, TerminalType::CSOB) << "taken at once";
    });
    // type=1 in the file is GP, so the hub is back on the value read. The unchanged file shows
    // that the close did not write anything to get there.
    EXPECT_EQ(hub->config().type, TerminalType::GP);
    EXPECT_EQ(readFileBytes(dir / "config_pay.ini"), asRead);
}

TEST_F(SettingsWindowTest, WithTheLockUpTabAndTheSaveShortcutReachNothing) {
    make("[program]\npsw=heslo1\n[timeouts]\nscan=500\n");
    const std::string before = readFileBytes(dir / "config_pay.ini");
    inSettings([&](TFormMain& f) {
        // Each Tab goes to the widget the one before it led to, so the loop follows the real focus
        // chain and would notice the first step into the locked frame.
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(f.focusWidget(), Qt::Key_Tab);
            EXPECT_FALSE(insideFrame(f.focusWidget())) << "Tab " << i;
        }
        QTest::keyClick(f.focusWidget(), Qt::Key_S, Qt::AltModifier);
        // The click a shortcut causes comes late, so without this wait the checks below would pass
        // before a save had the chance to happen.
        QTest::qWait(shortcutClick);
        EXPECT_TRUE(boxes.shown().empty());
        EXPECT_EQ(readFileBytes(dir / "config_pay.ini"), before);

        // Unlocked, the same shortcut saves what the frame shows.
        f.EditPassword->setFocus();
        f.EditPassword->clear(); // the shortcut's letter may have been typed there
        unlock(f, "heslo1");
        control<QLineEdit>("EditScanTimeout")->setText(QStringLiteral("750"));
        QTest::keyClick(f.focusWidget(), Qt::Key_S, Qt::AltModifier);
        QTest::qWait(shortcutClick);
        // One box in all: the locked attempt showed none and the unlocked one saved once.
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("Konfigurácia programu uložená."))
            << boxes.shown()[0].text.toStdString();
    });
    // The file held scan=500 and the frame showed 750, so this value can only come from the box.
    EXPECT_NE(readFileBytes(dir / "config_pay.ini").find("scan=750"), std::string::npos);
}

TEST_F(SettingsWindowTest, TheTestPrintRunsFromTheWindowWithTheFrameDisabled) {
    // SK31 is far shorter than the 24 characters of a Slovak IBAN, so the test print stops with a
    // message box. That box gives a moment in the middle of the print at which the frame's state
    // can be read.
    make("[program]\npsw=heslo1\n", "[BANK]\r\nIBAN=SK31\r\n");
    ObservingBoxes observed([this] { return form->frame()->isEnabled(); });
    inSettings([&](TFormMain& f) {
        unlock(f, "heslo1");
        QCheckBox* printer = control<QCheckBox>("CheckBoxPrinter");
        // A click toggles the box, so one that is already checked must be left alone or the
        // printer would be switched off.
        if (!printer->isChecked()) {
            printer->click();
        }
        ASSERT_TRUE(f.frame()->ButtonTestPrinter->isEnabled());
        f.frame()->ButtonTestPrinter->click();
    });
    ASSERT_EQ(observed.shown.size(), 1u);
    EXPECT_EQ(observed.shown[0].caption, QStringLiteral("Nesprávny IBAN"));
    EXPECT_FALSE(observed.observed[0]) << "the frame could be clicked during the test print";
    // The frame is disabled only for the length of the print; left so, the operator could change
    // nothing more.
    EXPECT_TRUE(form->frame()->isEnabled());
}

// ---- The file dialog ----

TEST(QtFileDialogTest, OpensWhereAskedWithTheChosenFilterAndSlovakTexts) {
    TempDir dir;
    // Only "in" is created. "gone" never exists, which makes the second case fall back to the
    // program's folder.
    std::filesystem::create_directories(dir / "in");
    const QString filter = QStringLiteral("JSON súbory (*.json);;TXT súbory (*.txt)");
    // filterIndex counts from 1 over the parts between ";;": 2 selects the TXT filter and 1 the
    // JSON one.
    struct Case {
        const char* name;
        QString initialDir;
        int filterIndex;
        QString expectedDir;
        QString expectedFilter;
    } cases[] = {
        {"configured folder", QString::fromStdString((dir / "in").string()), 2,
         QString::fromStdString((dir / "in").string()), QStringLiteral("TXT súbory (*.txt)")},
        {"folder gone: the program's", QString::fromStdString((dir / "gone").string()), 1,
         QString::fromStdString(executableDir().string()), QStringLiteral("JSON súbory (*.json)")},
        {"none: the program's", QString(), 1, QString::fromStdString(executableDir().string()),
         QStringLiteral("JSON súbory (*.json)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFileDialog dialog;
        // This only sets the dialog up without showing it, so the settings can be read back with
        // no modal loop.
        prepareOpenFileDialog(dialog, OpenFileRequest{QStringLiteral("Nalistujte"), filter,
                                                      c.filterIndex, c.initialDir, QString()});
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Nalistujte"));
        // Canonical paths are compared because the temporary directory may be reached through a
        // symbolic link, and the two spellings would then differ.
        EXPECT_EQ(QFileInfo(dialog.directory().absolutePath()).canonicalFilePath(),
                  QFileInfo(c.expectedDir).canonicalFilePath());
        EXPECT_EQ(dialog.selectedNameFilter(), c.expectedFilter);
        EXPECT_EQ(dialog.nameFilters().size(), 2);
        EXPECT_EQ(dialog.labelText(QFileDialog::Accept), QStringLiteral("Otvoriť"));
        EXPECT_EQ(dialog.labelText(QFileDialog::Reject), QStringLiteral("Zrušiť"));
    }
}

// Qt's own texts in the dialog (its file list's columns) are Slovak too: the program loads Qt's
// Slovak translation at start, as the widget tests do.
TEST(QtFileDialogTest, QtsOwnTextsAreSlovak) {
    QFileDialog dialog;
    prepareOpenFileDialog(dialog, OpenFileRequest{QStringLiteral("Nalistujte"),
                                                  QStringLiteral("všetky súbory (*)"), 1, QString(),
                                                  QString()});
    // "treeView" here and "sidebar" below are object names inside Qt's own widget dialog; a native
    // platform dialog has no such children to find.
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(list, nullptr);
    const QAbstractItemModel* model = list->model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Názov"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Veľkosť"));

    // The places at the left ("Počítač", the home folder) are shown in full.
    dialog.show();
    // The widths compared below are settled by the layout only once the dialog is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    ASSERT_NE(places, nullptr);
    // sizeHintForColumn() gives the width the widest entry needs; a narrower viewport would cut
    // that entry.
    EXPECT_GE(places->viewport()->width(), places->sizeHintForColumn(0));
}

TEST(QtFileDialogTest, ReturnsTheChosenFilesFullNameOrNothing) {
    TempDir dir;
    const auto file = dir / "termin.json";
    writeFileBytes(file, "{}");
    // The file name is filled in beforehand, so accepting the dialog without touching it chooses
    // termin.json.
    const OpenFileRequest request{QStringLiteral("Nalistujte"), QStringLiteral("všetky súbory (*)"),
                                  1, QString::fromStdString(dir.path().string()),
                                  QStringLiteral("termin.json")};
    QtFileDialog service;
    // Set up before openFile(), which does not return until the dialog is closed. The cast to
    // QDialog is needed because accept() is protected in QFileDialog; the call is virtual, so the
    // file dialog's own handling still runs.
    whenModal([](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; },
              [](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
    const std::optional<QString> chosen = service.openFile(nullptr, request);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(QFileInfo(*chosen).canonicalFilePath(),
              QFileInfo(QString::fromStdString(file.string())).canonicalFilePath());

    whenModal([](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; },
              [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    // A cancelled dialog gives no value at all, so callers can tell it from a chosen name.
    EXPECT_FALSE(service.openFile(nullptr, request).has_value());
}

} // namespace

// ---- The frame's width ----

namespace {

// Each item of a combo box is shown in full in the box's text field.
void expectItemsFit(QComboBox* combo, const QString& where) {
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    // The style is asked for the text field's rectangle, which leaves out the frame and the arrow,
    // so the items are measured against the room the current style really gives them.
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxEditField, combo);
    for (int i = 0; i < combo->count(); ++i) {
        // An icon takes its own width and a gap of 4 pixels from the text. With a 16 pixel icon, a
        // text 100 pixels wide needs a field of at least 120.
        const int iconRoom = combo->itemIcon(i).isNull() ? 0 : combo->iconSize().width() + 4;
        EXPECT_LE(combo->fontMetrics().horizontalAdvance(combo->itemText(i)) + iconRoom,
                  field.width())
            << where.toStdString() << ": " << combo->objectName().toStdString() << " cuts \""
            << combo->itemText(i).toStdString() << '"';
    }
}

} // namespace

// Every panel open in turn, every page of its page controls shown: the frame fits the window's
// width. No control reaches past the right edge of the visible area (none is cut off), no combo
// box cuts its items, and there is no horizontal scroll bar; scrolling is vertical only.
TEST_F(SettingsWindowTest, EveryPanelAndPageFitsTheWindowsWidth) {
    make("[program]\npsw=heslo1\n");
    inSettings([&](TFormMain& f) {
        unlock(f, "heslo1");
        auto* scroll = f.frame()->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        for (TCategoryPanel* panel : f.frame()->panels) {
            // findChild() prefers the most direct match, so this is the panel's header and not a
            // tool button deeper in the panel.
            panel->findChild<QToolButton*>()->click();
            ASSERT_TRUE(panel->expanded());
            QList<QTabWidget*> pageControls = panel->findChildren<QTabWidget*>();
            // A panel without page controls gets one null entry, which the loops below treat as a
            // single page, so its controls are measured too.
            if (pageControls.empty()) {
                pageControls.push_back(nullptr);
            }
            for (QTabWidget* pages : pageControls) {
                for (int i = 0; i < (pages != nullptr ? pages->count() : 1); ++i) {
                    if (pages != nullptr) {
                        pages->setCurrentIndex(i);
                    }
                    // Opening a panel or turning a page only posts the new layout; until the
                    // events have run, the controls still have their old positions.
                    QApplication::processEvents();
                    const QString where = panel->objectName() +
                                          (pages != nullptr ? u' ' + pages->tabText(i) : QString());
                    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << where.toStdString();
                    const int width = scroll->viewport()->width();
                    for (QWidget* w : scroll->widget()->findChildren<QWidget*>()) {
                        // Controls on pages not turned to now are measured when their page's turn
                        // comes. Widgets that are windows of their own, such as a combo box's
                        // popup list, do not lie in the scrolled area.
                        if (!w->isVisibleTo(scroll->widget()) || w->isWindow()) {
                            continue;
                        }
                        // This is the first x position past the control, so equality is allowed: a
                        // control at 100 that is 200 wide ends at 300 and just fits a viewport of
                        // 300.
                        const int right = w->mapTo(scroll->widget(), QPoint(w->width(), 0)).x();
                        EXPECT_LE(right, width)
                            << where.toStdString() << ": " << w->objectName().toStdString() << " ("
                            << w->metaObject()->className() << ") is cut off";
                        if (auto* combo = qobject_cast<QComboBox*>(w)) {
                            expectItemsFit(combo, where);
                        }
                    }
                }
            }
            // The second click collapses the panel, so each panel is measured from the same
            // starting state.
            panel->findChild<QToolButton*>()->click();
        }
    });
}
