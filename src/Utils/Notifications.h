#pragma once
// Payment notifications of the QR service and the helpers around them that need no module state:
// the integrity hash, ISO 8601 times, the list of this register's payments and the status-time
// text.
#include "platform/DateTime.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// One bank notification; texts in Windows-1250.
struct PaymentNotification {
    std::string transactionStatus;
    std::string amount;
    std::string currency;
    std::string endToEndId; // the payment identifier the windows show
    std::string dataIntegrityHash;
    std::string iban;
    std::string creditorName;
    std::string receivedAt;
    DateTime receivedAtTime; // receivedAt in local time
};

// The history of one payment identifier, as the last status lookup found it.
struct QrTransactionStatus {
    std::string transactionId;
    std::string createdAt;
    std::string indexedAt;
    std::string matchedAt;
    std::string organizationId;
    std::string organizationName;
    std::string requestId;
    std::string publishedAt;
    std::string receivedAt;
    DateTime publishedTime;    // 0 when publishedAt does not read
    DateTime createdTime;      // 0 when createdAt does not read
    std::string publishedText; // "dd.mm.yyyy hh:nn:ss-zzz", empty when publishedAt does not read
    std::string createdText;
    std::int32_t secondsBetween = 0; // |publishedTime - createdTime| in whole seconds
};

// SHA-256 over the UTF-8 bytes of: the upper-cased IBAN, "|", the amount ("0.00" when its
// magnitude is not above 0.0001, else "%3.2f"), "|EUR|", the identifier; 64 lower-case hex digits.
QString dataIntegrityHash(const QString& iban, double amount, const QString& qrId);

// An ISO 8601 date and time ("2025-03-05T14:25:30", optionally with a fraction and a zone) in
// local time. A time without a zone is read as UTC, as the service writes its times. Empty when
// the text is no such time.
std::optional<DateTime> readIso8601(const std::string& text);

// "dd.mm.yyyy hh:nn:ss-zzz".
std::string statusTimeText(DateTime value);

// The service's list of payments (a JSON array of objects; Windows-1250 text) as records: per
// object "transactionStatus", "currency", "endToEndId", "dataIntegrityHash", "creditorName",
// "receivedAt" at the top, "amount" inside "transactionAmount", "iban" inside "creditorAccount".
// A value is taken as its text (a number as its digits); other elements are skipped; malformed
// text or a text that is no array gives an empty list. receivedAtTime is 0 when it does not read.
std::vector<PaymentNotification> parseNotificationList(const std::string& text);

// Writes `bytes` to `path` in binary, replacing any earlier content; false when the file cannot
// be opened (by openOwnFile: never through a link, never a FIFO, device or folder) or the bytes
// not written. `ownerOnly` creates the file with mode 0600 and narrows an existing one.
bool writeTextFile(const std::filesystem::path& path, const std::string& bytes,
                   bool ownerOnly = false);
