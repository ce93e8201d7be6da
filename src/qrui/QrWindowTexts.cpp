/*
 * Turns lookup results and payment notifications into the Slovak texts, colours and sizes the QR
 * windows show. The functions keep no state and touch no widget; service texts arrive in the ANSI
 * code page and are converted here.
 */
#include "qrui/QrWindowTexts.h"

#include "shared/CodePage.h"

QrStatusResult qrStatusResult(bool found, const QrTransactionStatus& status) {
    QrStatusResult result;
    // The three result fields stay empty, which also wipes the values of an earlier lookup once
    // the result is shown.
    if (!found) {
        result.verdict = QStringLiteral("Platba nenájdená");
        result.colour = StatusColour::red;
        return result;
    }
    result.created = codepage::ansiToQString(status.createdText);
    result.valid = codepage::ansiToQString(status.publishedText);
    result.processed = QString::number(status.secondsBetween);
    result.verdict = QStringLiteral("Platba povrdená");
    result.colour = StatusColour::green;
    return result;
}

QrStatusPanel qrStatusHintPanel() {
    return {QStringLiteral("Možno overiť maximálne 2 hodiny od predaja."), 9};
}

QrStatusPanel qrStatusWaitPanel() {
    return {QStringLiteral("Čakajte..."), 12};
}

// Built on the first call and kept to the end of the program, so the reference stays valid. The
// order must match recentPaymentRow.
const std::array<QString, 4>& recentPaymentHeaders() {
    static const std::array<QString, 4> headers = {QStringLiteral("Dátum"), QStringLiteral("Čas"),
                                                   QStringLiteral("Suma"),
                                                   QStringLiteral("QR identifikátor")};
    return headers;
}

std::array<QString, 4> recentPaymentRow(const PaymentNotification& payment) {
    const DateTimeParts p = payment.receivedAtTime.parts();
    // Zero padding keeps the columns even: hour 9, minute 5, second 3 gives 09:05:03.
    return {QString::asprintf("%02d.%02d.%04d", p.day, p.month, p.year),
            QString::asprintf("%02d:%02d:%02d", p.hour, p.minute, p.second),
            codepage::ansiToQString(payment.amount), codepage::ansiToQString(payment.endToEndId)};
}

QString recentPaymentCount(int count) {
    return QStringLiteral("Počet platieb = ") + QString::number(count);
}
