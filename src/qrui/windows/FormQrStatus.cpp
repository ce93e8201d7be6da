#include "qrui/windows/FormQrStatus.h"

#include "Utils/dmMiravo.h"
#include "common/GuardedHandler.h"
#include "platform/qt/WorkAreaWindow.h"
#include "qrui/QrWindowTexts.h"
#include "qrui/windows/QrWindowStyle.h"
#include "shared/CodePage.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

constexpr int windowWidth = 318;
constexpr int windowHeight = 230;
constexpr int border = 8;
constexpr int fieldHeight = 24;
constexpr int rowGap = 6;
constexpr int resultsTop = 92;
constexpr int panelHeight = 44;

// The widest form of a text whose digits vary: each digit drawn as the font's widest one.
QString widestDigits(const QString& pattern, const QFontMetrics& metrics) {
    QChar widest = QLatin1Char('0');
    for (char digit = '0'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest)) {
            widest = QLatin1Char(digit);
        }
    }
    QString text = pattern;
    for (QChar& c : text) {
        if (c.isDigit()) {
            c = widest;
        }
    }
    return text;
}

// The width a line edit needs to show `text` whole: the text, the box's own frame and margins as
// its style draws them, the edit's inner margin on both sides and the cursor.
int lineEditWidthFor(const QLineEdit& edit, const QString& text) {
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = edit.rect();
    option.lineWidth = edit.hasFrame()
                           ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit)
                           : 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents =
        edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
    const int chrome = edit.width() - contents.width();
    const QMargins margins = edit.textMargins();
    constexpr int innerMargin = 2; // QLineEdit's horizontal margin inside its contents
    const int cursor = edit.style()->pixelMetric(QStyle::PM_TextCursorWidth, &option, &edit);
    return chrome + margins.left() + margins.right() + 2 * innerMargin +
           edit.fontMetrics().horizontalAdvance(text) + 1 + cursor + 1;
}

} // namespace

TFormQrStatus::TFormQrStatus(TDMQ& module, QWidget* parent)
    : QWidget(parent, qrWindowFlags), module_(module) {
    setObjectName(QStringLiteral("FormQrStatus"));
    setWindowTitle(QStringLiteral("Kontrola úhrady pomocou QR kódu "));
    setFixedSize(windowWidth, windowHeight);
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
    connect(ButtonGetNop, &QPushButton::clicked, this,
            [this] { runGuarded(this, [this] { ButtonGetNopClick(); }); });

    const struct {
        QLineEdit** field;
        const char* name;
        const char* label;
    } results[] = {
        {&lbledtCreated, "lbledtCreated", "Transakcia vytvorená"},
        {&lbledtValid, "lbledtValid", "Transakcia potvrdená"},
        {&lbledtProcessed, "lbledtProcessed", "Čas spracovania transakcie [Sec]"},
    };
    std::vector<QLabel*> labels;
    for (const auto& r : results) {
        auto* label = new QLabel(QString::fromUtf8(r.label), this);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setWordWrap(true);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromUtf8(r.name));
        edit->setAlignment(Qt::AlignCenter);
        edit->setEnabled(false);
        label->setBuddy(edit);
        *r.field = edit;
        labels.push_back(label);
    }

    PanelStatus = new QLabel(QStringLiteral("Stav platby"), this);
    PanelStatus->setObjectName(QStringLiteral("PanelStatus"));
    PanelStatus->setAlignment(Qt::AlignCenter);
    PanelStatus->setTextFormat(Qt::PlainText);
    PanelStatus->setFrameShape(QFrame::Panel);
    PanelStatus->setWordWrap(true);
    placeResults(labels);

    placeWindowInWorkArea(*this, WindowPlace::centred);
}

// The result rows are laid out from the font's metrics, so that every text the window puts there
// is whole whatever font the system gives: the fields as wide as the widest time text, the labels
// beside them, wrapped onto more lines when the rest of the row is too narrow. The window keeps
// its size unless the font leaves no other way.
void TFormQrStatus::placeResults(const std::vector<QLabel*>& labels) {
    QLineEdit* const fields[] = {lbledtCreated, lbledtValid, lbledtProcessed};
    for (QLineEdit* field : fields) {
        field->resize(150, fieldHeight); // a size to measure the style's frame against
    }
    const QFontMetrics metrics = lbledtCreated->fontMetrics();
    // The times as "dd.mm.yyyy hh:nn:ss-zzz", the seconds as any int.
    int fieldWidth = 0;
    for (const char* pattern : {"00.00.0000 00:00:00-000", "-2147483648"}) {
        fieldWidth = std::max(
            fieldWidth,
            lineEditWidthFor(*lbledtCreated, widestDigits(QString::fromLatin1(pattern), metrics)));
    }
    // A label is at least as wide as its longest word.
    int labelWidth = windowWidth - 2 * border - rowGap - fieldWidth;
    for (const QLabel* label : labels) {
        for (const QString& word : label->text().split(QLatin1Char(' '))) {
            labelWidth = std::max(labelWidth, label->fontMetrics().horizontalAdvance(word) + 1);
        }
    }
    const int width = std::max(windowWidth, 2 * border + labelWidth + rowGap + fieldWidth);
    const int fieldLeft = width - border - fieldWidth;

    int y = resultsTop;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const int rowHeight = std::max(fieldHeight, labels[i]->heightForWidth(labelWidth));
        labels[i]->setGeometry(border, y, labelWidth, rowHeight);
        fields[i]->setGeometry(fieldLeft, y + (rowHeight - fieldHeight) / 2, fieldWidth,
                               fieldHeight);
        y += rowHeight + rowGap;
    }
    const int panelTop = std::max(windowHeight - panelHeight, y);
    PanelStatus->setGeometry(0, panelTop, width, panelHeight);
    EditQrId->resize(width - 2 * border, EditQrId->height());
    ButtonGetNop->resize(width - 2 * border, ButtonGetNop->height());
    setFixedSize(width, panelTop + panelHeight);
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
    PanelStatus->repaint();
    // The button comes back however the lookup ends.
    struct Enable {
        QPushButton* button;
        ~Enable() { button->setEnabled(true); }
    } enable{ButtonGetNop};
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
                focusNextChild();
                return true;
            }
        } else if (event->type() == QEvent::FocusIn ||
                   event->type() == QEvent::MouseButtonRelease) {
            QTimer::singleShot(0, EditQrId, [this] { EditQrId->selectAll(); });
        }
    }
    return QWidget::eventFilter(watched, event);
}
