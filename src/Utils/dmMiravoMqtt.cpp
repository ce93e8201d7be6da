// TDMQ: the MQTT session with the notification broker.
#include "Utils/dmMiravo.h"

#include "common/ClientCredentials.h"
#include "common/Conversions.h"
#include "common/DebugLog.h"
#include "hub/Qrconfig.h"
#include "platform/Clock.h"
#include "shared/CodePage.h"
#include "shared/Define.h"

#include <array>

using HeaderConstants::LOG_INFO;

namespace {

// Keeps one MQTT session with the broker and turns its events into the queued notifications and
// identifier answers that the payment flow waits for. Connecting starts the client and pumps
// messages until a status event marks the session open or the time runs out. A topic requested
// without a session is remembered as pending and subscribed by the status handler once connected.
// Topics and received texts are held in the ANSI code page and converted to UTF-8 at the client.
// Connecting and subscribing both empty the queue, so a notification must be popped before either
// is called.
std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

} // namespace

QString TDMQ::mqttStatusName(int status) {
    // The position is the status code, so the order must not change: 0 gives NotConnected and 26
    // gives Connected. Codes outside 0 to 27, such as -1 or 28, get the same text as code 6.
    static const std::array<const char*, 28> names = {
        "NotConnected",
        "Invalid Protocol Version",
        "Invalid Identifier",
        "Server Unavailable",
        "Invalid Credentials",
        "Client Not Authorized",
        "Unspecified Error",
        "Malformed Packet",
        "Protocol Error",
        "Implementation Specific Error",
        "Server Busy",
        "Banned",
        "Bad Authentication Method",
        "Topic Name Invalid",
        "Packet Too Large",
        "Quota Exceeded",
        "Payload Format Invalid",
        "Retain Not Supported",
        "QoS Not Supported",
        "Use Another Server",
        "Server Moved",
        "Connection Rate Exceeded",
        "ConnectionLost",
        "Authenticating",
        "Connecting",
        "Reconnecting",
        "Connected",
        "Disconnecting",
    };
    if (status < 0 || static_cast<std::size_t>(status) >= names.size()) {
        return QStringLiteral("Unspecified Error");
    }
    return QString::fromLatin1(names[static_cast<std::size_t>(status)]);
}

bool TDMQ::mqttConnect(bool wait, std::uint8_t logLevel) {
    // Happens before the check for an open session, so even a call that changes nothing else
    // discards waiting notifications.
    notificationQueue.clear();
    const std::int64_t deadline = clock_.tickMs() + config_.nopSrv.connTim;
    if (mqttConnected()) {
        return true;
    }
    MqttSettings settings;
    settings.host = config_.nopSrv.host.toStdString();
    settings.port = config_.nopSrv.port;
    settings.clientId = config_.nopSrv.clientId.toStdString();
    settings.keepAliveSeconds = config_.nopSrv.keepTim;
    settings.reconnectSeconds = config_.nopSrv.reconTim;
    // The certificate as it stands now: one loaded later serves the next connection.
    settings.certPem = credentials_.certPem;
    settings.keyPem = credentials_.keyPem;
    settings.caBundle = caBundlePath();
    settings.logFile = mqttLogFile_;
    settings.logLevel = logLevel;
    mqttOpen_ = false;
    mqtt_.start(settings);
    // The sleep alone would not be enough, as messages have to be processed for the status to
    // arrive. When the time runs out the client is left running, so it may still connect later and
    // then serve a pending subscription.
    if (wait) {
        while (clock_.tickMs() < deadline && !mqttConnected()) {
            sleepMs(50);
            processMessages();
        }
    }
    writeLog("* mqttConnect()", LOG_INFO);
    return mqttConnected();
}

void TDMQ::mqttDisconnect() {
    if (!mqttConnected()) {
        return;
    }
    mqtt_.stop();
    mqttOpen_ = false;
    writeLog("* mqttDisconnect()", LOG_INFO);
}

int TDMQ::Subscribe(const QString& topic) {
    // Stored even when no session exists, because the status handler and Unsubscribe() both take
    // the topic from here.
    subscriptionTopic = codepage::qStringToAnsi(topic);
    notificationQueue.clear();
    if (mqttConnected()) {
        subscribePacketId = mqtt_.subscribe(utf8(topic), 1);
        subscriptionPending = false;
        topicSubscribed_ = true;
    } else {
        // Has to be set before connecting: the status event can arrive inside the wait of
        // mqttConnect(), and the handler subscribes only if it finds this flag.
        subscriptionPending = true;
        mqttConnect(true, static_cast<std::uint8_t>(config_.nopSrv.log));
    }
    writeLog("* Subscribe()\r\n" + subscriptionTopic, LOG_INFO);
    return subscribePacketId;
}

bool TDMQ::Unsubscribe() {
    if (!mqttConnected() || subscriptionTopic.empty()) {
        return false;
    }
    // Cleared so that losing the connection afterwards does not put the finished topic back on the
    // pending list.
    topicSubscribed_ = false;
    return mqtt_.unsubscribe(utf8(codepage::ansiToQString(subscriptionTopic))) != 0;
}

bool TDMQ::mqttPublish(const QString& topic, const QString& payload, std::uint8_t qos) {
    // Without a session the message is dropped, not kept for later, so callers subscribe first to
    // get the connection opened. The log entry is written in both cases.
    if (mqttConnected()) {
        mqtt_.publish(utf8(topic), utf8(payload), qos);
    }
    writeLog("* mqttPublish()\r\n" + codepage::qStringToAnsi(topic) + "\r\n" +
                 codepage::qStringToAnsi(payload),
             LOG_INFO);
    return false;
}

// An empty string stands for an empty queue. Only the oldest notification is taken, and the others
// stay until the next connect or subscribe clears them.
std::string TDMQ::popNotification() {
    if (notificationQueue.empty()) {
        return std::string();
    }
    const QString first = notificationQueue.front();
    notificationQueue.pop_front();
    return codepage::qStringToAnsi(first);
}

void TDMQ::mqttClientRawPacketReceived(const std::string& payloadUtf8) {
    const std::string text = utf8ToAnsi(payloadUtf8);
    // The test for an empty qrId is needed because searching for an empty string matches any text.
    // The search runs on the converted text, as qrId is kept in the ANSI code page. Notifications
    // for other identifiers are ignored.
    if (!qrId.empty() && text.find(qrId) != std::string::npos &&
        text.find("amount") != std::string::npos) {
        notificationQueue.push_back(codepage::ansiToQString(text));
        writeLog("* nopPacketReceived() - transactionStatus:\r\n" + text, LOG_INFO);
    }
    // Tested independently of the block above, so one packet can serve as both. The quotes are
    // part of the search, so a key such as "transactionId" does not match.
    if (text.find("\"id\"") != std::string::npos) {
        qrIdAnswer = text;
        writeLog("* nopPacketReceived() - QrID:\r\n" + text, LOG_INFO);
    }
}

void TDMQ::mqttClientConnectedStatusChanged(bool connected, int status) {
    const QString statusText =
        (connected ? QStringLiteral("Connect: ") : QStringLiteral("Disconnect: ")) +
        mqttStatusName(status);
    mqttOpen_ = connected && status == MQTT_CONNECTED;
    if (status == MQTT_CONNECTION_LOST && topicSubscribed_ && config_.nopSrv.reconTim > 0) {
        // The clean session of the reconnect forgets the payment topic: take it up again when
        // the connection is back, or a paid payment would end as unconfirmed.
        subscriptionPending = true;
    }
    // Serves the first connection, where Subscribe() left the topic pending, as well as a
    // reconnect. Clearing the flag afterwards keeps a repeated Connected status from subscribing
    // twice.
    if (status == MQTT_CONNECTED && subscriptionPending) {
        subscribePacketId = mqtt_.subscribe(utf8(codepage::ansiToQString(subscriptionTopic)), 1);
        subscriptionPending = false;
        topicSubscribed_ = true;
    }
    writeLog("* mqttClientConnectedStatusChanged() - " + codepage::qStringToAnsi(statusText),
             LOG_INFO);
}

void TDMQ::drainMqttEvents() {
    // Events are handled in the order they were taken and on the caller's thread, so the handlers
    // change the queue and flags there.
    for (const MqttEvent& event : mqtt_.takeEvents()) {
        if (event.kind == MqttEvent::Status) {
            mqttClientConnectedStatusChanged(event.connected, event.status);
        } else {
            mqttClientRawPacketReceived(event.payload);
        }
    }
}
