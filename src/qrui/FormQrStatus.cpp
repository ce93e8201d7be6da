/*
 * Looks up the state of one QR payment by its identifier and shows its times and a coloured
 * verdict. The constructor builds the fixed layout once; each showing that the program itself asks
 * for runs FormShow, which wipes the previous result and offers the module's current identifier. A
 * click on the button sends whatever the box then holds to the module, and
 * module_.transactionStatus is read after that call to fill the fields and the panel. shown_ is
 * set at the end of FormShow and cleared by a close event.
 */
#include "qrui/FormQrStatus.h"

#include "Utils/QrWindowTexts.h"
#include "Utils/dmMiravo.h"
#include "platform/CodePage.h"
#include "platform/qt/GuardedHandler.h"
#include "qrui/QrWindowStyle.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

TFormQrStatus::TFormQrStatus(TDMQ& module, QWidget* parent)
    : QWidget(parent, qrWindowFlags), module_(module) {
    setObjectName(QStringLiteral("FormQrStatus"));
    setWindowTitle(QStringLiteral("Kontrola úhrady pomocou QR kódu "));
    setFixedSize(318, 230);
    setQrWindowFont(*this);

    auto* idLabel = new QLabel(QStringLiteral("QR identifikátor"), this);
    idLabel->setGeometry(8, 4, 302, 18);
    EditQrId = new QLineEdit(this);
    EditQrId->setObjectName(QStringLiteral("EditQrId"));
    EditQrId->setGeometry(8, 22, 302, 26);
    EditQrId->setAlignment(Qt::AlignCenter);
    idLabel->setBuddy(EditQrId);
    EditQrId->installEventFilter(this);

    ButtonGetNop = new QPushButton(QStringLiteral("Skontroľuj platbu"), this);
    ButtonGetNop->setObjectName(QStringLiteral("ButtonGetNop"));
    ButtonGetNop->setGeometry(8, 54, 302, 30);
    ButtonGetNop->setAutoDefault(false);
    // Qt does not support exceptions that travel through its event delivery, so the handler's body
    // runs inside runGuarded, as FormShow does in showEvent.
    connect(ButtonGetNop, &QPushButton::clicked, this,
            [this] { runGuarded(this, [this] { ButtonGetNopClick(); }); });

    // Each row holds the address of a member pointer, so the loop below can create the box and
    // store it in the right member. The rows lie 30 pixels apart, which leaves 6 between boxes 24
    // high.
    const struct {
        QLineEdit** field;
        const char* name;
        const char* label;
        int y;
    } results[] = {
        {&lbledtCreated, "lbledtCreated", "Transakcia vytvorená", 92},
        {&lbledtValid, "lbledtValid", "Transakcia potvrdená", 122},
        {&lbledtProcessed, "lbledtProcessed", "Čas spracovania transakcie [Sec]", 152},
    };
    for (const auto& r : results) {
        auto* label = new QLabel(QString::fromUtf8(r.label), this);
        label->setGeometry(8, r.y, 150, 24);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromUtf8(r.name));
        edit->setGeometry(160, r.y, 150, 24);
        edit->setAlignment(Qt::AlignCenter);
        edit->setEnabled(false);
        label->setBuddy(edit);
        *r.field = edit;
    }

    PanelStatus = new QLabel(QStringLiteral("Stav platby"), this);
    PanelStatus->setObjectName(QStringLiteral("PanelStatus"));
    PanelStatus->setGeometry(0, 186, 318, 44);
    PanelStatus->setAlignment(Qt::AlignCenter);
    PanelStatus->setTextFormat(Qt::PlainText);
    PanelStatus->setFrameShape(QFrame::Panel);
    PanelStatus->setWordWrap(true);

    // Without a primary screen the window system places the window. Otherwise the two centres are
    // subtracted: a 1920x1080 screen at the origin has its centre at (959, 539), this window at
    // (158, 114), so the top left corner goes to (801, 425).
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.center() - rect().center());
    }
}

void TFormQrStatus::setPanel(const QString& text, int pointSize, const char* colour) {
    PanelStatus->setText(text);
    PanelStatus->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1pt; color: %2;")
                                   .arg(pointSize)
                                   .arg(QString::fromLatin1(colour)));
}

void TFormQrStatus::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window restored from the task bar is shown by the window system again: that is no new
    // showing (it must not reset a payment that runs or fetch the list anew).
    if (event->spontaneous()) {
        return;
    }
    runGuarded(this, [this] { FormShow(); });
}

void TFormQrStatus::FormShow() {
    EditQrId->setText(codepage::ansiToQString(module_.qrId));
    lbledtCreated->clear();
    lbledtValid->clear();
    lbledtProcessed->clear();
    EditQrId->setFocus();
    const QrStatusPanel hint = qrStatusHintPanel();
    setPanel(hint.text, hint.pointSize, "#000000");
    ButtonGetNop->setEnabled(true);
    shown_ = true;
}

void TFormQrStatus::ButtonGetNopClick() {
    ButtonGetNop->setEnabled(false);
    const QrStatusPanel wait = qrStatusWaitPanel();
    setPanel(wait.text, wait.pointSize, "#000000");
    // Paints the wait text at once. setText only schedules a paint, which would have to wait for
    // the event loop while the lookup runs inside this handler.
    PanelStatus->repaint();
    // The button comes back however the lookup ends.
    struct Enable {
        QPushButton* button;
        ~Enable() { button->setEnabled(true); }
    } enable{ButtonGetNop};
    // The box's text is used, not module_.qrId, so the operator can look up another payment than
    // the one offered. The call must come before transactionStatus is read; qrStatusResult also
    // gets `found`, so a failed lookup still yields a verdict.
    const bool found = module_.getTransactionStatus(codepage::qStringToAnsi(EditQrId->text()));
    const QrStatusResult result = qrStatusResult(found, module_.transactionStatus);
    lbledtCreated->setText(result.created);
    lbledtValid->setText(result.valid);
    lbledtProcessed->setText(result.processed);
    setPanel(result.verdict, wait.pointSize,
             result.colour == StatusColour::green ? "#008000" : "#ff0000");
}

void TFormQrStatus::closeEvent(QCloseEvent* event) {
    shown_ = false;
    QWidget::closeEvent(event);
}

bool TFormQrStatus::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EditQrId) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Enter moves on to the next widget that takes the focus and does not start the
                // lookup itself. Returning true keeps the key from the edit box.
                focusNextChild();
                return true;
            }
        } else if (event->type() == QEvent::FocusIn ||
                   event->type() == QEvent::MouseButtonRelease) {
            // The filter runs before the edit box handles the event, and the box's own focus and
            // mouse handling could change a selection made here. The zero timer selects the text
            // after that; with EditQrId as its context, the call is dropped if the box is gone.
            QTimer::singleShot(0, EditQrId, [this] { EditQrId->selectAll(); });
        }
    }
    return QWidget::eventFilter(watched, event);
}
