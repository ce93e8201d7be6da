/*
 * Runs the tray program's main window against a real hub built from a small config_pay.ini in a
 * temporary directory, with a test clock, scripted message boxes and, where terminal calls matter,
 * recording drivers. A test calls make() with the settings it needs, changes the fixture's state,
 * then opens the menu or calls a handler and reads back the menu items, poller, boxes or driver
 * calls. Commands that wait in a window are handled by a whenModal callback registered beforehand,
 * since the command returns only after the callback has closed that window. Operation guards play
 * a terminal operation in progress.
 */
#include "shell/windows/payMain.h"

#include "ModalDriver.h"
#include "hub/InstallationSettings.h"
#include "hub/OperationGuard.h"
#include "hub/Qrconfig.h"
#include "hub/RecordingDrivers.h"
#include "hub/UnitDM.h"
#include "platform/Files.h"
#include "printing/DocumentHandOver.h"
#include "support/FakeClock.h"
#include "support/ScriptedMessageBox.h"
#include "support/TempDir.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

using I = TrayItem;

// The form, hub and document hand-over stay null until make() has run, so a test calls it before
// touching item(), openMenu() or any of the three.
class FormMainTest : public ::testing::Test {
protected:
    // Takes things down in the reverse of the order make() builds them: the form is attached to
    // the hub and the hand-over, and the hand-over is built over the hub, so each goes before what
    // it was given.
    ~FormMainTest() override {
        form.reset();
        handOver.reset();
        hub.reset();
    }

    // The main window over a hub from this config_pay.ini, attached to it unless `attach` is off.
    TFormMain& make(const std::string& ini, bool attach = true) {
        // The settings must be on disk before the hub is built, because the hub is given only the
        // directory and the installation settings, not the text.
        writeFileBytes(dir / "config_pay.ini", ini);
        hub = std::make_unique<TDM>(dir.path(), clock, InstallationSettings{});
        handOver = std::make_unique<DocumentHandOver>(*hub, clock, systemFiles());
        form = std::make_unique<TFormMain>();
        // The callback reads printerOk when it is called, so a test can still change the printer's
        // state after make(), as the menu table does.
        form->setPrinterCheck([this] { return printerOk; });
        // Quitting is only counted; the test process goes on and a test can tell no quit from one
        // or two.
        form->setQuitAction([this] { ++quits; });
        // Left out by the test that triggers an item before the hub is attached and then calls
        // attachHub itself.
        if (attach) {
            form->attachHub(*hub, qrSettings, *handOver, dir / "lumira");
        }
        return *form;
    }
    QAction* item(I id) const { return form->menuItem(id); }
    // Opens no popup; it only emits the signal a real opening emits first. The visible and enabled
    // rules are applied at that moment, so a test that changes settings or takes a guard calls
    // this before reading the items.
    void openMenu() { emit form->trayMenu()->aboutToShow(); }

    // Declared first and so destroyed last: the directory outlives the objects that were given
    // paths in it.
    TempDir dir;
    FakeClock clock;
    // A box for which no answer is queued gets "No", so the end command does not quit unless a
    // test queues IDYES.
    ScriptedMessageBox boxes{IDNO};
    QrConfig qrSettings;
    std::unique_ptr<TDM> hub;
    std::unique_ptr<DocumentHandOver> handOver;
    std::unique_ptr<TFormMain> form;
    bool printerOk = true;
    int quits = 0;
};

TEST_F(FormMainTest, MenuHasTheTreeAndCaptions) {
    make("");
    QStringList top;
    // Only the top level is listed, and a separator becomes "-", so a moved or lost separator
    // fails the comparison just as a changed caption does.
    for (QAction* action : form->trayMenu()->actions()) {
        top << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    EXPECT_EQ(top, (QStringList{"Servisná podpora", "Info nastavenia programu", "-", "Lumira",
                                "Miravo", "Platobný terminál", "Vyhľadaj + Pripoj  Terminál", "-",
                                "Ukončenie programu", "Konfigurácia programu"}));
    QMenu* terminal = item(I::PlatobnyTerminal)->menu();
    ASSERT_NE(terminal, nullptr);
    // The count takes in whatever stands in the submenu, captions that only head a group included;
    // index 5 is such a heading.
    EXPECT_EQ(terminal->actions().size(), 13);
    EXPECT_EQ(terminal->actions().at(5)->text(), "-------- [ Tlač na Terminál ] -------- ");
    ASSERT_NE(item(I::MnuMiravo)->menu(), nullptr);
    EXPECT_EQ(item(I::MnuMiravo)->menu()->actions().size(), 4);
    EXPECT_EQ(form->trayIcon()->toolTip(), "Lumira");
}

// One row of the menu table: the state before the opening and the items to check after it. Items
// missing from both lists are not checked. The name also carries a switch: with "; qr" in it, QR
// payments are enabled for that row.
struct MenuCase {
    const char* name;
    std::string ini;
    bool printerOk;
    double amount;
    std::vector<std::pair<I, bool>> visible;
    std::vector<std::pair<I, bool>> enabled;
};

class FormMainMenu : public FormMainTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(FormMainMenu, OpeningAppliesTheRule) {
    const MenuCase& c = GetParam();
    make(c.ini);
    // For example "NoTerminal" gives false and "TerminalWithLastPaymentAndQrWithoutCertificate;
    // qr" gives true. It is set after make(), which attached the form to qrSettings, and still
    // counts because the rule is applied on opening.
    qrSettings.qrCode.qrEnable = std::string(c.name).find("; qr") != std::string::npos;
    printerOk = c.printerOk;
    // The amount of the last result; the second row sets 12.50 so that there is a payment the
    // last-storno item can cancel, the others leave 0.
    hub->result.amount = c.amount;
    openMenu();
    for (const auto& [id, expected] : c.visible) {
        EXPECT_EQ(item(id)->isVisible(), expected) << trayItemInfo(id).name;
    }
    for (const auto& [id, expected] : c.enabled) {
        EXPECT_EQ(item(id)->isEnabled(), expected) << trayItemInfo(id).name;
    }
}

// In the second row refundLast=1 and the amount 12.50 enable LastStorno, cancel=0 disables
// Cancelation and refund=1 enables VrateniePlatby, while QrPlatba is visible but disabled. In the
// third the printer check fails: the two Lz items and the merchant and customer prints are
// disabled, but the two Pos items stay enabled.
INSTANTIATE_TEST_SUITE_P(
    Table, FormMainMenu,
    ::testing::Values(MenuCase{"NoTerminal",
                               "[terminal]\ntype=0\n",
                               true,
                               0,
                               {{I::PlatobnyTerminal, false},
                                {I::PripojTerminal, false},
                                {I::ServisnaPodpora, true},
                                {I::TrayMnuInfo, true},
                                {I::TryMnuEnd, true},
                                {I::TrayMnuConfig, true},
                                {I::QrPlatba, false}},
                               {}},
                      MenuCase{
                          "TerminalWithLastPaymentAndQrWithoutCertificate; qr",
                          "[terminal]\ntype=2\n[program]\nrefundLast=1\ncancel=0\nrefund=1\n",
                          true,
                          12.50,
                          {{I::PlatobnyTerminal, true}, {I::QrPlatba, true}, {I::MnuMiravo, true}},
                          {{I::LastStorno, true},
                           {I::Cancelation, false},
                           {I::VrateniePlatby, true},
                           {I::QrPlatba, false},
                           {I::MnuMiravo, false},
                           {I::VytlaobratterminluLz, true}}},
                      MenuCase{"PrinterMissing",
                               "[terminal]\ntype=2\n",
                               false,
                               0,
                               {},
                               {{I::LastStorno, false},
                                {I::VytlaobratterminluLz, false},
                                {I::VytlauzvierkuterminluLz, false},
                                {I::PrintMerchant, false},
                                {I::PrintCustomer, false},
                                {I::VytlaobratyterminaluPos, true},
                                {I::VytlauzvierkuterminluPos, true}}}),
    [](const auto& param) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, so the ";
        // qr" switch is cut off. Without a semicolon find() gives npos and substr() keeps the
        // whole name.
        std::string name = param.param.name;
        return name.substr(0, name.find(';'));
    });

TEST_F(FormMainTest, PrinterLinkInUseCountsAsNotOk) {
    make("[terminal]\ntype=2\n");
    // printerOk stays true here, so the item can be disabled only because an operation holds the
    // guard when the menu opens.
    OperationGuard running(hub->operations());
    openMenu();
    EXPECT_FALSE(item(I::VytlaobratterminluLz)->isEnabled());
}

// Two openings of the settings window. The first goes through the locked state, a wrong and a
// right password, and the close; the second shows that the unlocking did not last. prnEnable=1
// matters for the end, where the poller has to be running again.
TEST_F(FormMainTest, PasswordPanelLocksTheSettingsAndConfigurationModePausesThePoller) {
    make("[program]\npsw=heslo1\nprnEnable=1\nrefund=1\nrefundLast=0\n");
    form->poll().setPollEnabled(true);
    bool checked = false;
    // Registered before TrayMnuConfigClick(), which returns only when the window has closed; the
    // checks on the open window therefore have to run inside this callback.
    whenModal([this](QWidget* w) { return w == form.get(); },
              [&](QWidget*) {
                  TFormMain& f = *form;
                  EXPECT_TRUE(f.configMode());
                  EXPECT_FALSE(item(I::TrayMnuConfig)->isEnabled());
                  // Paused, and nothing switches it on.
                  EXPECT_FALSE(f.poll().pollEnabled());
                  f.poll().setPollEnabled(true);
                  EXPECT_FALSE(f.poll().pollEnabled());
                  // Locked: the frame cannot be reached.
                  EXPECT_TRUE(f.PanelPassword->isVisible());
                  EXPECT_FALSE(f.FrameGlobalPay1->isVisible());
                  EXPECT_EQ(f.EditPassword->echoMode(), QLineEdit::Password);
                  EXPECT_TRUE(f.EditPassword->text().isEmpty());
                  EXPECT_EQ(f.focusWidget(), f.EditPassword);

                  // Wrong (letter case), by Enter: the warning, text and focus stay.
                  QTest::keyClicks(f.EditPassword, "Heslo1");
                  QTest::keyClick(f.EditPassword, Qt::Key_Return);
                  EXPECT_EQ(boxes.shown().size(), 1u);
                  EXPECT_EQ(f.EditPassword->text(), "Heslo1");
                  EXPECT_EQ(f.focusWidget(), f.EditPassword);
                  EXPECT_TRUE(f.PanelPassword->isVisible());

                  // The eye shows the text while held down.
                  QTest::mousePress(f.BitBtnPswShow, Qt::LeftButton);
                  EXPECT_EQ(f.EditPassword->echoMode(), QLineEdit::Normal);
                  QTest::mouseRelease(f.BitBtnPswShow, Qt::LeftButton);
                  EXPECT_EQ(f.EditPassword->echoMode(), QLineEdit::Password);

                  // Right, by the button.
                  f.EditPassword->clear();
                  // The wrong password was left in the box and typed keys are added to it, hence
                  // the clear() before; otherwise the text would be "Heslo1heslo1".
                  QTest::keyClicks(f.EditPassword, "heslo1");
                  f.BitBtnPswEnter->click();
                  EXPECT_FALSE(f.PanelPassword->isVisible());
                  EXPECT_TRUE(f.FrameGlobalPay1->isVisible());
                  // Still the one box from the wrong attempt: the right password is accepted
                  // without a message.
                  EXPECT_EQ(boxes.shown().size(), 1u);
                  checked = true;
                  // Ends the modal wait, so that TrayMnuConfigClick() can return and the checks
                  // below can run.
                  f.close();
              });
    form->TrayMnuConfigClick();

    // Without this a callback that never ran would leave its expectations untested and unnoticed.
    ASSERT_TRUE(checked);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, QStringLiteral("Nesprávne heslo"));
    EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("Chyba pri zadaní hesla."));
    EXPECT_EQ(boxes.shown()[0].flags, unsigned(MB_OK | MB_ICONWARNING));
    EXPECT_FALSE(form->configMode());
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->poll().pollEnabled());
    EXPECT_TRUE(item(I::TrayMnuConfig)->isEnabled());
    // No openMenu() before these: refund=1 and refundLast=0 must show in the items as soon as the
    // settings are closed.
    EXPECT_TRUE(item(I::VrateniePlatby)->isEnabled());
    EXPECT_FALSE(item(I::LastStorno)->isEnabled());

    // Every opening starts locked again.
    bool locked = false;
    whenModal([this](QWidget* w) { return w == form.get(); },
              [&](QWidget*) {
                  // Kept in a variable that starts as false, so a callback that never runs fails
                  // the test too.
                  locked = form->PanelPassword->isVisible() &&
                           !form->FrameGlobalPay1->isVisible() &&
                           form->EditPassword->text().isEmpty();
                  // Escape must close the window as close() does, and leave configuration mode;
                  // otherwise the call below would not return.
                  QTest::keyClick(form.get(), Qt::Key_Escape);
              });
    form->TrayMnuConfigClick();
    EXPECT_TRUE(locked);
    EXPECT_FALSE(form->configMode());
}

// The counterpart of the resumed poller above: closing the settings turns polling on by prnEnable,
// not unconditionally.
TEST_F(FormMainTest, ClosingTheSettingsWithPrnEnableOffLeavesThePollerOff) {
    make("[program]\nprnEnable=0\n");
    whenModal([this](QWidget* w) { return w == form.get(); }, [this](QWidget*) { form->close(); });
    form->TrayMnuConfigClick();
    EXPECT_FALSE(form->poll().pollEnabled());
}

TEST_F(FormMainTest, EndCommandAsksAndWaitsForTheRunningOperation) {
    make("");
    form->TryMnuEndClick(); // answered "No"
    EXPECT_EQ(quits, 0);
    // Refusing the question must give the item back, or the program could not be ended from the
    // menu afterwards.
    EXPECT_TRUE(item(I::TryMnuEnd)->isEnabled());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].flags, 0x40124u);

    {
        // Chosen from a menu opened inside an operation's box.
        OperationGuard running(hub->operations());
        // Overrides the fixture's "No" for the next box only. The answer is "Yes", yet nothing may
        // quit while the guard is held.
        boxes.queue(IDYES);
        form->TryMnuEndClick();
        EXPECT_EQ(quits, 0);
    }
    // The guard went out of scope above and the postponed quit ran without a second command:
    // exactly one, neither lost nor doubled.
    EXPECT_EQ(quits, 1);
}

TEST_F(FormMainTest, TrayStatusShowsImagesAndPlainHints) {
    make("");
    // Sets image and hint together; setTrayImage() and setTrayHint() below change one of them
    // each.
    form->setTrayStatus("Spracovanie", TRAY_BUSY);
    EXPECT_EQ(form->trayImage(), TRAY_BUSY);
    EXPECT_EQ(form->trayIcon()->toolTip(), "Spracovanie");
    form->setTrayImage(TRAY_PRINTER_ERROR);
    EXPECT_EQ(form->trayImage(), TRAY_PRINTER_ERROR);
    form->setTrayImage(9); // no such image: unchanged
    EXPECT_EQ(form->trayImage(), TRAY_PRINTER_ERROR);

    // A terminal's text that Qt would take for rich text is shown as it stands.
    form->setTrayHint("<b>ZAMIETNUTE</b>\r\n05");
    // Reads the tool tip the way Qt renders rich text and takes the visible characters back. The
    // tags survive only if they were escaped, and the terminal's "\r\n" must come out as a single
    // line break.
    QTextDocument shown;
    shown.setHtml(form->trayIcon()->toolTip());
    EXPECT_EQ(shown.toPlainText(), "<b>ZAMIETNUTE</b>\n05");
}

TEST_F(FormMainTest, ATickInsideATerminalOperationTakesNothing) {
    make("");
    int ticks = 0;
    form->poll().setTickHandler([&] { ++ticks; });
    form->poll().setPollEnabled(true);
    {
        OperationGuard running(hub->operations());
        // Called directly instead of waiting for the timer. The tick is dropped, not queued: the
        // count is still 0 after the guard is released and reaches 1 only with the next call, for
        // which the poller has to stay enabled.
        form->timerFileTimer();
    }
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(form->poll().pollEnabled());
    form->timerFileTimer();
    EXPECT_EQ(ticks, 1);
}

TEST_F(FormMainTest, AnExceptionInAHandlerIsShownAndThePollerReArmed) {
    make("[program]\nprnEnable=1\n");
    // The handler switches the poller off before it throws and so never reaches a point where it
    // could switch it on; polling found enabled afterwards was restored by timerFileTimer(). The
    // exception must not leave that call either.
    form->poll().setTickHandler([this] {
        form->poll().setPollEnabled(false);
        throw std::runtime_error("disk full");
    });
    form->timerFileTimer();
    EXPECT_TRUE(form->poll().pollEnabled());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("disk full"));
}

// A menu item runs its tray command once the hub is attached: the information item asks the
// terminal for its turnover and shows the report in the information window, its item disabled
// while the window is open. Before the hub exists the item does nothing.
TEST_F(FormMainTest, InformationItemRunsItsCommandOnceTheHubIsAttached) {
    make("[terminal]\ntype=2\nterminal_ID=12345678\n", false);
    // Installed on the hub before it is attached to the form, so a call made too early by the
    // first trigger would be recorded.
    const RecordingDrivers drivers = installRecordingDrivers(*hub);
    item(I::TrayMnuInfo)->trigger();
    EXPECT_TRUE(drivers.csob->calls.empty());
    EXPECT_TRUE(boxes.shown().empty());

    form->attachHub(*hub, qrSettings, *handOver, dir / "lumira");
    QString title;
    QString report;
    // Starts as true, the wrong result, so the expectation below also fails when the window never
    // appeared.
    bool itemEnabledWhileOpen = true;
    whenModal([](QWidget* w) { return w->objectName() == QStringLiteral("FormInfo"); },
              [&](QWidget* w) {
                  title = w->windowTitle();
                  report = w->findChild<QPlainTextEdit*>(QStringLiteral("memoInfo"))->toPlainText();
                  itemEnabledWhileOpen = item(I::TrayMnuInfo)->isEnabled();
                  w->close();
              });
    item(I::TrayMnuInfo)->trigger();
    // The whole list is compared: one turnover request, and nothing left over from the trigger
    // before the hub was attached.
    EXPECT_EQ(drivers.csob->calls, std::vector<std::string>{"totalsReport(1)"});
    EXPECT_EQ(title, QStringLiteral("Info lumira"));
    EXPECT_TRUE(report.contains(QStringLiteral("ID: 12345678"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("[ Obraty terminálu ]"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("CSOB totals"))) << report.toStdString();
    EXPECT_FALSE(itemEnabledWhileOpen);
    EXPECT_TRUE(item(I::TrayMnuInfo)->isEnabled());
    EXPECT_TRUE(boxes.shown().empty());
    form->detachHub();
}

// The windows a tray command waits in block no other window of the program: the tray icon's
// window takes the operator's right click while one of them is open, so the tray menu opens
// beside it. What may run meanwhile is for the menu's rules and the operation guard: the item that
// shows the window (or the same window in its other use) is disabled once the menu has opened and
// runs nothing; a terminal command runs once, alone, and is refused while another operation holds
// the terminal.
struct WaitingWindowCase {
    const char* name;
    I opens;               // the item whose command shows the window
    const char* window;    // the window's object name
    std::vector<I> itself; // items that would show the same window
};

class FormMainWaitingWindow : public FormMainTest,
                              public ::testing::WithParamInterface<WaitingWindowCase> {};

// Stands for the tray icon's own window (offscreen has no tray): a window of the program that
// counts the mouse presses that reach it.
class PressCounter final : public QWidget {
public:
    int presses = 0;

protected:
    // Counts first and then passes the event on, so the widget otherwise behaves as a plain one.
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        QWidget::mousePressEvent(event);
    }
};

// Each row opens its window through the menu item and, while that command waits, tries three
// things: a click on another window, the items that would show the same window, and a terminal
// command with and without another operation running.
TEST_P(FormMainWaitingWindow, TheTrayMenuOpensBesideItAndTheGuardsDecide) {
    const WaitingWindowCase& c = GetParam();
    // cancel=1 and refund=1 are needed so that the storno and refund items can be triggered at
    // all, and a terminal type so that the terminal commands can run.
    make("[program]\nprnEnable=1\ncancel=1\nrefund=1\nrefundLast=0\n"
         "[terminal]\ntype=2\ncontrol_flag=0\n");
    const RecordingDrivers drivers = installRecordingDrivers(*hub);
    PressCounter trayIconWindow;
    trayIconWindow.resize(24, 24);
    trayIconWindow.show();
    // The click below goes to windowHandle(), the native window, so the widget has to be shown and
    // exposed first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&trayIconWindow));

    bool checked = false;
    whenModal([&c](QWidget* w) { return w->objectName() == QString::fromLatin1(c.window); },
              [&](QWidget* w) {
                  // Through the window system, where a modal window would hold the click back.
                  QTest::mouseClick(trayIconWindow.windowHandle(), Qt::RightButton, {},
                                    QPoint(12, 12));
                  EXPECT_EQ(trayIconWindow.presses, 1) << "the tray icon takes no click";

                  openMenu();
                  // Counted only now, because the command that opened the window may already have
                  // called the driver, as the information item does with its turnover request.
                  const std::size_t callsBefore = drivers.csob->calls.size();
                  for (const I id : c.itself) {
                      EXPECT_FALSE(item(id)->isEnabled()) << trayItemInfo(id).name;
                      item(id)->trigger();
                  }
                  EXPECT_EQ(drivers.csob->calls.size(), callsBefore) << "the command ran again";
                  EXPECT_TRUE(w->isVisible());

                  item(I::VytlaobratyterminaluPos)->trigger();
                  EXPECT_EQ(drivers.csob->calls.size(), callsBefore + 1);
                  EXPECT_EQ(drivers.csob->calls.back(), "subtotalOrClosure(1,1)");
                  {
                      // The terminal in use (a request the poller runs, the window's own
                      // exchange): refused with the busy box, nothing sent.
                      OperationGuard running(hub->operations());
                      // Compared with the count before, not with a fixed number, so boxes shown
                      // earlier in a row do not matter.
                      const std::size_t boxesBefore = boxes.shown().size();
                      item(I::VytlaobratyterminaluPos)->trigger();
                      EXPECT_EQ(drivers.csob->calls.size(), callsBefore + 1);
                      ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
                      EXPECT_EQ(boxes.shown().back().text, QString::fromUtf8(operationBusyText));
                  }
                  EXPECT_TRUE(w->isVisible());
                  checked = true;
                  w->close();
              });
    // Waits until the callback has closed the window; what follows sees the state after the
    // command's end.
    item(c.opens)->trigger();

    EXPECT_TRUE(checked);
    openMenu();
    EXPECT_TRUE(item(c.opens)->isEnabled()) << "the command has ended";
    form->detachHub();
}

// Storno and refund share FormCancelation, so while either is open both items must be disabled;
// TrayMnuSales and LastTransaction share FormPrehlad in the same way. The settings row waits in
// FormMain, the fixture's own form.
INSTANTIATE_TEST_SUITE_P(
    Table, FormMainWaitingWindow,
    ::testing::Values(
        WaitingWindowCase{
            "Storno", I::Cancelation, "FormCancelation", {I::Cancelation, I::VrateniePlatby}},
        WaitingWindowCase{
            "Refund", I::VrateniePlatby, "FormCancelation", {I::VrateniePlatby, I::Cancelation}},
        WaitingWindowCase{"TerminalReport",
                          I::TrayMnuSales,
                          "FormPrehlad",
                          {I::TrayMnuSales, I::LastTransaction}},
        WaitingWindowCase{"Information", I::TrayMnuInfo, "FormInfo", {I::TrayMnuInfo}},
        WaitingWindowCase{"Settings", I::TrayMnuConfig, "FormMain", {I::TrayMnuConfig}}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
