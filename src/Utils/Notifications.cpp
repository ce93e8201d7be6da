/*
 * Moves payment data between the QR service's text forms and the program's own records.
 * parseNotificationList turns the JSON list into records, passing the members through textOf and
 * the time text on through readIso8601. The functions share no state, and input that does not read
 * comes back as an empty or zero value, so callers test the result.
 */
#include "Utils/Notifications.h"

#include "common/CLocaleFormat.h"
#include "common/Digest.h"
#include "platform/OwnFile.h"
#include "shared/CodePage.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTimeZone>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string_view>

QString dataIntegrityHash(const QString& iban, double amount, const QString& qrId) {
    // Testing the magnitude catches tiny negative sums too: -0.00005 would print as "-0.00" and
    // give another hash than "0.00".
    const std::string amountText =
        std::fabs(amount) <= 0.0001 ? std::string("0.00") : clocale::printDouble("%3.2f", amount);
    const QByteArray input =
        (iban.toUpper() + QLatin1Char('|') + QString::fromLatin1(amountText.c_str()) +
         QStringLiteral("|EUR|") + qrId)
            .toUtf8();
    try {
        return QString::fromStdString(
            sha256Hex(std::string_view(input.constData(), static_cast<std::size_t>(input.size()))));
    } catch (const std::runtime_error&) {
        // A null string cannot be mistaken for a digest, which has 64 digits.
        return QString();
    }
}

std::optional<DateTime> readIso8601(const std::string& text) {
    const QString trimmed = QString::fromLatin1(text.c_str()).trimmed();
    // Only the ISO layout: Qt's reader also takes a date alone, which is no time of a payment.
    if (trimmed.size() < 19 || trimmed.at(10) != QLatin1Char('T')) {
        return std::nullopt;
    }
    QDateTime value = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!value.isValid()) {
        return std::nullopt;
    }
    // Qt reports local time when the text names no zone. Only the zone is replaced, the digits
    // stay: 14:25:30 becomes 14:25:30 UTC, which the conversion below turns into 15:25:30 on a
    // machine at UTC+1.
    if (value.timeSpec() == Qt::LocalTime) {
        // No zone written: the service means UTC.
        value = QDateTime(value.date(), value.time(), QTimeZone::utc());
    }
    const QDateTime local = value.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return DateTime::fromParts(
        {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()});
}

std::string statusTimeText(DateTime value) {
    const DateTimeParts p = value.parts();
    char text[64];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d-%03d", p.day, p.month, p.year,
                  p.hour, p.minute, p.second, p.msec);
    return text;
}

namespace {

// A member as text: a string's characters, a number's digits; anything else empty.
std::string textOf(const QJsonValue& value) {
    if (value.isString()) {
        return codepage::qStringToAnsi(value.toString());
    }
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Below 1e15 a double holds whole numbers exactly, so 1250.0 becomes "1250" without
        // fraction or exponent. Other numbers get 17 digits, enough to restore the same double,
        // but 0.1 then reads "0.10000000000000001".
        if (number == std::trunc(number) && std::fabs(number) < 1e15) {
            return std::to_string(static_cast<long long>(number));
        }
        return QString::number(number, 'g', 17).toStdString();
    }
    return std::string();
}

} // namespace

std::vector<PaymentNotification> parseNotificationList(const std::string& text) {
    std::vector<PaymentNotification> list;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(codepage::cp1250ToUtf8(text)));
    // Malformed text leaves a null document, which is no array either, so this one test covers
    // both cases.
    if (!document.isArray()) {
        return list;
    }
    for (const QJsonValue& element : document.array()) {
        if (!element.isObject()) {
            continue;
        }
        const QJsonObject entry = element.toObject();
        PaymentNotification n;
        n.transactionStatus = textOf(entry.value(QStringLiteral("transactionStatus")));
        // toObject() gives an empty object when the member is missing or of another type, so the
        // amount ends up empty and the record is still kept.
        n.amount = textOf(entry.value(QStringLiteral("transactionAmount"))
                              .toObject()
                              .value(QStringLiteral("amount")));
        n.currency = textOf(entry.value(QStringLiteral("currency")));
        n.endToEndId = textOf(entry.value(QStringLiteral("endToEndId")));
        n.dataIntegrityHash = textOf(entry.value(QStringLiteral("dataIntegrityHash")));
        n.iban = textOf(entry.value(QStringLiteral("creditorAccount"))
                            .toObject()
                            .value(QStringLiteral("iban")));
        n.creditorName = textOf(entry.value(QStringLiteral("creditorName")));
        n.receivedAt = textOf(entry.value(QStringLiteral("receivedAt")));
        n.receivedAtTime = readIso8601(n.receivedAt).value_or(DateTime());
        list.push_back(std::move(n));
    }
    return list;
}

bool writeTextFile(const std::filesystem::path& path, const std::string& bytes, bool ownerOnly) {
    std::string error;
    FileDescriptor file = openOwnFile(path, OpenFor::Writing, error, ownerOnly ? 0600 : 0666);
    if (!file.isOpen()) {
        return false;
    }
    // The mode passed at opening counts only for a new file, so an existing one is narrowed here,
    // before the first byte goes in; if that fails, nothing is written.
    const bool ok =
        (!ownerOnly || ::fchmod(file.get(), 0600) == 0) && writeAllTo(file.get(), bytes);
    // close() stands first so that it runs even after a failed write, and its own failure counts
    // as well.
    return file.close() && ok;
}
