// TDMQ: the QR payment flow, the payment identifier, the broker's availability and the
// verification of an earlier payment.
#include "Utils/dmMiravo.h"

#include "common/ClientCredentials.h"
#include "common/DebugLog.h"
#include "hub/Qrconfig.h"
#include "platform/Clock.h"
#include "shared/CodePage.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"

#include <cstdio>

using HeaderConstants::LOG_ERROR;
using HeaderConstants::LOG_INFO;

// Takes a QR payment from an identifier and a payme link to a checked answer from the broker. An
// identifier comes from the caller, over MQTT or over REST, and becomes both part of the link and
// the last level of the topic that is listened to. The wait pumps messages until a notification is
// queued, the deadline passes or the waiting flag drops. The steps share the payment state, which
// is set to OK first and then replaced by an error, so a later check acts only while it is still
// OK.
bool TDMQ::prepareQr(QrPaymentRequest request, bool bankSymbols) {
    setState(QR_STATE_OK);
    qrId.clear();
    qrContent.clear();
    if (request.amount < 0.001) {
        setState(QR_ERR_NEGATIVE_AMOUNT);
        return false;
    }
    qrId = acquireQrId();
    if (qrId.empty()) {
        setState(QR_ERR_NO_QR_ID);
        return false;
    }
    qrContent = buildPaymeLink(qrId, request.amount, request, bankSymbols);
    return true;
}

// In the asynchronous case true means only that the code is on display. In the synchronous case it
// means that the notification was received and passed the checks of parseMqttAnswer().
bool TDMQ::payByQr(std::string id, QrPaymentRequest request, bool toPole, bool asynchronous) {
    setState(QR_STATE_OK);
    documentId = request.message;
    qrContent.clear();
    // Kept in the member because parseMqttAnswer() computes the expected integrity hash from it,
    // not from the account named in the notification.
    iban = request.iban;
    amount = request.amount;
    // Zero passes here, while prepareQr() refuses everything below 0.001. With an amount of zero
    // parseMqttAnswer() skips its hash, status and currency checks.
    if (request.amount < 0) {
        setState(QR_ERR_NEGATIVE_AMOUNT);
        return false;
    }
    if (!id.empty() && !isValidQrId(id)) {
        // An identifier that could not name the payment's topic is no identifier.
        writeLog("* payByQr() - identifier refused: [" + id + "]", LOG_ERROR);
        id.clear();
        qrId.clear();
        setState(QR_ERR_NO_QR_ID);
        return false;
    }
    qrId = id.empty() ? acquireQrId() : id;
    if (qrId.empty()) {
        setState(QR_ERR_NO_QR_ID);
        return false;
    }
    qrContent = buildPaymeLink(qrId, request.amount, request, false);
    qrDisplay(qrContent, request.amount, config_.pd500.celkom, "", config_.nopSrv.bankTim, toPole,
              asynchronous);
    if (asynchronous) {
        return true;
    }
    const std::string answer = waitForPayment(config_.nopSrv.bankTim);
    // The parsed notification is not needed here, because the verdict is left in the payment
    // state. If the wait ended without an answer, the error it set is kept, since the parser
    // replaces only an OK state.
    parseMqttAnswer(answer, qrId, request.amount);
    paymentAnswered = true; // stops the pole display's payment message
    sleepMs(500);
    if (paymentState.load() < 1) {
        showOnDspThread(" Platba ZAMIETNUTA\r\n", "", 5000, toPole);
        showOnDisplayForm("Platba  ZAMIETNUTA", "", 7000);
        return false;
    }
    showOnDspThread(" Platba  POTVRDENA\r\n", "", 5000, toPole);
    showOnDisplayForm("Platba  POTVRDENA", "", 7000);
    return true;
}

std::string TDMQ::waitForPayment(int timeoutMs) {
    waiting = true;
    return waitMqttAnswer(timeoutMs);
}

std::string TDMQ::waitMqttAnswer(int timeoutMs) {
    const QrWait wait(*this);
    // Raised here too because notifyPayment() arrives without passing through waitForPayment().
    // Clearing the flag from elsewhere ends the loop after the current 100 ms sleep.
    waiting = true;
    // Taken before Subscribe(), so the time spent connecting to the broker counts against the
    // timeout.
    const std::int64_t deadline = clock_.tickMs() + timeoutMs;
    const QString topic = notifyTopicPrefix() + codepage::ansiToQString(qrId);
    Subscribe(topic);
    for (;;) {
        if (clock_.tickMs() >= deadline) {
            break;
        }
        // A notification already received is taken before anything re-subscribes (which would
        // empty the queue).
        if (!notificationQueue.empty()) {
            // Also overwrites an error left from earlier, because parseMqttAnswer() examines the
            // notification only while the state is OK.
            setState(QR_STATE_OK);
            Unsubscribe();
            break;
        }
        if (!mqttConnected()) {
            Subscribe(topic);
        }
        sleepMs(100);
        if (!waiting) {
            break;
        }
        processMessages();
    }
    // Read after the loop whatever ended it, so a notification queued by the last message pump
    // still counts even though the deadline has passed.
    const std::string result = popNotification();
    if (result.empty()) {
        if (mqttConnected()) {
            setState(QR_ERR_NO_NOTIFICATION);
        } else {
            setState(QR_ERR_NO_BROKER, qrStateText(QR_ERR_NO_BROKER) + "0");
        }
    }
    closeDisplayForm();
    // With this setting the session lasts for one wait only, and the next Subscribe() opens a new
    // one.
    if (config_.nopSrv.close) {
        mqttDisconnect();
    }
    return result;
}

// Loads the certificate on first need, as the topic is built from its two identifiers. The result
// ends with a slash so that the payment identifier can follow directly, as in
// vatId/cashRegisterId/qrId. Without a certificate it throws, whereas requestQrIdMqtt() returns an
// empty identifier.
QString TDMQ::notifyTopicPrefix() {
    if (!credentials_.loaded) {
        loadCertificate(config_.authSrv.psw);
        if (!credentials_.loaded) {
            throw Exception(QStringLiteral("Certifikát nenačítaný."));
        }
    }
    return codepage::ansiToQString(credentials_.vatId) + QLatin1Char('/') +
           codepage::ansiToQString(credentials_.cashRegisterId) + QLatin1Char('/');
}

// Both routes return an empty string when no usable identifier was obtained, which the callers
// turn into QR_ERR_NO_QR_ID.
std::string TDMQ::acquireQrId() {
    return config_.nopSrv.getId ? requestQrIdMqtt() : getQrID();
}

// A missing or unreadable creation time is replaced by the local clock, so both texts are always
// filled. The fifth of March 2024 becomes 05.03.2024.
void TDMQ::takeIdentifierTime(const std::string& createdAt) {
    const DateTime created = readIso8601(createdAt).value_or(clock_.now());
    const DateTimeParts p = created.parts();
    char date[32];
    char time[32];
    std::snprintf(date, sizeof date, "%02d.%02d.%04d", p.day, p.month, p.year);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", p.hour, p.minute, p.second);
    qrIdDate = date;
    qrIdTime = time;
}

std::string TDMQ::requestQrIdMqtt() {
    if (!credentials_.loaded) {
        loadCertificate(config_.authSrv.psw);
        if (!credentials_.loaded) {
            return std::string();
        }
    }
    const QrWait wait(*this);
    const QString topicBase = codepage::ansiToQString(credentials_.vatId) + QLatin1Char('/') +
                              codepage::ansiToQString(credentials_.cashRegisterId);
    const auto waitForAnswer = [this] {
        if (config_.nopSrv.connTim <= 0) {
            return;
        }
        // The extra 100 matches the loop's end condition. With connTim 300 the counter runs 400,
        // 300, 200, 100 and stops after three sleeps, which is 300 ms; a value of 250 is rounded
        // up to three sleeps as well.
        int remaining = config_.nopSrv.connTim + 100;
        do {
            if (!qrIdAnswer.empty()) {
                break;
            }
            sleepMs(100);
            processMessages();
            remaining -= 100;
        } while (remaining > 100);
    };
    // Must come before the request is published: it opens the session when there is none, and the
    // answer is expected on this topic.
    Subscribe(topicBase);
    mqttPublish(QStringLiteral("TRANSACTIONS/") + topicBase,
                QStringLiteral("{\"request\": \"transaction_id\"}"), 1);
    qrIdAnswer.clear();
    waitForAnswer();
    Subscribe(topicBase);
    sleepMs(200);
    qrIdAnswer.clear(); // an answer of the first wait is dropped here
    waitForAnswer();

    std::string id;
    if (!qrIdAnswer.empty()) {
        std::string created;
        // Keeps a malformed answer from replacing the stored identifier date and time with the
        // current time.
        bool readable = true;
        try {
            jsonLookup(qrIdAnswer, "id", &id);
            jsonLookup(qrIdAnswer, HeaderConstants::jsonKeyCreatedAt, &created);
        } catch (const Exception& e) {
            // A malformed answer holds no identifier.
            writeLog("* requestQrIdMqtt() - malformed answer: " +
                         codepage::qStringToAnsi(e.message()),
                     LOG_ERROR);
            id.clear();
            readable = false;
        }
        if (readable) {
            takeIdentifierTime(created);
        }
        if (!id.empty() && !isValidQrId(id)) {
            writeLog("* requestQrIdMqtt() - identifier refused: [" + id + "]", LOG_ERROR);
            id.clear();
        }
    }
    Unsubscribe();
    return id;
}

bool TDMQ::getNotifyServerStatus(std::string& statusText) {
    // An open session is reused, but the call empties the notification queue in either case, so it
    // does not belong inside a payment wait.
    const bool connected = mqttConnect(true, static_cast<std::uint8_t>(config_.nopSrv.log));
    if (connected && config_.nopSrv.close) {
        mqttDisconnect();
    }
    statusText = "NOP server: " + codepage::qStringToAnsi(config_.nopSrv.host) + "\r\n\n" +
                 codepage::utf8To1250("Dostupný: ") + (connected ? "ANO" : "NIE") + "\r\n\r\n";
    return connected;
}

// Returns nothing: the outcome is read from the payment state. A value of zero or less leaves the
// notification's contents unchecked.
void TDMQ::notifyPayment(const std::string& id, double value) {
    setState(QR_STATE_OK);
    if (!id.empty() && !isValidQrId(id)) {
        writeLog("* notifyPayment() - identifier refused: [" + id + "]", LOG_ERROR);
        setState(QR_ERR_NO_QR_ID);
        return;
    }
    // The subscription connects first when the session is down, with the pump running.
    const QrWait wait(*this);
    Subscribe(notifyTopicPrefix() + codepage::ansiToQString(id));
    const std::string payload = waitMqttAnswer(config_.nopSrv.connTim);
    parseMqttAnswer(payload, id, value);
}
