/*
 * Lets the operator confirm or refuse a bank payment and ends with result 1 (confirmed), 2
 * (refused) or the preset timeoutResult. The buttons store confirmedValue and then call done(),
 * which is also where a timeout ends, so the closing work sits in one place. The countdown is
 * separate from showing: FormActivate starts it, and the timer feeds it one tick at a time.
 */
#include "shell/windows/FormBankResponse.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <limits>

TFormBankResponse::TFormBankResponse(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormBankResponse"));
    setWindowTitle(QStringLiteral("Potvrdenie platby z banky"));
    // No border icons; on top of other windows.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);

    EditQrId = new QLineEdit(this);
    EditQrId->setPlaceholderText(QString::fromUtf8("Zadajte QR identifikátor"));
    auto* label = new QLabel(QStringLiteral("Hodnota QR platby"), this);
    label->setTextFormat(Qt::PlainText);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    EditBankValue = new QDoubleSpinBox(this);
    EditBankValue->setDecimals(2);
    // The spin box's default maximum is 99.99, so without this range an amount of 150.00 would be
    // cut to 99.99.
    EditBankValue->setRange(0, std::numeric_limits<int>::max());
    EditBankValue->setAlignment(Qt::AlignRight);
    EditBankValue->setButtonSymbols(QAbstractSpinBox::NoButtons);
    EditBankValue->setFixedSize(121, 33);
    // The operator sees the amount but cannot edit it; the value is set from code.
    EditBankValue->setEnabled(false);
    btnBankPotvrd = new QPushButton(QStringLiteral("Potvrd"), this);
    btnBankZamietni = new QPushButton(QStringLiteral("Zamietni"), this);
    ProgressBarBank = new QProgressBar(this);
    ProgressBarBank->setRange(0, BankCountdown::lastPosition);
    ProgressBarBank->setValue(0);
    ProgressBarBank->setFixedHeight(17);
    ProgressBarBank->setTextVisible(false);
    ProgressBarBank->hide();

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addWidget(EditQrId, 0, 0, 1, 2);
    layout->addWidget(label, 1, 0);
    layout->addWidget(EditBankValue, 1, 1, Qt::AlignRight);
    layout->addWidget(btnBankPotvrd, 2, 0);
    layout->addWidget(btnBankZamietni, 2, 1);
    layout->addWidget(ProgressBarBank, 3, 0, 1, 2);
    setTabOrder(btnBankPotvrd, btnBankZamietni);
    setTabOrder(btnBankZamietni, EditQrId);
    resize(277, 132);

    connect(btnBankPotvrd, &QPushButton::clicked, this, &TFormBankResponse::btnBankPotvrdClick);
    connect(btnBankZamietni, &QPushButton::clicked, this, &TFormBankResponse::btnBankZamietniClick);
    // Sets only the step length; no tick comes before FormActivate starts the timer.
    timer_.setInterval(BankCountdown::stepMs);
    connect(&timer_, &QTimer::timeout, this, &TFormBankResponse::countdownTick);
}

void TFormBankResponse::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFormBankResponse::FormShow() {
    raise();
    activateWindow();
    btnBankPotvrd->setFocus();
    shown = true;
}

void TFormBankResponse::btnBankPotvrdClick() {
    countdown_.stop();
    // Stored before done(), because whoever waits for the dialog may read it as soon as done()
    // ends the wait.
    confirmedValue = EditBankValue->value();
    done(1);
}

void TFormBankResponse::btnBankZamietniClick() {
    countdown_.stop();
    confirmedValue = 0;
    done(2);
}

// QDialog sends accept(), reject() and Escape through this virtual method, so FormClose runs for
// those as well as for the buttons.
void TFormBankResponse::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TFormBankResponse::FormClose() {
    countdown_.stop();
    shown = false;
}

void TFormBankResponse::FormActivate() {
    // The countdown starts before the timer, because a tick that finds it not running stops the
    // timer.
    countdown_.start();
    timer_.start();
}

void TFormBankResponse::countdownTick() {
    const BankCountdown::Tick tick = countdown_.tick();
    if (tick.position) {
        ProgressBarBank->setValue(*tick.position);
    }
    // The buttons and FormClose stop only countdown_. The timer is stopped here, on the first tick
    // after that.
    if (tick.finished || !countdown_.running()) {
        timer_.stop();
        // The preset result; 0 leaves an open dialog open.
        if (tick.finished && timeoutResult != 0 && isVisible()) {
            done(timeoutResult);
        }
    }
}
