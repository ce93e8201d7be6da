/*
 * Builds the payment dialog's widgets in code and joins them to a flow object that holds the
 * payment logic. Clicks, timer ticks and the show and close events reach flow_ through runGuarded;
 * the flow answers through the QrDialogView overrides, reading the boxes with input() and setting
 * the visible state with present(). Those overrides use the widgets without null checks, so the
 * constructor creates the widgets before it places the window and draws the first picture. The
 * window itself keeps only where it stands, written to windowPlace_, and a close put off by a
 * running payment, in closePending_.
 */
#include "qrui/windows/FormMiravo.h"

#include "common/GuardedHandler.h"
#include "displays/QrSymbol.h"
#include "hub/PayConfig.h"
#include "platform/MessageBox.h"
#include "platform/qt/IcebergClassico.h"
#include "platform/qt/WindowWait.h"
#include "platform/qt/WorkAreaWindow.h"
#include "qrui/windows/QrPicture.h"
#include "qrui/windows/QrWindowStyle.h"
#include "shared/CodePage.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QTimer>
#include <QValidator>

namespace {

// What the picture shows before the first payment of the run.
const std::string placeholderQrText = "https://lumira.example";

constexpr int dialogWidth = 297;
constexpr int dialogHeight = 428;

// The amount box's rules (acceptedAmountText), with ',' shown as '.'.
class AmountValidator final : public QValidator {
public:
    using QValidator::QValidator;
    // There is no Intermediate result: an edit is either refused, which leaves the box as it was,
    // or taken at once. A half-typed amount therefore has to pass acceptedAmountText too, or the
    // full one could never be typed.
    State validate(QString& input, int&) const override {
        const std::optional<std::string> accepted = acceptedAmountText(input.toStdString());
        if (!accepted) {
            return Invalid;
        }
        input = QString::fromStdString(*accepted);
        return Acceptable;
    }
};

QString colourSheet(StatusColour colour) {
    switch (colour) {
    case StatusColour::green:
        return QStringLiteral("color: #008000;");
    case StatusColour::red:
        return QStringLiteral("color: #ff0000;");
    case StatusColour::windowText:
        break;
    }
    return QStringLiteral("color: #000000;");
}

} // namespace

// flow_ receives this window as its view while the widget pointers are still null. It may keep the
// reference, but a call to the view before the constructor body has made the boxes would
// dereference null.
TFormMiravo::TFormMiravo(const QrConfig& config, QrDialogServices& services, PayConfig* windowPlace,
                         QWidget* parent)
    : QWidget(parent, qrWindowFlags), windowPlace_(windowPlace), flow_(config, *this, services) {
    setObjectName(QStringLiteral("FormMiravo"));
    setWindowTitle(QString(30, QLatin1Char(' ')) + QStringLiteral("Lumira"));
    setFixedSize(dialogWidth, dialogHeight);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSize(8);
    setFont(tahoma);

    TimerMiravo = new QTimer(this);
    TimerMiravo->setObjectName(QStringLiteral("TimerMiravo"));
    // The interval is in milliseconds, so one tick a second. The timer is not started here:
    // present() starts and stops it from the flow's state.
    TimerMiravo->setInterval(1000);
    connect(TimerMiravo, &QTimer::timeout, this,
            [this] { runGuarded(owner(), [this] { flow_.timerTick(); }); });

    panelQr = new QFrame(this);
    panelQr->setObjectName(QStringLiteral("panelQr"));
    panelQr->setGeometry(8, 8, 110, 110);
    panelQr->setAutoFillBackground(true);
    panelQr->setStyleSheet(QStringLiteral("background-color: #ffffff;"));
    imgQr = new QLabel(panelQr);
    imgQr->setObjectName(QStringLiteral("imgQr"));
    // 4 pixels of white panel stay on each side (4 + 102 + 4 = 110). This size is also the box
    // that showQrSymbol() fits the picture into.
    imgQr->setGeometry(4, 4, 102, 102);
    imgQr->setAlignment(Qt::AlignCenter);

    auto* amountLabel = new QLabel(QStringLiteral("Suma EUR"), this);
    amountLabel->setGeometry(128, 8, 161, 16);
    EditAmount = new QLineEdit(this);
    EditAmount->setObjectName(QStringLiteral("EditAmount"));
    EditAmount->setGeometry(128, 26, 161, 30);
    EditAmount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The separator counts as well: 12345.67 fills the box.
    EditAmount->setMaxLength(8);
    QFont bold = EditAmount->font();
    bold.setBold(true);
    bold.setPointSize(14);
    EditAmount->setFont(bold);
    EditAmount->setToolTip(QStringLiteral("Zadajte hodnotu platby"));
    // setValidator does not take ownership; the box as parent deletes the validator.
    EditAmount->setValidator(new AmountValidator(EditAmount));
    amountLabel->setBuddy(EditAmount);

    CheckBoxQr = new QCheckBox(QStringLiteral("Použi QR platbu"), this);
    CheckBoxQr->setObjectName(QStringLiteral("CheckBoxQr"));
    CheckBoxQr->setGeometry(128, 64, 161, 20);
    CheckBoxQr->setChecked(true);
    // clicked, not toggled: it fires for the operator only, so the setChecked in resetBoxes() does
    // not call back into the flow.
    connect(CheckBoxQr, &QCheckBox::clicked, this, [this](bool checked) {
        runGuarded(owner(), [this, checked] { flow_.checkBoxQrClick(checked); });
    });

    ComboBoxPayMe = new QComboBox(this);
    ComboBoxPayMe->setObjectName(QStringLiteral("ComboBoxPayMe"));
    ComboBoxPayMe->setGeometry(128, 90, 161, 24);
    // input() passes the index on as paymeVersion, 0 for 1.x and 1 for 2.0. Adding or reordering
    // entries changes what the flow receives.
    ComboBoxPayMe->addItems({QStringLiteral("verzia 1.x"), QStringLiteral("verzia 2.0")});
    ComboBoxPayMe->setCurrentIndex(1);
    ComboBoxPayMe->setToolTip(QStringLiteral("Verzia komunikačného protokolu na strane banky"));

    lblStatus = new QLabel(QStringLiteral("Status"), this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setGeometry(8, 124, 281, 28);
    lblStatus->setAlignment(Qt::AlignCenter);
    // Plain text keeps a status that happens to contain markup characters from being read as rich
    // text.
    lblStatus->setTextFormat(Qt::PlainText);
    QFont statusFont = lblStatus->font();
    statusFont.setBold(true);
    statusFont.setPixelSize(16);
    lblStatus->setFont(statusFont);

    ProgressBarMiravo = new QProgressBar(this);
    ProgressBarMiravo->setObjectName(QStringLiteral("ProgressBarMiravo"));
    ProgressBarMiravo->setGeometry(8, 156, 281, 14);
    ProgressBarMiravo->setTextVisible(false);

    // The validator matches the whole text, and the lower bound of 0 lets a symbol be left empty.
    static const QRegularExpression tenDigits(QStringLiteral("[0-9]{0,10}"));
    static const QRegularExpression fourDigits(QStringLiteral("[0-9]{0,4}"));
    EditBankVs = labeledEdit("EditBankVs", "VS", 10, 8, 194, 135);
    EditBankVs->setValidator(new QRegularExpressionValidator(tenDigits, EditBankVs));
    EditBankVs->setToolTip(QStringLiteral("Variabilný symbol"));
    EditBankVs->setPlaceholderText(QStringLiteral("Variabilný symbol"));
    EditBankSs = labeledEdit("EditBankSs", "SS", 10, 154, 194, 135);
    EditBankSs->setValidator(new QRegularExpressionValidator(tenDigits, EditBankSs));
    EditBankSs->setToolTip(QStringLiteral("Špecifický symbol"));
    EditBankSs->setPlaceholderText(QStringLiteral("Špecifický symbol"));
    EditBankKs = labeledEdit("EditBankKs", "KS", 4, 8, 238, 60);
    EditBankKs->setValidator(new QRegularExpressionValidator(fourDigits, EditBankKs));
    EditBankKs->setToolTip(QStringLiteral("Konštantný symbol"));
    EditBankIban = labeledEdit("EditBankIban", "IBAN", 140, 76, 238, 213);
    // Disabled only to begin with: present() sets this box from bankBoxesEnabled. EditQrId below
    // stays disabled, as present() changes nothing but its text.
    EditBankIban->setEnabled(false);
    EditBankMsg = labeledEdit("EditBankMsg", "ID", 140, 8, 282, 281);
    EditBankMsg->setToolTip(QStringLiteral("Správa pre prijímateľa"));
    EditQrId = labeledEdit("EditQrId", "QR id", 140, 8, 326, 281);
    EditQrId->setEnabled(false);

    ButtonCancel = new QPushButton(QStringLiteral("Preruš platbu"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    ButtonCancel->setGeometry(8, 380, 135, 36);
    ButtonCancel->setToolTip(QStringLiteral("Prerušenie spracovania aktuálnej platby."));
    ButtonSpracujPlatbu = new QPushButton(QStringLiteral("Spracuj platbu"), this);
    ButtonSpracujPlatbu->setObjectName(QStringLiteral("ButtonSpracujPlatbu"));
    ButtonSpracujPlatbu->setGeometry(154, 380, 135, 36);
    ButtonSpracujPlatbu->setToolTip(QStringLiteral("Spracovanie / Overenie QR platby"));
    // The operator types the amount, Enter (the focus moves here) and Enter again, which presses
    // the focused button as in every window. A payment that runs keeps the button disabled, and
    // the flow ignores a click while it is busy: a further Enter starts no second payment.
    connect(ButtonCancel, &QPushButton::clicked, this,
            [this] { runGuarded(owner(), [this] { flow_.cancelClick(); }); });
    connect(ButtonSpracujPlatbu, &QPushButton::clicked, this,
            [this] { ButtonSpracujPlatbuClick(); });

    // With the filter on each box, Enter pressed in any of them reaches eventFilter() before the
    // box sees it.
    for (QLineEdit* edit :
         {EditAmount, EditBankVs, EditBankSs, EditBankKs, EditBankIban, EditBankMsg, EditQrId}) {
        edit->installEventFilter(this);
    }
    setTabOrder(EditAmount, ButtonSpracujPlatbu);

    // A style that cannot be applied is reported, and the dialog is still built and usable.
    if (!applyIcebergClassico(this)) {
        messageBoxService().show(nullptr, QStringLiteral("Lumira"),
                                 QStringLiteral("Štýl \"Iceberg Classico\" sa nedá použiť."),
                                 MB_OK | MB_ICONERROR);
    }
    // Comes after setFixedSize, since a place at the right edge depends on the window's width.
    FormCreate();
    showQrSymbol(placeholderQrText);
}

TFormMiravo::~TFormMiravo() = default;

// `y` is the top of the box and the caption takes the 16 pixels above it: with y = 194 the caption
// covers 178 to 194 and the box 194 to 218. Callers must leave that room. Both widgets belong to
// the window.
QLineEdit* TFormMiravo::labeledEdit(const char* name, const char* label, int maxLength, int x,
                                    int y, int width) {
    auto* caption = new QLabel(QString::fromUtf8(label), this);
    caption->setGeometry(x, y - 16, width, 16);
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setGeometry(x, y, width, 24);
    edit->setMaxLength(maxLength);
    caption->setBuddy(edit);
    return edit;
}

// A starting place only: when there is a windowPlace_, showEvent() moves the dialog to the place
// kept there.
void TFormMiravo::FormCreate() {
    // At the top right of the work area, 5 pixels from its edges.
    placeWindowInWorkArea(*this, WindowPlace::topRight);
}

void TFormMiravo::showModal() {
    // Keeps a second wait from being nested in the first. A call made while the dialog is already
    // waited on returns at once, before the dialog is closed.
    if (waitsUntilClosed(*this)) {
        focusDialog();
        return;
    }
    showAndWait(*this);
}

void TFormMiravo::focusDialog() {
    raise();
    activateWindow();
    if (isEnabled()) {
        setFocus();
    }
}

void TFormMiravo::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window restored from the task bar is shown by the window system again: that is no new
    // showing (it must not reset a payment that runs or fetch the list anew).
    if (event->spontaneous()) {
        return;
    }
    if (windowPlace_ != nullptr) {
        restoreWindowPlace(*this, QPoint(windowPlace_->winLeft, windowPlace_->winTop));
    }
    raise();
    activateWindow();
    // Last, because formShow() may call the view: the window counts as visible by now, so the
    // isVisible() tests in focusAmount() and focusPayButton() let the focus through.
    runGuarded(owner(), [this] { flow_.formShow(); });
}

void TFormMiravo::closeEvent(QCloseEvent* event) {
    // Asked before formClose(), so the flow is not closed under its own running handler.
    // ButtonSpracujPlatbuClick() calls close() again after paymentClick() returns, and that second
    // event gets past this test.
    if (flow_.busy()) {
        // The payment handler runs below this event: the dialog closes once it has ended.
        closePending_ = true;
        event->ignore();
        return;
    }
    runGuarded(owner(), [this] { flow_.formClose(); });
    event->accept();
}

void TFormMiravo::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    rememberPlace();
}

void TFormMiravo::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // A window moved on the screen is not always painted again: the last place it was put at
    // would go unsaved.
    rememberPlace();
}

void TFormMiravo::rememberPlace() {
    // The frame's top-left, where the operator sees the dialog; kept in memory, the next save of
    // the settings writes it. A hidden window's place is no place on the screen. Not x() and y():
    // while the window manager frames the dialog, and after a move asked for until it is done,
    // they stand by the title bar off the place the dialog is seen at.
    if (windowPlace_ == nullptr || !isVisible()) {
        return;
    }
    // When no place can be told, the last one kept stays as it is.
    if (const std::optional<QPoint> place = placedFrame(*this)) {
        windowPlace_->winTop = place->y();
        windowPlace_->winLeft = place->x();
    }
}

bool TFormMiravo::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter is consumed whatever the flow answers, so the box never handles it itself; the
            // answer only decides whether the focus moves on.
            if (flow_.enterPressed()) {
                focusPayButton();
            }
            return true;
        }
    } else if (watched == EditAmount && event->type() == QEvent::MouseButtonRelease) {
        // The filter runs before the box has handled the release. Selecting from the event loop,
        // after that handling, keeps the box from undoing the selection; with EditAmount as
        // context the call is dropped if the box is gone.
        QTimer::singleShot(0, EditAmount, [this] { EditAmount->selectAll(); });
    }
    return QWidget::eventFilter(watched, event);
}

void TFormMiravo::ButtonSpracujPlatbuClick() {
    runGuarded(owner(), [this] { flow_.paymentClick(); });
    // A click handled while an outer payment still runs comes back here with busy() true; the
    // close is then left to the outer call. The flag is cleared before close(), so an old request
    // cannot close the dialog after a later payment.
    if (closePending_ && !flow_.busy()) {
        closePending_ = false;
        close();
    }
}

// ---- QrDialogView ----

QrDialogInput TFormMiravo::input() const {
    QrDialogInput in;
    // The amount is passed as UTF-8, the same conversion AmountValidator checks; the bank texts
    // below go out in the ANSI code page.
    in.amountText = EditAmount->text().toStdString();
    in.iban = codepage::qStringToAnsi(EditBankIban->text());
    in.vs = codepage::qStringToAnsi(EditBankVs->text());
    in.ss = codepage::qStringToAnsi(EditBankSs->text());
    in.ks = codepage::qStringToAnsi(EditBankKs->text());
    in.message = codepage::qStringToAnsi(EditBankMsg->text());
    in.qrMode = CheckBoxQr->isChecked();
    in.paymeVersion = ComboBoxPayMe->currentIndex();
    return in;
}

void TFormMiravo::present(const QrDialogState& state) {
    lblStatus->setText(state.status);
    lblStatus->setStyleSheet(colourSheet(state.statusColour));
    ButtonSpracujPlatbu->setEnabled(state.payEnabled);
    ButtonSpracujPlatbu->setText(state.payCaption);
    ButtonCancel->setEnabled(state.cancelEnabled);
    // The maximum goes first because QProgressBar ignores a value outside its range: going from
    // maximum 100 to 180 with position 150, the other order would lose the 150.
    ProgressBarMiravo->setMaximum(state.barMaximum);
    ProgressBarMiravo->setValue(state.barPosition);
    // start() on a running timer begins the interval again. Without the isActive() test, states
    // presented more often than once a second would hold the tick back for good.
    if (state.timerRunning && !TimerMiravo->isActive()) {
        TimerMiravo->start();
    } else if (!state.timerRunning && TimerMiravo->isActive()) {
        TimerMiravo->stop();
    }
    EditQrId->setText(codepage::ansiToQString(state.qrIdText));
    // EditBankMsg is not in this list, so bankBoxesEnabled does not lock the message.
    for (QLineEdit* edit : {EditBankVs, EditBankSs, EditBankKs, EditBankIban}) {
        edit->setEnabled(state.bankBoxesEnabled);
    }
}

void TFormMiravo::resetBoxes(const QrPaymentRequest& request) {
    EditBankVs->setText(codepage::ansiToQString(request.vs));
    EditBankSs->setText(codepage::ansiToQString(request.ss));
    EditBankKs->setText(codepage::ansiToQString(request.ks));
    EditBankIban->setText(codepage::ansiToQString(request.iban));
    EditBankMsg->setText(codepage::ansiToQString(request.message));
    EditAmount->setText(QStringLiteral("0"));
    CheckBoxQr->setChecked(true);
}

void TFormMiravo::showQrSymbol(const std::string& content) {
    const QPixmap picture = qrPicture(renderQrSymbol(content), imgQr->size());
    // Without a picture the label is emptied, so the code of an earlier payment does not stay on
    // display.
    if (picture.isNull()) {
        imgQr->clear();
    } else {
        imgQr->setPixmap(picture);
    }
    // Paints now instead of on the return to the event loop, so the new code is seen even while a
    // handler is still running.
    imgQr->repaint();
}

void TFormMiravo::focusAmount() {
    if (EditAmount->isEnabled() && isVisible()) {
        EditAmount->setFocus();
    }
    // Setting the focus from code does not select the text. With all of it selected, the first
    // digit typed replaces the "0" from resetBoxes().
    EditAmount->selectAll();
}

void TFormMiravo::focusPayButton() {
    // If the button is disabled or the window hidden, the focus stays where it is.
    if (ButtonSpracujPlatbu->isEnabled() && isVisible()) {
        ButtonSpracujPlatbu->setFocus();
    }
}
