#pragma once
// TFormMain, the main window. It is never shown as an ordinary window: the program lives as its
// tray icon. The window owns the start timer (the start-up sequence), the request poller's timer,
// the tray icon with its images and menu, and doubles as the settings window: shown in
// configuration mode until the operator closes it (the tray menu still opens beside it), a
// password panel covers the settings frame until the settings password is entered.
//
// The window presents; what decides lives in the core (StartupSequence, PollControl,
// trayMenuRule, settingsPasswordMatches, ShellLifecycle, TrayCommands) and is tested there. Once
// the hub exists the window creates the windows the tray commands open and forwards each menu
// item's click to TrayCommands.
#include "displays/DeferredDisplayWindow.h"
#include "exchange/HandOverService.h"
#include "exchange/PollControl.h"
#include "platform/TrayStatus.h"
#include "shell/ManualLink.h"
#include "shell/StartupSequence.h"
#include "shell/TrayMenu.h"
#include "shell/TrayMenuRule.h"

#include <QDialog>
#include <QIcon>
#include <QString>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class DocumentHandOver;
class HubPrinterAccess;
class QrSlipPrinter;
class SerialPort;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QrTrayCommands;
class QStatusBar;
class QSystemTrayIcon;
class QTimer;
class QToolButton;
class QrWindowSet;
class TDM;
class TDMQ;
class TdmqSettingsStore;
class TestPrint;
class TFormCancelation;
class TFormDisplay;
class TFormInfo;
class TFormPrehlad;
class TFrameGlobalPay;
class TrayCommands;

class TFormMain final : public QDialog,
                        public TrayStatusService,
                        public HandOverService,
                        public TrayWindows,
                        private TimerDevice,
                        private StartTimer {
    Q_OBJECT
public:
    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;

    // ---- Wiring (the program sets these once) ----

    // TDM::checkPrinter(force false, error dialog false).
    void setPrinterCheck(std::function<bool()> check);
    // How the program quits its event loop (QCoreApplication::quit by default).
    void setQuitAction(std::function<void()> quit) { quitAction_ = std::move(quit); }
    // The hand-over of documents to the print manager (not owned; nullptr before the hub).
    void setDocumentHandOver(DocumentHandOver* handOver) { handOver_ = handOver; }
    // Makes the windows the tray commands open available (the storno/refund window, the
    // information window, the terminal report window, the on-screen customer display: each is
    // built when it is first needed; the bank confirmation window has no command and is not
    // built), creates the print manager's access and the tray commands; from now on the menu
    // items run their commands.
    // `programPath`: the running program. Call once, after setDocumentHandOver's hand-over exists.
    // `qrSettings`: the QR settings (the QR-service module's), read by the tray menu, the slips and
    // the customer display.
    void attachHub(TDM& hub, const QrConfig& qrSettings, DocumentHandOver& handOver,
                   std::filesystem::path programPath);
    // Destroys what attachHub created, in reverse; call before the hub or the hand-over goes.
    // The settings frame goes first.
    void detachHub();
    // Makes the settings frame over the hub and the QR-service module available inside
    // FrameGlobalPay1, with its test print; the frame is built when the settings window first
    // opens (or frame() is first called). Call once, after attachHub; detachHub destroys it.
    void attachSettings(TDMQ& qr);
    // The settings frame, built on the first call; nullptr before attachSettings.
    TFrameGlobalPay* frame();
    // Creates the QR windows (payment dialog, status window, recent payments) and their tray
    // commands, and the server check and refund-request slip (QrTrayCommands), once the hub
    // exists. detachHub destroys them first; call detachQrWindows (or
    // detachHub) before the QR-service module goes.
    void attachQrWindows(TDMQ& module);
    void detachQrWindows();
    // nullptr before attachQrWindows.
    QrWindowSet* qrWindows() const { return qrWindows_.get(); }
    // The on-screen customer display, built on the first call; nullptr before attachHub.
    TFormDisplay* formDisplay();
    // The on-screen customer display as the display logic drives it: built when something is
    // first shown on it. Valid from attachHub to detachHub.
    CustomerDisplayWindow& customerDisplay() { return customerDisplay_; }
    // Shows the tray icon; where no tray is available yet, logs it once and shows the icon as
    // soon as one appears. Call once the hub exists (the log needs it).
    void showTrayIcon();
    // Starts the start timer (first tick after 1000 ms).
    void startStartTimer();

    PollControl& poll() { return poll_; }
    StartupSequence& startup() { return startup_; }

    // ---- Tray status: the TrayStatusService overrides, the balloon, hint and icon together ----

    void setTrayImage(int index) override;
    void setTrayHint(const std::string& hint) override;
    void showTrayBalloon(const std::string& title, const std::string& text) override;
    // Title and text in Windows-1250; shown when forced or with [program] showNotify.
    void showBalloon(const std::string& title, const std::string& text, bool force);
    void setTrayStatus(const std::string& hint, int index);

    // ---- Handlers ----

    void TimerStartTimer();
    void timerFileTimer();
    void TrayPopupMenuPopup();
    void TrayMnuConfigClick();
    void TryMnuEndClick();
    void BitBtnPswEnterClick();
    // The QR commands (the tray icon's double click runs QrPlatbaClick); nothing before
    // attachQrWindows.
    void QrPlatbaClick();
    void Overenieplatby1Click();
    void PoslednePlatbyClick();
    // Opens the manual's address (manualToOpen) in the desktop's browser, when it answers.
    void BitBtnWebManualClick();
    // The frame's "Test" of the slip printer: a test to-pay slip on the target its controls
    // choose (TestPrint). The frame is disabled while it waits for the service and the printer.
    void FrameGlobalPay1ButtonTestPrinterClick();
    // The main window is closed outside configuration mode: the poller stops, both links close,
    // the log says so. Runs once; the program calls it after its event loop has ended.
    void closeApplication();
    // Hands one print-manager document over (DocumentHandOver::handOverDocument); false without
    // a hand-over or with printing off. The request poller hands its documents over here.
    bool handOverDocument(const std::string& document, bool waitAnswer, bool insertSlip) override;

    // ---- State ----

    bool configMode() const { return configMode_; }
    // The storno/refund dialog is open (TrayCommands::dialogOpen; false before attachHub).
    bool dialogOpen() const;
    // nullptr before attachHub.
    TrayCommands* commands() const { return commands_.get(); }
    // nullptr before attachQrWindows.
    QrTrayCommands* qrCommands() const { return qrCommands_.get(); }
    // The manual's address; the program sets installation.ini's (manualUrl()) at start.
    QString manualUrl = QString::fromUtf8(defaultManualUrl);

    // ---- TrayWindows ----

    void setItemEnabled(TrayCommandItem item, bool enabled) override;
    void showTerminalReport(const std::string& caption, const std::string& text) override;
    void showCancelation(int mode) override;
    void showInformation(const std::string& caption, const std::string& report) override;
    void armPoller() override;

    QAction* menuItem(TrayItem item) const { return items_[static_cast<std::size_t>(item)]; }
    QMenu* trayMenu() const { return trayMenu_; }
    QSystemTrayIcon* trayIcon() const { return trayIcon_; }
    int trayImage() const { return trayImage_; }
    const QIcon& trayImageIcon(int index) const { return trayImages_.at(index); }

    // The window's controls: built when it is first shown (or frame() is first called), since
    // most starts never open the settings window; nullptr until then.
    QWidget* PanelPassword = nullptr;
    QLineEdit* EditPassword = nullptr;
    QPushButton* BitBtnPswEnter = nullptr;
    QToolButton* BitBtnPswShow = nullptr;
    QPushButton* BitBtnWebManual = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* statusPanels[3] = {nullptr, nullptr, nullptr};
    // Holds the settings frame (frame()); hidden (not only covered) while the password panel is
    // up, so that neither Tab nor a shortcut reaches any of its controls without the password.
    QWidget* FrameGlobalPay1 = nullptr;

    // Builds the window's controls before it is first shown.
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override; // FormShow
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    // TimerDevice (timerFile) and StartTimer (TimerStart)
    void setTimerInterval(int ms) override;
    void setTimerEnabled(bool enabled) override;
    bool timerEnabled() const override;
    void setStartInterval(int ms) override;
    void setStartEnabled(bool enabled) override;

    // The window's controls (the password panel, the frame's place, the status bar) and their
    // style; once.
    void buildWindow();
    void buildPasswordPanel();
    void buildTrayMenu();
    // Connects the items of the tray commands to TrayCommands.
    void connectTrayCommands();
    // Connects the QR items and the tray icon's double click to the QR commands.
    void connectQrCommands();
    // Connects the QR service's server check and refund-request slip to QrTrayCommands.
    void connectQrTrayCommands();
    void FormShow();
    // The close of the settings window: configuration mode ends, the two refund items follow the
    // frame's check boxes, and what the frame put into the running program without a Save is put
    // back.
    void FormCloseConfig();
    void detachSettings();
    // The windows attachHub makes available, each built on its first use.
    TFormCancelation& formCancelation();
    TFormInfo& formInfo();
    TFormPrehlad& formPrehlad();
    // The first control of the unlocked frame takes the focus.
    void focusFrame();
    // Runs a handler so that no exception leaves it: logged and shown in the error box.
    void guarded(const std::function<void()>& handler);

    QTimer* timerFile_ = nullptr;
    QTimer* TimerStart_ = nullptr;
    PollControl poll_;
    StartupSequence startup_;
    std::function<bool()> printerCheck_;
    DocumentHandOver* handOver_ = nullptr;
    std::function<void()> quitAction_;
    TDM* hub_ = nullptr;
    const QrConfig* qrSettings_ = nullptr;
    std::unique_ptr<TFormCancelation> formCancelation_;
    std::unique_ptr<TFormInfo> formInfo_;
    std::unique_ptr<TFormPrehlad> formPrehlad_;
    std::unique_ptr<TFormDisplay> formDisplay_;
    DeferredDisplayWindow customerDisplay_;
    std::unique_ptr<HubPrinterAccess> printerAccess_;
    std::unique_ptr<TrayCommands> commands_;
    // The slip printer's serial port and the QR slip printer (attachHub).
    std::unique_ptr<SerialPort> comPortPrinter_;
    std::unique_ptr<QrSlipPrinter> slipPrinter_;
    // The settings frame and its test print (attachSettings; the frame is built by frame()).
    TDMQ* settingsQr_ = nullptr;
    TFrameGlobalPay* frame_ = nullptr;
    std::unique_ptr<TdmqSettingsStore> qrStore_;
    std::unique_ptr<TestPrint> testPrint_;
    std::unique_ptr<QrWindowSet> qrWindows_;
    // The QR service's server check and refund-request slip (attachQrWindows).
    std::unique_ptr<QrTrayCommands> qrCommands_;

    QSystemTrayIcon* trayIcon_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    std::array<QAction*, trayItemCount> items_{};
    std::array<QIcon, 5> trayImages_;
    int trayImage_ = TRAY_IDLE;
    bool trayMissingLogged_ = false;

    bool configMode_ = false;
    bool closed_ = false;
};
