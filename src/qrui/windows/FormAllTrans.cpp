/*
 * Lists the recent QR payments in a read-only table and copies the identifier of the current row
 * to the clipboard. A genuine showing runs FormShow, which asks the module to parse its data,
 * takes the count it returns and then reads the notifications by index. Closing the window only
 * clears the shown flag, and the next showing rebuilds the rows from fresh data.
 */
#include "qrui/windows/FormAllTrans.h"

#include "Utils/dmMiravo.h"
#include "common/GuardedHandler.h"
#include "platform/qt/WorkAreaWindow.h"
#include "qrui/QrWindowTexts.h"
#include "qrui/windows/QrWindowStyle.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QShowEvent>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The widths add up to 446 of the window's 460 pixels, leaving 14 for the frame and the vertical
// scroll bar. The horizontal scroll bar is off, so wider columns would be cut at the right edge
// with no way to reach them.
constexpr int columnWidths[4] = {76, 65, 67, 238};

// Amounts are set to the right so that their digits line up; date and time fall to the default and
// are centred.
Qt::Alignment columnAlignment(int column) {
    switch (column) {
    case 2:
        return Qt::AlignRight | Qt::AlignVCenter;
    case 3:
        return Qt::AlignLeft | Qt::AlignVCenter;
    default:
        return Qt::AlignCenter;
    }
}

} // namespace

TFormAllTrans::TFormAllTrans(TDMQ& module, QWidget* parent)
    : QWidget(parent, qrWindowFlags), module_(module) {
    setObjectName(QStringLiteral("FormAllTrans"));
    setWindowTitle(QStringLiteral("Posledné potvrdené platby"));
    setFixedSize(460, 441);
    setQrWindowFont(*this);

    tableAllTrans = new QTableWidget(0, 4, this);
    tableAllTrans->setObjectName(QStringLiteral("tableAllTrans"));
    tableAllTrans->verticalHeader()->setVisible(false);
    tableAllTrans->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableAllTrans->setSelectionMode(QAbstractItemView::SingleSelection);
    tableAllTrans->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableAllTrans->setShowGrid(true);
    tableAllTrans->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableAllTrans->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tableAllTrans->setWordWrap(false);
    tableAllTrans->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    tableAllTrans->horizontalHeader()->setSectionsClickable(false);
    for (int column = 0; column < 4; ++column) {
        tableAllTrans->setColumnWidth(column, columnWidths[column]);
    }
    tableAllTrans->setContextMenuPolicy(Qt::CustomContextMenu);

    pmAllTrans = new QMenu(this);
    pmAllTrans->setObjectName(QStringLiteral("pmAllTrans"));
    CopyQrId = pmAllTrans->addAction(QStringLiteral("Kopíruj QR identifikátor do schránky"));
    CopyQrId->setObjectName(QStringLiteral("CopyQrId"));
    connect(CopyQrId, &QAction::triggered, this,
            [this] { runGuarded(this, [this] { CopyQrIdClick(); }); });
    // A scroll area reports this position in viewport coordinates, so it is mapped through the
    // viewport; mapping through the table would shift the menu by the height of the header.
    connect(tableAllTrans, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        pmAllTrans->popup(tableAllTrans->viewport()->mapToGlobal(at));
    });

    StatusBarAllTrans = new QStatusBar(this);
    StatusBarAllTrans->setObjectName(QStringLiteral("StatusBarAllTrans"));
    StatusBarAllTrans->setSizeGripEnabled(false);
    const int panelWidths[2] = {300, 100};
    for (int i = 0; i < 2; ++i) {
        statusPanels[i] = new QLabel(StatusBarAllTrans);
        statusPanels[i]->setAlignment(Qt::AlignCenter);
        statusPanels[i]->setTextFormat(Qt::PlainText);
        statusPanels[i]->setFixedWidth(panelWidths[i]);
        StatusBarAllTrans->addWidget(statusPanels[i]);
    }
    statusPanels[1]->setText(QStringLiteral("QR platby"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tableAllTrans, 1);
    layout->addWidget(StatusBarAllTrans);

    placeWindowInWorkArea(*this, WindowPlace::centred);
}

void TFormAllTrans::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window restored from the task bar is shown by the window system again: that is no new
    // showing (it must not reset a payment that runs or fetch the list anew).
    if (event->spontaneous()) {
        return;
    }
    runGuarded(this, [this] { FormShow(); });
}

// The table takes ownership of each new item and deletes the one it replaces. The row must already
// exist, so setRowCount has to come before this call.
void TFormAllTrans::setRow(int row, const QString (&cells)[4]) {
    for (int column = 0; column < 4; ++column) {
        auto* item = new QTableWidgetItem(cells[column]);
        item->setTextAlignment(columnAlignment(column));
        tableAllTrans->setItem(row, column, item);
    }
}

void TFormAllTrans::FormShow() {
    // Set before the fetch, so the flag is right even when the fetch throws. It stays true while
    // the window is minimised, until closeEvent clears it.
    shown_ = true;
    // Has to come before notificationAt, because the count returned here bounds the indexes read
    // below.
    const int count = module_.parseMqttAllData();
    statusPanels[0]->setText(recentPaymentCount(count));
    raise();
    const auto& headers = recentPaymentHeaders();
    tableAllTrans->setHorizontalHeaderLabels({headers[0], headers[1], headers[2], headers[3]});
    // The payments and one empty row below them.
    tableAllTrans->clearContents();
    // With 3 payments the table gets 4 rows: 0 to 2 are filled and row 3 is blank. With none, the
    // blank row 0 remains, so the current cell set at the end still exists.
    tableAllTrans->setRowCount(count + 1);
    for (int i = 0; i < count; ++i) {
        const auto row = recentPaymentRow(module_.notificationAt(i));
        const QString cells[4] = {row[0], row[1], row[2], row[3]};
        setRow(i, cells);
    }
    const QString empty[4];
    setRow(count, empty);
    tableAllTrans->setCurrentCell(0, 0);
}

// Works on the table's current row. With no current row, or on the blank last row, the clipboard
// receives an empty text, replacing what was there.
void TFormAllTrans::CopyQrIdClick() {
    const int row = tableAllTrans->currentRow();
    const QTableWidgetItem* item = row >= 0 ? tableAllTrans->item(row, 3) : nullptr;
    QGuiApplication::clipboard()->setText(item != nullptr ? item->text() : QString());
}

void TFormAllTrans::closeEvent(QCloseEvent* event) {
    shown_ = false;
    QWidget::closeEvent(event);
}
