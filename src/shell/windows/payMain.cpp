/*
 * Runs the program from the tray: a main window that stays hidden until needed owns the tray icon,
 * its menu, two timers and the windows the commands open. The constructor builds menu and timers
 * before there is a hub; attachHub, then attachSettings and attachQrWindows, supply the working
 * objects, and the menu commands look them up at the click. detachHub removes users before what
 * they use. The window's own controls come at its first showing, when it serves as the
 * password-locked settings dialog; configMode_ decides whether closing it returns to the tray or
 * ends the program.
 */
#include "shell/windows/payMain.h"

#include "common/DebugLog.h"
#include "common/GuardedHandler.h"
#include "hub/Qrconfig.h"
#include "hub/UnitDM.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/SerialPort.h"
#include "platform/TaskDialog.h"
#include "platform/qt/IcebergClassico.h"
#include "platform/qt/WindowWait.h"
#include "printing/DocumentHandOver.h"
#include "printing/SlipPrinting.h"
#include "qrui/windows/FormDisplay.h"
#include "qrui/windows/QrWindowSet.h"
#include "settings/TdmqSettingsStore.h"
#include "settings/TestPrint.h"
#include "settings/windows/globalPay.h"
#include "shared/CodePage.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"
#include "shell/PrinterAccess.h"
#include "shell/QrTrayCommands.h"
#include "shell/SettingsLock.h"
#include "shell/ShellLifecycle.h"
#include "shell/TrayCommands.h"
#include "shell/windows/FormCancelation.h"
#include "shell/windows/FormInfo.h"
#include "shell/windows/FormPrehlad.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>
#include <exception>

namespace {

constexpr int balloonMs = 10'000;

// The five 16 x 16 tray images; 2 is never selected.
QIcon drawTrayImage(int index) {
    // The index is used unchecked here and must be 0 to 4. The constructor's loop keeps to that,
    // and setTrayImage picks from the finished images after its own range check.
    static const QColor colours[5] = {QColor(0x2e, 0x9d, 0x4a), QColor(0xf0, 0xa8, 0x1c),
                                      QColor(0x9a, 0xa5, 0xae), QColor(0xd2, 0x3b, 0x2c),
                                      QColor(0x8e, 0x44, 0xad)};
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colours[index].darker(150), 1));
    painter.setBrush(colours[index]);
    if (index == TRAY_PRINTER_ERROR) {
        // A printer: paper above a body.
        painter.setBrush(Qt::white);
        // The half-pixel coordinates keep the outline sharp: a 1-pixel pen centred on x = 4.5
        // covers exactly the column from 4 to 5, while one on x = 4 would be smeared over two
        // columns by the antialiasing.
        painter.drawRect(QRectF(4.5, 1.5, 7, 5));
        painter.setBrush(colours[index]);
        // Drawn after the paper to cover its lower end: the paper reaches from y = 1.5 to 6.5 and
        // the body starts at 5.5. The slip coming out below, from 10.5 to 14.5, is drawn last and
        // lies over the body.
        painter.drawRoundedRect(QRectF(1.5, 5.5, 13, 7), 1.5, 1.5);
        painter.drawRect(QRectF(4.5, 10.5, 7, 4));
    } else {
        // The other images are a coloured disc with a white mark. An index without a branch below
        // gets the plain disc.
        painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        painter.setPen(QPen(Qt::white, 2));
        if (index == TRAY_ERROR) {
            painter.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
            painter.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
        } else if (index == TRAY_BUSY) {
            painter.drawLine(QPointF(8, 4), QPointF(8, 8));
            painter.drawLine(QPointF(8, 8), QPointF(11, 10));
        } else if (index == TRAY_IDLE) {
            painter.drawLine(QPointF(4.5, 8.5), QPointF(7, 11));
            painter.drawLine(QPointF(7, 11), QPointF(11.5, 5));
        }
    }
    return QIcon(pixmap);
}

// The eye of the show-password button.
QIcon eyeIcon() {
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x1d, 0x2b, 0x36), 1.5));
    QPainterPath lid;
    // Two quadratic curves between the corners (2, 10) and (18, 10). Such a curve comes halfway to
    // its control point: with controls at y = 2 and y = 18 the lids peak at y = 6 and y = 14,
    // which leaves room for the iris of radius 3 (y = 7 to 13).
    lid.moveTo(2, 10);
    lid.quadTo(10, 2, 18, 10);
    lid.quadTo(10, 18, 2, 10);
    painter.drawPath(lid);
    painter.setBrush(QColor(0x3f, 0x7b, 0xab));
    painter.drawEllipse(QPointF(10, 10), 3, 3);
    return QIcon(pixmap);
}

// Texts from terminals and peers are shown as they are: where Qt would take a text for rich
// text (tool tips do), it is escaped so that it shows literally. Line ends are LF.
QString plainText(const std::string& ansi) {
    QString text = codepage::ansiToQString(ansi);
    text.remove(QLatin1Char('\r'));
    return text;
}
// Escaping happens just where Qt would guess rich text, for example for "<b>12</b>", which then
// shows with its tags. WhiteSpacePre keeps the line breaks and runs of spaces that HTML would
// fold. Other texts pass unchanged.
QString plainToolTip(const std::string& ansi) {
    const QString text = plainText(ansi);
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

} // namespace

// The helpers are created before a hub is attached, so they get lambdas that read hub_ and
// printerCheck_ at the time of the call. Without a hub the poller sees "disabled" and "not busy";
// without a printer check the startup sees false. Capturing values here would freeze that state.
TFormMain::TFormMain(QWidget* parent)
    : QDialog(parent), poll_(
                           *this, [this] { return hub_ != nullptr && hub_->config().prnEnable; },
                           [this] { return hub_ != nullptr && hub_->operations().busy(); }),
      startup_(*this, poll_, [this] { return printerCheck_ ? printerCheck_() : false; }),
      quitAction_([] { QCoreApplication::quit(); }),
      customerDisplay_([this](bool build) -> CustomerDisplayWindow* {
          // Asked with false, this hands out the customer display if it exists and does not create
          // it. Asked with true it builds it on demand, and still gives null while no hub is
          // attached.
          return build ? formDisplay() : formDisplay_.get();
      }) {
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Konfigurácia programu"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFixedSize(409, 641);

    timerFile_ = new QTimer(this);
    timerFile_->setObjectName(QStringLiteral("timerFile"));
    // Both timers are only prepared here, with starting intervals; setTimerEnabled,
    // startStartTimer or setStartEnabled set them running, and the intervals can be changed before
    // that.
    timerFile_->setInterval(100);
    connect(timerFile_, &QTimer::timeout, this, &TFormMain::timerFileTimer);
    TimerStart_ = new QTimer(this);
    TimerStart_->setObjectName(QStringLiteral("TimerStart"));
    TimerStart_->setInterval(1000);
    connect(TimerStart_, &QTimer::timeout, this, &TFormMain::TimerStartTimer);

    for (int i = 0; i < 5; ++i) {
        trayImages_[i] = drawTrayImage(i);
    }
    // The menu comes first: the tray icon takes it as its context menu, and connectQrCommands
    // needs both the icon and the menu's items.
    buildTrayMenu();
    trayIcon_ = new QSystemTrayIcon(trayImages_[TRAY_IDLE], this);
    trayIcon_->setToolTip(QStringLiteral("Lumira"));
    trayIcon_->setContextMenu(trayMenu_);
    connectQrCommands();
    // A right click opens the menu (Qt does that with the context menu); a single click does
    // nothing. The double click starts a QR payment (connectQrCommands).

    // The window's own controls get the style when they are built (buildWindow).
    if (!applyIcebergClassico(trayMenu_)) {
        messageBoxService().show(nullptr, QStringLiteral("Lumira"),
                                 QStringLiteral("Štýl \"Iceberg Classico\" sa nedá použiť."),
                                 MB_OK | MB_ICONERROR);
    }
}

// Building has to precede the base call: showing sends the show event, and FormShow works on the
// password field and the status panels without checking that they exist.
void TFormMain::setVisible(bool visible) {
    if (visible) {
        buildWindow();
    }
    QDialog::setVisible(visible);
}

void TFormMain::buildWindow() {
    // PanelPassword doubles as the mark that the controls exist. Both setVisible and frame() come
    // here, in either order, and the second call must not add another set.
    if (PanelPassword != nullptr) {
        return;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The settings place and the password panel share the layout with equal stretch. FormShow and
    // BitBtnPswEnterClick keep one of them hidden, so the visible one gets the whole area above
    // the status bar.
    FrameGlobalPay1 = new QWidget(this);
    FrameGlobalPay1->setObjectName(QStringLiteral("FrameGlobalPay1"));
    layout->addWidget(FrameGlobalPay1, 1);
    buildPasswordPanel();
    layout->addWidget(PanelPassword, 1);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    const char* panelTexts[3] = {"Ver: 1.x.x", "TCP - IP status", "Lumira Pay"};
    const int panelWidths[3] = {70, 220, 0};
    for (int i = 0; i < 3; ++i) {
        statusPanels[i] = new QLabel(QString::fromUtf8(panelTexts[i]), StatusBar);
        statusPanels[i]->setTextFormat(Qt::PlainText);
        // A width of 0 means no minimum: the third panel has the stretch factor and takes what the
        // first two leave, at most 409 - 70 - 220 = 119 pixels.
        if (panelWidths[i] > 0) {
            statusPanels[i]->setMinimumWidth(panelWidths[i]);
        }
        if (i > 0) {
            statusPanels[i]->setAlignment(Qt::AlignCenter);
        }
        StatusBar->addWidget(statusPanels[i], i == 2 ? 1 : 0);
    }
    layout->addWidget(StatusBar);
    // A style that cannot be made was reported when the tray menu was styled.
    applyIcebergClassico(this);
}

// Takes the hub's windows and helpers down in detachHub's order, not in the order the members
// happen to be declared.
TFormMain::~TFormMain() {
    detachHub();
}

void TFormMain::buildPasswordPanel() {
    PanelPassword = new QWidget(this);
    PanelPassword->setObjectName(QStringLiteral("PanelPassword"));
    auto* column = new QVBoxLayout(PanelPassword);
    column->setContentsMargins(60, 120, 60, 40);

    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(16);
    tahoma.setBold(true);
    auto* label = new QLabel(QStringLiteral("Zadaj heslo"), PanelPassword);
    label->setFont(tahoma);
    column->addWidget(label);

    auto* row = new QHBoxLayout();
    EditPassword = new QLineEdit(PanelPassword);
    EditPassword->setObjectName(QStringLiteral("EditPassword"));
    EditPassword->setFont(tahoma);
    EditPassword->setEchoMode(QLineEdit::Password);
    // The password character is '*', not the style's bullet.
    EditPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    label->setBuddy(EditPassword);
    row->addWidget(EditPassword, 1);
    BitBtnPswShow = new QToolButton(PanelPassword);
    BitBtnPswShow->setObjectName(QStringLiteral("BitBtnPswShow"));
    BitBtnPswShow->setIcon(eyeIcon());
    // Pressing the eye leaves the focus in the password field, so typing goes on where it was.
    BitBtnPswShow->setFocusPolicy(Qt::NoFocus);
    row->addWidget(BitBtnPswShow);
    column->addLayout(row);

    BitBtnPswEnter = new QPushButton(QStringLiteral("Potvrď"), PanelPassword);
    BitBtnPswEnter->setObjectName(QStringLiteral("BitBtnPswEnter"));
    column->addWidget(BitBtnPswEnter);
    column->addStretch(1);
    BitBtnWebManual = new QPushButton(QStringLiteral("Manuál"), PanelPassword);
    BitBtnWebManual->setObjectName(QStringLiteral("BitBtnWebManual"));
    BitBtnWebManual->setStyleSheet(QStringLiteral("color: #1a56c4;"));
    column->addWidget(BitBtnWebManual);

    // Enter belongs to the password field alone: no button of the dialog is a default button.
    for (QPushButton* button : {BitBtnPswEnter, BitBtnWebManual}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(BitBtnPswEnter, &QPushButton::clicked, this,
            [this] { guarded([this] { BitBtnPswEnterClick(); }); });
    // Enter goes through the button's click, so both ways of confirming run the same guarded
    // handler.
    connect(EditPassword, &QLineEdit::returnPressed, BitBtnPswEnter, &QPushButton::click);
    connect(BitBtnWebManual, &QPushButton::clicked, this,
            [this] { guarded([this] { BitBtnWebManualClick(); }); });
    // Held down, the eye shows the password; released, it masks it again.
    connect(BitBtnPswShow, &QToolButton::pressed, this,
            [this] { EditPassword->setEchoMode(QLineEdit::Normal); });
    connect(BitBtnPswShow, &QToolButton::released, this,
            [this] { EditPassword->setEchoMode(QLineEdit::Password); });
}

void TFormMain::buildTrayMenu() {
    trayMenu_ = new QMenu(this);
    trayMenu_->setObjectName(QStringLiteral("TrayPopupMenu"));
    std::array<QMenu*, trayItemCount> submenus{};
    for (const TrayItemInfo& info : trayMenuItems()) {
        // A submenu has to come before its children in trayMenuItems(): its entry in `submenus` is
        // filled when the loop reaches it, and a child listed earlier would find a null menu here.
        QMenu* into = info.parent ? submenus[static_cast<std::size_t>(*info.parent)] : trayMenu_;
        QAction* action = nullptr;
        if (info.separator) {
            action = into->addSeparator();
        } else if (info.submenu) {
            QMenu* submenu = new QMenu(QString::fromUtf8(info.caption), trayMenu_);
            submenu->setObjectName(QString::fromUtf8(info.name));
            submenus[static_cast<std::size_t>(info.item)] = submenu;
            action = into->addMenu(submenu);
        } else {
            action = into->addAction(QString::fromUtf8(info.caption));
        }
        action->setObjectName(QString::fromUtf8(info.name));
        // Separators and submenus get a slot as well, so that TrayPopupMenuPopup can switch any
        // entry by its TrayItem index.
        items_[static_cast<std::size_t>(info.item)] = action;
    }
    // aboutToShow comes before the menu is painted, so the operator sees the states just worked
    // out by the rule.
    connect(trayMenu_, &QMenu::aboutToShow, this,
            [this] { guarded([this] { TrayPopupMenuPopup(); }); });
    connect(menuItem(TrayItem::TryMnuEnd), &QAction::triggered, this,
            [this] { guarded([this] { TryMnuEndClick(); }); });
    connect(menuItem(TrayItem::TrayMnuConfig), &QAction::triggered, this,
            [this] { guarded([this] { TrayMnuConfigClick(); }); });
    connectTrayCommands();
    connectQrTrayCommands();
}

// Connects menu items to TrayCommands methods by table; a further command of this kind needs one
// more row. The connections are made once, in the constructor, while attachHub creates and
// detachHub destroys the commands object. The lambda therefore looks up commands_ at each click
// instead of holding the object.
void TFormMain::connectTrayCommands() {
    struct Command {
        TrayItem item;
        void (TrayCommands::*click)();
    };
    static const Command commandsOfItems[] = {
        {TrayItem::TrayMnuSales, &TrayCommands::TrayMnuSalesClick},
        {TrayItem::LastTransaction, &TrayCommands::LastTransactionClick},
        {TrayItem::VytlaobratyterminaluPos, &TrayCommands::VytlaobratyterminaluPosClick},
        {TrayItem::VytlauzvierkuterminluPos, &TrayCommands::VytlauzvierkuterminluPosClick},
        {TrayItem::VytlaobratterminluLz, &TrayCommands::VytlaobratterminluLzClick},
        {TrayItem::VytlauzvierkuterminluLz, &TrayCommands::VytlauzvierkuterminluLzClick},
        {TrayItem::PrintMerchant, &TrayCommands::PrintMerchantClick},
        {TrayItem::PrintCustomer, &TrayCommands::PrintCustomerClick},
        {TrayItem::LastStorno, &TrayCommands::LastStornoClick},
        {TrayItem::Cancelation, &TrayCommands::CancelationClick},
        {TrayItem::VrateniePlatby, &TrayCommands::VrateniePlatbyClick},
        {TrayItem::PripojTerminal, &TrayCommands::PripojTerminalClick},
        {TrayItem::TrayMnuInfo, &TrayCommands::TrayMnuInfoClick},
        {TrayItem::ServisnaPodpora, &TrayCommands::ServisnaPodporaClick},
    };
    for (const Command& command : commandsOfItems) {
        const auto click = command.click;
        connect(menuItem(command.item), &QAction::triggered, this, [this, click] {
            guarded([this, click] {
                // Before the hub exists the items have no command to run.
                if (commands_) {
                    (commands_.get()->*click)();
                }
            });
        });
    }
}

// The same scheme for the QR commands, whose object lives from attachQrWindows to detachQrWindows.
// A click outside that time does nothing.
void TFormMain::connectQrTrayCommands() {
    struct Command {
        TrayItem item;
        void (QrTrayCommands::*click)();
    };
    static const Command commandsOfItems[] = {
        {TrayItem::ZiadostVrateniePlatby, &QrTrayCommands::ZiadostVrateniePlatbyClick},
        {TrayItem::getStsAuthSrv1, &QrTrayCommands::getStsAuthSrv1Click},
    };
    for (const Command& command : commandsOfItems) {
        const auto click = command.click;
        connect(menuItem(command.item), &QAction::triggered, this, [this, click] {
            guarded([this, click] {
                if (qrCommands_) {
                    (qrCommands_.get()->*click)();
                }
            });
        });
    }
}

// May be called again: whatever hung on an earlier hub is taken down first. The hub and the QR
// settings are kept as pointers, so both must outlive this attachment, until detachHub. The order
// below matters, since the printer access and the serial port are handed by reference to objects
// created after them.
void TFormMain::attachHub(TDM& hub, const QrConfig& qrSettings, DocumentHandOver& handOver,
                          std::filesystem::path programPath) {
    detachHub();
    hub_ = &hub;
    qrSettings_ = &qrSettings;
    printerAccess_ = std::make_unique<HubPrinterAccess>(hub, handOver);
    // One serial port and one QR slip printer for every slip the program prints itself.
    comPortPrinter_ = std::make_unique<SystemSerialPort>();
    slipPrinter_ =
        std::make_unique<QrSlipPrinter>(hub, qrSettings, systemFiles(), *comPortPrinter_, poll_,
                                        std::filesystem::path(hub.config().exeDir), this);
    commands_ = std::make_unique<TrayCommands>(hub, qrSettings, *printerAccess_, *this,
                                               std::move(programPath));
}

// Created at the first use and kept for later ones until detachHub. It dereferences the hub and
// the printer access, so it may be called only while a hub is attached; the commands that lead
// here exist only then.
TFormCancelation& TFormMain::formCancelation() {
    if (!formCancelation_) {
        formCancelation_ = std::make_unique<TFormCancelation>(*hub_, *printerAccess_);
    }
    return *formCancelation_;
}

TFormInfo& TFormMain::formInfo() {
    if (!formInfo_) {
        formInfo_ = std::make_unique<TFormInfo>();
    }
    return *formInfo_;
}

TFormPrehlad& TFormMain::formPrehlad() {
    if (!formPrehlad_) {
        formPrehlad_ = std::make_unique<TFormPrehlad>(*hub_);
    }
    return *formPrehlad_;
}

// Unlike the other window getters this one can be asked without a hub, through the customer
// display's lambda, and answers null then.
TFormDisplay* TFormMain::formDisplay() {
    if (hub_ == nullptr) {
        return nullptr;
    }
    if (!formDisplay_) {
        formDisplay_ = std::make_unique<TFormDisplay>(*qrSettings_, systemClock());
    }
    return formDisplay_.get();
}

// Needs attachHub first; without a hub the settings stay detached. Here just the store is
// prepared, and the frame itself waits for the first call of frame().
void TFormMain::attachSettings(TDMQ& qr) {
    detachSettings();
    if (hub_ == nullptr) {
        return;
    }
    qrStore_ = std::make_unique<TdmqSettingsStore>(qr);
    settingsQr_ = &qr;
}

TFrameGlobalPay* TFormMain::frame() {
    // A set settingsQr_ implies a hub, a store and a slip printer: attachSettings sets it only
    // with a hub present, and detachHub clears the settings before the rest. The dereferences
    // below rely on that. With neither frame nor settings the result is null.
    if (frame_ != nullptr || settingsQr_ == nullptr) {
        return frame_;
    }
    buildWindow(); // the frame's place
    frame_ = new TFrameGlobalPay(*hub_, *qrStore_, FrameGlobalPay1);
    // The layout outlives the frame. After detachSettings and a new attachSettings it is still
    // there, and since a widget takes just one layout, it is used again.
    auto* fill = qobject_cast<QVBoxLayout*>(FrameGlobalPay1->layout());
    if (fill == nullptr) {
        fill = new QVBoxLayout(FrameGlobalPay1);
        fill->setContentsMargins(0, 0, 0, 0);
    }
    fill->addWidget(frame_);

    testPrint_ = std::make_unique<TestPrint>(*hub_, *qrStore_, *settingsQr_, *slipPrinter_);
    testPrint_->owner = this;
    // The connection ends with the button when the frame is deleted, so a rebuilt frame is
    // connected once.
    connect(frame_->ButtonTestPrinter, &QPushButton::clicked, this,
            [this] { FrameGlobalPay1ButtonTestPrinterClick(); });
    return frame_;
}

// The store goes last, because the test print and the frame were both built on a reference to it.
// The frame is deleted by hand since its parent widget stays, and the pointer is cleared so that
// frame() can build a new one.
void TFormMain::detachSettings() {
    testPrint_.reset();
    delete frame_;
    frame_ = nullptr;
    settingsQr_ = nullptr;
    qrStore_.reset();
}

void TFormMain::FrameGlobalPay1ButtonTestPrinterClick() {
    if (frame_ == nullptr || testPrint_ == nullptr) {
        return;
    }
    // The waits for the service and the printer process events: nothing else in the frame may
    // be clicked meanwhile.
    frame_->setEnabled(false);
    guarded([this] { testPrint_->ButtonTestPrinterClick(frame_->form()); });
    frame_->setEnabled(true);
}

// Users go before what they use: settings, QR windows and tray commands first, then the windows,
// then the slip printer ahead of the serial port it prints through. The pointers are cleared at
// the end. A call with nothing attached changes nothing, which lets attachHub and the destructor
// call it freely.
void TFormMain::detachHub() {
    detachSettings();
    detachQrWindows();
    commands_.reset();
    formDisplay_.reset();
    formPrehlad_.reset();
    formCancelation_.reset();
    formInfo_.reset();
    slipPrinter_.reset();
    comPortPrinter_.reset();
    printerAccess_.reset();
    hub_ = nullptr;
    qrSettings_ = nullptr;
}

void TFormMain::connectQrCommands() {
    connect(trayIcon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // The other activation reasons are passed over, so a single click starts no
                // payment.
                if (reason == QSystemTrayIcon::DoubleClick) {
                    guarded([this] { QrPlatbaClick(); });
                }
            });
    connect(menuItem(TrayItem::QrPlatba), &QAction::triggered, this,
            [this] { guarded([this] { QrPlatbaClick(); }); });
    connect(menuItem(TrayItem::Overenieplatby1), &QAction::triggered, this,
            [this] { guarded([this] { Overenieplatby1Click(); }); });
    connect(menuItem(TrayItem::PoslednePlatby), &QAction::triggered, this,
            [this] { guarded([this] { PoslednePlatbyClick(); }); });
}

void TFormMain::attachQrWindows(TDMQ& module) {
    detachQrWindows();
    // The slip printer stands for an attached hub here, as attachHub creates it. Without it the QR
    // windows stay detached and their menu items do nothing.
    if (slipPrinter_ == nullptr) {
        return;
    }
    // The callback lets the window set switch the payment item of the tray menu without knowing
    // the menu.
    qrWindows_ = std::make_unique<QrWindowSet>(
        module, hub_->config(), *slipPrinter_, systemClock(),
        [this](bool enabled) { menuItem(TrayItem::QrPlatba)->setEnabled(enabled); });
    qrCommands_ =
        std::make_unique<QrTrayCommands>(module, *slipPrinter_, *this, hub_->operations());
}

void TFormMain::detachQrWindows() {
    qrCommands_.reset();
    qrWindows_.reset();
}

void TFormMain::QrPlatbaClick() {
    if (qrWindows_) {
        qrWindows_->commands().QrPlatbaClick();
    }
}

void TFormMain::Overenieplatby1Click() {
    if (qrWindows_) {
        qrWindows_->commands().Overenieplatby1Click();
    }
}

void TFormMain::PoslednePlatbyClick() {
    if (qrWindows_) {
        qrWindows_->commands().PoslednePlatbyClick();
    }
}

bool TFormMain::dialogOpen() const {
    return commands_ && commands_->dialogOpen();
}

// ---- TrayWindows ----

void TFormMain::setItemEnabled(TrayCommandItem item, bool enabled) {
    // The command items carry the names of the menu's items.
    const char* name = commandItemName(item);
    // Matched by object name, not by number, as the two enumerations are separate. A name with no
    // menu item changes nothing.
    for (const TrayItemInfo& info : trayMenuItems()) {
        if (std::strcmp(info.name, name) == 0) {
            menuItem(info.item)->setEnabled(enabled);
            return;
        }
    }
}

void TFormMain::showTerminalReport(const std::string& caption, const std::string& text) {
    formPrehlad().showReport(caption, text);
}

void TFormMain::showCancelation(int mode) {
    formCancelation().showMode(mode);
}

void TFormMain::showInformation(const std::string& caption, const std::string& report) {
    formInfo().showInformation(caption, report);
}

// Takes the interval and the switch from the configuration as it stands now; a later change there
// reaches the poll interval with the next call.
void TFormMain::armPoller() {
    if (hub_ == nullptr) {
        return;
    }
    poll_.setPollInterval(hub_->config().scan);
    poll_.setPollEnabled(hub_->config().prnEnable);
}

void TFormMain::setPrinterCheck(std::function<bool()> check) {
    printerCheck_ = std::move(check);
}

void TFormMain::showTrayIcon() {
    trayIcon_->show();
    // The missing tray is logged once, however often the icon is shown.
    if (!QSystemTrayIcon::isSystemTrayAvailable() && !trayMissingLogged_) {
        trayMissingLogged_ = true;
        // Requests are still processed; Qt docks the icon once a tray appears.
        writeLog("No system tray is available: the tray icon is shown once one appears.",
                 HeaderConstants::LOG_ERROR);
    }
}

void TFormMain::startStartTimer() {
    TimerStart_->start();
}

// ---- Timers ----

void TFormMain::setTimerInterval(int ms) {
    timerFile_->setInterval(ms);
}

void TFormMain::setTimerEnabled(bool enabled) {
    if (enabled) {
        // Starting a running QTimer begins its interval anew, so repeated enabling puts off the
        // next tick.
        timerFile_->start();
    } else {
        timerFile_->stop();
    }
}

bool TFormMain::timerEnabled() const {
    return timerFile_->isActive();
}

void TFormMain::setStartInterval(int ms) {
    TimerStart_->setInterval(ms);
}

void TFormMain::setStartEnabled(bool enabled) {
    if (enabled) {
        TimerStart_->start();
    } else {
        TimerStart_->stop();
    }
}

void TFormMain::TimerStartTimer() {
    guarded([this] { startup_.TimerStartTimer(hub_); });
}

void TFormMain::timerFileTimer() {
    guarded([this] { poll_.timerFileTimer(); });
}

// ---- Tray ----

void TFormMain::setTrayImage(int index) {
    // An index outside the images is ignored, and both the icon and the remembered index stay as
    // they were.
    if (index < 0 || index >= static_cast<int>(trayImages_.size())) {
        return;
    }
    trayImage_ = index;
    trayIcon_->setIcon(trayImages_[index]);
}

void TFormMain::setTrayHint(const std::string& hint) {
    trayIcon_->setToolTip(plainToolTip(hint));
}

void TFormMain::showTrayBalloon(const std::string& title, const std::string& text) {
    trayIcon_->showMessage(plainText(title), plainText(text), QSystemTrayIcon::Information,
                           balloonMs);
}

// The leading :: is needed: inside the class the member's name hides the free function. Without a
// hub the notify setting counts as off, which leaves `force` to decide.
void TFormMain::showBalloon(const std::string& title, const std::string& text, bool force) {
    ::showBalloon(title, text, force, hub_ != nullptr && hub_->config().showNotify);
}

void TFormMain::setTrayStatus(const std::string& hint, int index) {
    setTrayImage(index);
    setTrayHint(hint);
}

void TFormMain::TrayPopupMenuPopup() {
    if (hub_ == nullptr) {
        return;
    }
    const TrayMenuState state =
        trayMenuRule(trayMenuInputs(*hub_, *qrSettings_, dialogOpen(), printerCheck_));
    // The rule leaves a state empty where it has no say, and such an item keeps what it had, for
    // example from setItemEnabled.
    for (std::size_t i = 0; i < trayItemCount; ++i) {
        if (state[i].enabled) {
            items_[i]->setEnabled(*state[i].enabled);
        }
        if (state[i].visible) {
            items_[i]->setVisible(*state[i].visible);
        }
    }
    // The QR payment dialog's item stays off while the dialog runs from it.
    if (qrWindows_ && qrWindows_->commands().paymentRunning()) {
        // Has to follow the loop, which may just have switched the item on.
        menuItem(TrayItem::QrPlatba)->setEnabled(false);
    }
}

void TFormMain::TryMnuEndClick() {
    QAction* item = menuItem(TrayItem::TryMnuEnd);
    // Off while the question is open, so it cannot be asked twice; on again afterwards because the
    // operator may decline.
    item->setEnabled(false);
    if (confirmEnd()) {
        requestQuit(hub_, quitAction_);
    }
    item->setEnabled(true);
}

// ---- Configuration mode ----

void TFormMain::TrayMnuConfigClick() {
    QAction* item = menuItem(TrayItem::TrayMnuConfig);
    item->setEnabled(false);
    // The window is hidden before its flags change, as Qt hides a visible window on such a change
    // anyway and it would have to be shown again.
    hide();
    frame(); // built before the window shows, on its first opening
    poll_.beginConfigMode();
    setWindowState(Qt::WindowNoState);
    // Set before the window shows: closeEvent reads it, and with false the close box would end the
    // program instead of returning to the tray.
    configMode_ = true;
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    showAndWait(*this);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Closing through done() has already cleared this; the repeat covers a window that was hidden
    // some other way.
    configMode_ = false;
    poll_.endConfigMode();
    item->setEnabled(true);
}

void TFormMain::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFormMain::FormShow() {
    // Every opening starts locked.
    FrameGlobalPay1->setVisible(false);
    PanelPassword->setVisible(true);
    EditPassword->clear();
    EditPassword->setEchoMode(QLineEdit::Password);
    EditPassword->setFocus();
    BitBtnWebManual->setToolTip(manualUrl);
    statusPanels[0]->setText(QStringLiteral("Ver: ") +
                             QString::fromStdString(HeaderConstants::programVersion));
    // Without attached settings there is no frame, and the window opens with the password panel
    // alone.
    if (TFrameGlobalPay* settings = frame()) {
        settings->loadSettings();
        settings->collapseAll();
    }
}

void TFormMain::BitBtnPswEnterClick() {
    // Without a hub there is no password to compare with, so every entry ends in the warning
    // below.
    if (hub_ != nullptr && settingsPasswordMatches(hub_->config(), EditPassword->text())) {
        PanelPassword->setVisible(false);
        FrameGlobalPay1->setVisible(true);
        if (frame_ != nullptr) {
            frame_->loadSettings();
            focusFrame();
        }
        return;
    }
    taskDialogService().show(this, QStringLiteral("Nesprávne heslo"),
                             QStringLiteral("Chyba pri zadaní hesla."), TaskDialogType::warning,
                             MB_OK);
    EditPassword->setFocus();
}

// Expects the frame to exist. Only direct children of the panel are searched, so a tool button
// deeper in its contents is not taken for the header.
void TFormMain::focusFrame() {
    // The header of the first category panel: from there Tab walks the panels' headers.
    if (frame_->panels[0] == nullptr) {
        return;
    }
    if (auto* header =
            frame_->panels[0]->findChild<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        header->setFocus(Qt::TabFocusReason);
    }
}

void TFormMain::BitBtnWebManualClick() {
    if (const std::optional<QUrl> url = manualToOpen(manualUrl)) {
        // Reached only when manualToOpen gives a URL; otherwise the click has no effect.
        QDesktopServices::openUrl(*url);
    }
}

void TFormMain::FormCloseConfig() {
    // Cleared first, so that a second done() during the same closing does not run this again.
    configMode_ = false;
    // The two refund items follow the frame's check boxes (edited, not yet saved). Without the
    // settings frame, its boxes are the settings as loaded.
    if (frame_ != nullptr) {
        // The boxes are read before settingsClosed() tells the frame that the window is closing.
        const SettingsForm form = frame_->form();
        menuItem(TrayItem::LastStorno)->setEnabled(form.CheckBoxLastRefund);
        menuItem(TrayItem::VrateniePlatby)->setEnabled(form.CheckBoxRefund);
        frame_->settingsClosed();
    } else if (hub_ != nullptr) {
        menuItem(TrayItem::LastStorno)->setEnabled(hub_->config().refundLast);
        menuItem(TrayItem::VrateniePlatby)->setEnabled(hub_->config().refund);
    }
}

// Escape and, in configuration mode, the close box both arrive here, since QDialog turns them into
// reject(), which calls done(). That makes it the one place for the closing work.
void TFormMain::done(int result) {
    if (configMode_) {
        FormCloseConfig();
    }
    QDialog::done(result);
}

// In configuration mode the base class closes the dialog through done(), and showAndWait in
// TrayMnuConfigClick returns.
void TFormMain::closeEvent(QCloseEvent* event) {
    if (configMode_) {
        QDialog::closeEvent(event);
        return;
    }
    // Outside configuration mode closing the main window ends the program.
    event->accept();
    requestQuit(hub_, quitAction_);
}

void TFormMain::closeApplication() {
    if (closed_) {
        return;
    }
    // Set before the closing work starts, so a call that arrives while it runs returns at once.
    closed_ = true;
    closeMainWindow(hub_, poll_);
}

// Gives false when there is no hand-over object; otherwise the answer is that object's.
bool TFormMain::handOverDocument(const std::string& document, bool waitAnswer, bool insertSlip) {
    return handOver_ != nullptr && handOver_->handOverDocument(document, waitAnswer, insertSlip);
}

// ---- Errors ----

void TFormMain::guarded(const std::function<void()>& handler) {
    // The handlers are called from Qt signals and timers, and an exception must not travel through
    // Qt's event loop, so they run inside runGuarded.
    runGuarded(nullptr, handler);
}
