#pragma once
// What the QR status window and the recent-payments window show, decided without a window.
#include "Utils/Notifications.h"
#include "qrui/QrDialogFlow.h"

#include <QString>

#include <array>

// The status window after a lookup: the three result fields and the verdict.
struct QrStatusResult {
    QString created;
    QString valid;
    QString processed;
    QString verdict;
    StatusColour colour = StatusColour::red;
};
// `found` is TDMQ::getTransactionStatus's answer; `status` is read only when it is true.
QrStatusResult qrStatusResult(bool found, const QrTransactionStatus& status);

// The status window's panel before a lookup and while it runs: its text and point size.
struct QrStatusPanel {
    QString text;
    int pointSize;
};
QrStatusPanel qrStatusHintPanel();
QrStatusPanel qrStatusWaitPanel();

// The recent-payments grid: its headers and one payment's row (date, time, amount as the
// service wrote it, identifier).
const std::array<QString, 4>& recentPaymentHeaders();
std::array<QString, 4> recentPaymentRow(const PaymentNotification& payment);
// The first status panel: "Počet platieb = " and the count.
QString recentPaymentCount(int count);
