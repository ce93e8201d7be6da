// TDMQ: the REST calls of the QR service and the reading of its answers and notifications.
#include "Utils/dmMiravo.h"

#include "Utils/HttpsClient.h"
#include "common/ClientCredentials.h"
#include "common/Conversions.h"
#include "common/DebugLog.h"
#include "hub/Qrconfig.h"
#include "platform/Clock.h"
#include "shared/CodePage.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"

#include <QUrl>

#include <climits>
#include <cmath>

using HeaderConstants::LOG_ERROR;
using HeaderConstants::LOG_INFO;

namespace {

// An id from outside as one URL path segment: it can neither leave its segment nor add a query.
std::string pathSegment(const std::string& ansi) {
    // The result is plain ASCII, since other characters are encoded from their UTF-8 bytes: a/b?c
    // becomes a%2Fb%3Fc.
    return QUrl::toPercentEncoding(codepage::ansiToQString(ansi)).toStdString();
}

HttpsRequest restRequest(const AuthSrvSettings& service, const QString& url, bool jsonContentType) {
    HttpsRequest request;
    request.url = url.toStdString();
    request.jsonContentType = jsonContentType;
    request.connectTimeout = service.connTim;
    request.readTimeout = service.readTim;
    return request;
}

} // namespace

bool TDMQ::getApiStatus(QString& statusText) {
    statusText.clear();
    const HttpsRequest request = restRequest(config_.authSrv, apiUrlStatus(config_), false);
    const HttpsResponse response = httpsRequest(request, tlsIdentity());
    // Gives the two failure exits one form. The reason arrives as UTF-8, so it is converted one
    // way for the Qt text and another way for the ANSI log.
    const auto failed = [&](const std::string& why) {
        statusText = QStringLiteral("API Server: \r\n") + QString::fromStdString(request.url) +
                     QStringLiteral("\r\n") + QString::fromUtf8(why.c_str());
        writeLog("* API getApiStatus()\r\n" + request.url + "\r\n" + utf8ToAnsi(why), LOG_ERROR);
        return false;
    };
    if (!response.ok) {
        return failed(response.error);
    }
    const std::string answer = utf8ToAnsi(response.body);
    writeLog("* API getApiStatus()\r\n" + answer, LOG_INFO);
    // The raw answer is only a provisional text. It is replaced by the formatted one below, or by
    // the error text if the answer cannot be read.
    statusText = codepage::ansiToQString(answer);
    // The service replied, so it counts as available even without details; the caller then gets
    // true with an empty text.
    if (answer.empty()) {
        return true;
    }
    std::string instance;
    std::string build;
    std::string version;
    try {
        jsonLookup(answer, "instance", &instance);
        jsonLookup(answer, "build", &build);
        jsonLookup(answer, "version", &version);
    } catch (const Exception& e) {
        return failed(e.message().toStdString());
    }
    statusText = QStringLiteral("API server: ") + codepage::ansiToQString(instance) +
                 QStringLiteral("\r\n\nDostupný: ANO\r\nVerzia: ") +
                 codepage::ansiToQString(version) + QStringLiteral("\r\nBuild:  ") +
                 codepage::ansiToQString(build) + QStringLiteral("\r\n");
    return true;
}

// The REST counterpart of requestQrIdMqtt(). A failed call, an empty body, a malformed answer and
// a refused identifier all end in an empty string, and the log tells them apart except for the
// empty body, which is not logged.
std::string TDMQ::getQrID() {
    HttpsRequest request = restRequest(config_.authSrv, apiUrlGenerateTransactionId(config_), true);
    request.post = true;
    request.body = HeaderConstants::emptyBody.toStdString();
    const HttpsResponse response = httpsRequest(request, tlsIdentity());
    if (!response.ok) {
        writeLog("* API getQrID()\r\n" + request.url + "\r\n" + utf8ToAnsi(response.error),
                 LOG_ERROR);
        return std::string();
    }
    const std::string answer = utf8ToAnsi(response.body);
    if (answer.empty()) {
        return std::string();
    }
    writeLog("* API getQrID()\r\n" + answer, LOG_INFO);
    std::string id;
    std::string created;
    try {
        jsonLookup(answer, HeaderConstants::jsonKeyTransactionId, &id);
        jsonLookup(answer, HeaderConstants::jsonKeyCreatedAt, &created);
    } catch (const Exception& e) {
        writeLog("* API getQrID() - " + codepage::qStringToAnsi(e.message()), LOG_ERROR);
        return std::string();
    }
    // Reached only when both lookups passed, so a malformed answer leaves the earlier date and
    // time in place. An identifier refused just below has already updated them.
    takeIdentifierTime(created);
    if (!id.empty() && !isValidQrId(id)) {
        writeLog("* API getQrID() - identifier refused: [" + id + "]", LOG_ERROR);
        return std::string();
    }
    return id;
}

std::string TDMQ::getAllTransactions(std::string cashRegisterId) {
    // An empty argument selects the register named in the client certificate's data, which is how
    // parseMqttAllData() calls it.
    if (cashRegisterId.empty()) {
        cashRegisterId = credentials_.cashRegisterId;
    }
    const HttpsRequest request = restRequest(
        config_.authSrv,
        apiUrlAllTransactions(config_) + QString::fromStdString(pathSegment(cashRegisterId)), true);
    const HttpsResponse response = httpsRequest(request, tlsIdentity());
    if (!response.ok) {
        writeLog("* API getAllTransactions()\r\n" + request.url + "\r\n" +
                     utf8ToAnsi(response.error),
                 LOG_ERROR);
        return std::string();
    }
    return utf8ToAnsi(response.body);
}

// A failed request and an empty body both come back as an empty string, and getTransactionStatus()
// treats the two alike.
std::string TDMQ::getTransHistory(const std::string& id) {
    const HttpsRequest request = restRequest(
        config_.authSrv,
        apiUrlTransactionHistory(config_) + QString::fromStdString(pathSegment(id)), true);
    const HttpsResponse response = httpsRequest(request, tlsIdentity());
    if (!response.ok) {
        writeLog("* API getTransHistory()\r\n" + request.url + "\r\n" + utf8ToAnsi(response.error),
                 LOG_ERROR);
        return std::string();
    }
    const std::string answer = utf8ToAnsi(response.body);
    writeLog("* API getTransHistory()\r\nREQ: " + request.url, LOG_INFO);
    writeLog("* API getTransHistory()\r\nRESP: " + answer, LOG_INFO);
    return answer;
}

// Reads the notification and judges it in one pass. The fields are returned, but the verdict goes
// into the payment state, which is only ever changed from OK to an error here. An error set during
// the wait therefore survives, and the caller must have set OK beforehand for the checks to run.
PaymentNotification TDMQ::parseMqttAnswer(const std::string& payload, const std::string& id,
                                          double expectedAmount) {
    writeLog("* parseMqttAnswer()\r\n[" + payload + "]", LOG_INFO);
    PaymentNotification n;
    // Gives the caller a printable amount even when reading stops before the amount is reached.
    n.amount = "0.00";
    try {
        jsonLookup(payload, "transactionStatus", &n.transactionStatus);
        jsonLookup(payload, "currency", &n.currency);
        jsonLookup(payload, "amount", &n.amount);
        jsonLookup(payload, "endToEndId", &n.endToEndId);
        jsonLookup(payload, "dataIntegrityHash", &n.dataIntegrityHash);
        jsonLookup(payload, "iban", &n.iban);
        jsonLookup(payload, "creditorName", &n.creditorName);
        jsonLookup(payload, "receivedAt", &n.receivedAt);
    } catch (const Exception& e) {
        // A notification that does not read confirms nothing.
        writeLog("* parseMqttAnswer() - " + codepage::qStringToAnsi(e.message()), LOG_ERROR);
        // An empty payload after a timeout may fail here too; the state then already says that no
        // notification or no broker was found, and that more exact reason is kept.
        if (paymentState.load() == QR_STATE_OK) {
            setState(QR_ERR_BAD_DATA);
        }
        return n;
    }
    n.receivedAtTime = readIso8601(n.receivedAt).value_or(clock_.now());
    // Fills in the returned data only. The hash below uses the account stored when the payment was
    // started.
    if (n.iban.empty()) {
        n.iban = config_.bank.iban;
    }
    // The hash is compared first, so a wrong one gives QR_ERR_CHECKSUM whatever the status says.
    // With a matching hash, ACCC and EUR keep the state OK, while another status or currency gives
    // QR_ERR_BAD_DATA. The notification's own amount is not compared: the expected amount enters
    // through the hash, so a hash made for 12.50 does not match when 12.00 was expected.
    if (expectedAmount > 0 && paymentState.load() == QR_STATE_OK) {
        const QString expected = dataIntegrityHash(codepage::ansiToQString(iban), expectedAmount,
                                                   codepage::ansiToQString(id));
        if (codepage::ansiToQString(n.dataIntegrityHash) != expected) {
            setState(QR_ERR_CHECKSUM);
        } else if (n.transactionStatus != "ACCC" || n.currency != "EUR") {
            setState(QR_ERR_BAD_DATA);
        }
    }
    return n;
}

// Replaces the stored list as a whole, so indexes from an earlier call no longer apply. The
// returned count is the upper bound for notificationAt(), whose indexes start at zero.
int TDMQ::parseMqttAllData() {
    const std::string text = getAllTransactions(std::string());
    writeLog("* parseMqttAllData()\r\n[" + text + "]", LOG_INFO);
    notifications = parseNotificationList(text);
    return static_cast<int>(notifications.size());
}

PaymentNotification TDMQ::notificationAt(int index) const {
    // The cast turns a negative index into a very large number, -1 into 4294967295, so one
    // comparison covers both ends. An index out of range yields an empty notification.
    if (static_cast<unsigned>(index) < notifications.size()) {
        return notifications[static_cast<unsigned>(index)];
    }
    return PaymentNotification{};
}

// True means that the service reports a publication time no later than a day from now. False
// covers both a payment not yet published and a query that failed.
bool TDMQ::getTransactionStatus(std::string id) {
    if (id.empty()) {
        id = qrId;
    }
    if (id.empty()) {
        // Only this exit resets the stored status. The later failures return with the result of
        // the previous query still in place, so the member must not be read as fresh after false.
        transactionStatus = QrTransactionStatus{};
        return false;
    }
    if (!isValidQrId(id)) {
        writeLog("* getTransactionStatus() - identifier refused: [" + id + "]", LOG_ERROR);
        return false;
    }
    const std::string text = getTransHistory(id);
    if (text.empty()) {
        return false;
    }
    // Filled as a local copy and stored at the end, so an answer that breaks off halfway leaves no
    // mixture of old and new fields.
    QrTransactionStatus s;
    try {
        jsonLookup(text, "transactionId", &s.transactionId);
        jsonLookup(text, "createdAt", &s.createdAt);
        jsonLookup(text, "indexedAt", &s.indexedAt);
        jsonLookup(text, "matchedAt", &s.matchedAt);
        jsonLookup(text, "organizationId", &s.organizationId);
        jsonLookup(text, "organizationName", &s.organizationName);
        jsonLookup(text, "requestId", &s.requestId);
        jsonLookup(text, "publishedAt", &s.publishedAt);
        jsonLookup(text, "receivedAt", &s.receivedAt);
    } catch (const Exception& e) {
        writeLog("* getTransactionStatus() - " + codepage::qStringToAnsi(e.message()), LOG_ERROR);
        return false;
    }
    if (const auto created = readIso8601(s.createdAt)) {
        s.createdTime = *created;
        s.createdText = statusTimeText(*created);
    }
    const DateTime now = clock_.now();
    // Two days ahead stands for not published. Without a publication time the final test compares
    // now + 2 with now + 1 and gives false; a payment published ten minutes ago gives true.
    DateTime moment(now.value() + 2.0);
    // The times are in days, so their difference is multiplied by 86400. The small addition before
    // rounding down makes up for floating-point loss: five seconds computed as 4.9999995 still
    // count as 5.
    if (const auto published = readIso8601(s.publishedAt)) {
        s.publishedTime = *published;
        s.publishedText = statusTimeText(*published);
        // Without a creation time the distance runs back to 1899: it is capped, not wrapped.
        const double seconds =
            std::floor(std::fabs(published->value() - s.createdTime.value()) * 86400.0 + 1e-6);
        // Compared as a double before the cast, because converting a value that does not fit the
        // integer type is undefined.
        s.secondsBetween = seconds >= static_cast<double>(INT32_MAX)
                               ? INT32_MAX
                               : static_cast<std::int32_t>(seconds);
        moment = *published;
    }
    transactionStatus = s;
    return moment.value() < now.value() + 1.0;
}
