// The MQTT session, the payment flow, the identifier over MQTT and the verification of an earlier
// payment, against a real mosquitto broker and the service's own MQTT client.
#include "QrNotificationSupport.h"
#include "QrServiceFixture.h"

#include "fakes/ServiceMqttClient.h"
#include "platform/EventPump.h"
#include "shared/Exceptioncorvane.h"

#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

const std::string iban = "SK8975000000000012345671";

class TdmqMqtt : public QrServiceFixture {
protected:
    // Both peers are started before a test calls makeModule, which copies their addresses into the
    // settings.
    TdmqMqtt() {
        broker();
        rest();
    }
    // The default 25.0 matches the "25.00" that notification() puts in its payload and the tests
    // put in the hash.
    QrPaymentRequest request(double amount = 25.0) {
        QrPaymentRequest r;
        r.iban = iban;
        r.creditorName = "Obchod";
        r.message = "Doklad 1";
        r.amount = amount;
        return r;
    }
    std::string topic(const std::string& id) const { return std::string(topicBase) + "/" + id; }
    // Runs the event pump until `done` or 10 s.
    template <typename Done> bool pumpUntil(Done done) {
        // A steady clock is not moved by changes of the system time. The condition is asked once
        // more after the loop, so one that came true in the last round still counts.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            eventPump().processPendingEvents();
        }
        return done();
    }
    // True when a file under the program folder holds a private key in the clear.
    bool keyOnDisk() const {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
            // The words are part of the header line of a PEM key, so the binary client.p12 does
            // not match.
            if (entry.is_regular_file() &&
                readFileBytes(entry.path()).find("PRIVATE KEY") != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};

// Follows one payment through both peers: the identifier comes from the REST fake because the
// first argument of payByQr is empty, and the notification then arrives over the broker. The hash
// is taken over IBAN, amount, currency and identifier, joined with "|".
TEST_F(TdmqMqtt, APaidPaymentFromEndToEnd) {
    rest().answer("/api/v1/generateNewTransactionId",
                  R"({"transaction_id":"QR-7f3a9c","created_at":"2025-03-05T14:25:30Z"})");
    TDMQ& q = makeModule();
    ServiceMqttClient service(broker().port());
    ASSERT_TRUE(service.connected());
    // The fake fixes the identifier, so the topic is known before the payment starts. payByQr
    // blocks this thread, which is why the sending runs on the publisher's own.
    Publisher publisher(service, topic("QR-7f3a9c"),
                        notification("QR-7f3a9c", serviceHash(iban + "|25.00|EUR|QR-7f3a9c")));

    EXPECT_TRUE(q.payByQr("", request(), true, false));
    EXPECT_EQ(q.paymentState.load(), QR_STATE_OK);
    EXPECT_EQ(q.errorText, "");
    EXPECT_EQ(q.qrId, "QR-7f3a9c");
    EXPECT_TRUE(q.paymentAnswered.load());
    ASSERT_EQ(displays.calls.size(), 4u);
    // The 8000 equals BANK_TIM in the fixture's settings, the time the payment waits for its
    // notification.
    EXPECT_EQ(displays.calls[0], "qrDisplay " + q.qrContent + " 25.000000 Celkom EUR||8000 pole");
    // The request has no VS, so the identifier stands after %2FVS, and the empty SS and KS keep
    // their labels.
    EXPECT_NE(q.qrContent.find("&PI=%2FVSQR-7f3a9c%2FSS%2FKS&MSG=Doklad+1&CN=Obchod"),
              std::string::npos);
    EXPECT_EQ(displays.calls[1], "close");
    EXPECT_EQ(displays.calls[2], "pole  Platba  POTVRDENA\r\n||5000 on");
    EXPECT_EQ(displays.calls[3], "form Platba  POTVRDENA||7000");

    const std::string text = log();
    for (const char* record :
         {"* mqttClientConnectedStatusChanged() - Connect: Connected",
          "* Subscribe()\r\nVAT-SK2020123456/POKL-88812345678/QR-7f3a9c", "* mqttConnect()",
          "* nopPacketReceived() - transactionStatus:\r\n{\"transactionStatus\":\"ACCC\"",
          "* parseMqttAnswer()\r\n[{\"transactionStatus\""}) {
        EXPECT_NE(text.find(record), std::string::npos) << record;
    }
    EXPECT_FALSE(readFileBytes(dir / "nop_Logger.txt").empty()) << "the library log at level 5";
    EXPECT_FALSE(keyOnDisk());
}

// Each notification arrives on the right topic and names the right payment, but has one thing
// wrong. A hash that does not fit ends in QR_ERR_CHECKSUM; a refused status, a foreign currency or
// broken JSON ends in QR_ERR_BAD_DATA. In the hash for QR-c2 the amount is 25.01 while the payload
// says 25.00, and QR-c3 shows that the hex letters are compared with their case. The QR-c6 hash
// was made with EUR, and its CZK payload is still reported as bad data, not as a wrong checksum.
TEST_F(TdmqMqtt, NotificationsThatFailTheirChecksAreRefused) {
    TDMQ& q = makeModule();
    ServiceMqttClient service(broker().port());
    struct Case {
        const char* what;
        std::string id;
        std::string payload;
        std::string requestIban;
        int state;
    } cases[] = {
        {"hash of another payment", "QR-c1",
         notification("QR-c1", serviceHash(iban + "|25.00|EUR|QR-other")), iban, QR_ERR_CHECKSUM},
        {"another amount", "QR-c2", notification("QR-c2", serviceHash(iban + "|25.01|EUR|QR-c2")),
         iban, QR_ERR_CHECKSUM},
        {"upper-case hash", "QR-c3",
         notification("QR-c3", QString::fromStdString(serviceHash(iban + "|25.00|EUR|QR-c3"))
                                   .toUpper()
                                   .toStdString()),
         iban, QR_ERR_CHECKSUM},
        {"no IBAN in the request", "QR-c4",
         notification("QR-c4", serviceHash(iban + "|25.00|EUR|QR-c4")), "", QR_ERR_CHECKSUM},
        {"rejected", "QR-c5", notification("QR-c5", serviceHash(iban + "|25.00|EUR|QR-c5"), "RJCT"),
         iban, QR_ERR_BAD_DATA},
        {"another currency", "QR-c6",
         notification("QR-c6", serviceHash(iban + "|25.00|EUR|QR-c6"), "ACCC", "CZK"), iban,
         QR_ERR_BAD_DATA},
        {"malformed", "QR-c7", R"({"endToEndId":"QR-c7","amount":"25.00","transactionStatus":)",
         iban, QR_ERR_BAD_DATA},
    };
    // One module runs through the cases, so each has its own identifier and topic: a late message
    // of one case cannot answer the next.
    for (const Case& c : cases) {
        displays.calls.clear();
        // Lives to the end of the round, so it is sending during the whole wait.
        Publisher publisher(service, topic(c.id), c.payload);
        QrPaymentRequest r = request();
        r.iban = c.requestIban;
        EXPECT_FALSE(q.payByQr(c.id, r, false, false)) << c.what;
        EXPECT_EQ(q.paymentState.load(), c.state) << c.what;
        EXPECT_EQ(q.errorText, qrStateText(c.state)) << c.what;
        // An assertion that ends the test, because back() on an empty vector is undefined.
        ASSERT_FALSE(displays.calls.empty());
        EXPECT_EQ(displays.calls.back(), "form Platba  ZAMIETNUTA||7000") << c.what;
    }
}

TEST_F(TdmqMqtt, NoNotificationUntilTheDeadline) {
    // Nobody publishes here, so the wait runs its full length; 1500 ms instead of the fixture's
    // 8000 keeps the test short. It has to be set before makeModule writes the file.
    settings["NOPSRV"]["BANK_TIM"] = "1500";
    TDMQ& q = makeModule();
    EXPECT_FALSE(q.payByQr("QR-none", request(), true, false));
    EXPECT_EQ(q.paymentState.load(), QR_ERR_NO_NOTIFICATION);
    EXPECT_EQ(q.errorText, "Notifikacny server neodpoveda,\r\n alebo nie su dostupne data.");
    EXPECT_EQ(displays.calls[displays.calls.size() - 2], "pole  Platba ZAMIETNUTA\r\n||5000 on");
    EXPECT_EQ(displays.calls.back(), "form Platba  ZAMIETNUTA||7000");
}

TEST_F(TdmqMqtt, CancelEndsTheWait) {
    // A minute is far longer than the test should take, so a prompt end can only come from the
    // cancel.
    settings["NOPSRV"]["BANK_TIM"] = "60000";
    TDMQ& q = makeModule();
    // The dialog's Cancel runs inside the wait's event processing.
    const int cancel = addPendingEventSource([&q] {
        // Waits for the connection first, so that the flag ends the wait for the notification and
        // not the connecting before it.
        if (q.mqttConnected()) {
            q.waiting = false;
        }
    });
    EXPECT_FALSE(q.payByQr("QR-cancel", request(), false, false));
    // The source holds a reference to the module and must be gone before the module is.
    removePendingEventSource(cancel);
    // A cancel leaves the same state as a deadline that passed; the state alone does not tell them
    // apart.
    EXPECT_EQ(q.paymentState.load(), QR_ERR_NO_NOTIFICATION);
}

TEST_F(TdmqMqtt, BrokerDown) {
    // The broker object stays and still gives its port, so the module is set up for an address
    // where nothing answers.
    broker().stop();
    settings["NOPSRV"]["CONN_TIM"] = "800";
    settings["NOPSRV"]["BANK_TIM"] = "1200";
    TDMQ& q = makeModule();
    EXPECT_FALSE(q.payByQr("QR-down", request(), false, false));
    // A broker that cannot be reached has its own state, apart from QR_ERR_NO_NOTIFICATION for one
    // that stays silent.
    EXPECT_EQ(q.paymentState.load(), QR_ERR_NO_BROKER);
    EXPECT_EQ(q.errorText, "Nepodarilo sa spojit s notifikacnym serverom\r\n- waitMqttAnswer() 0");
    EXPECT_NE(log().find("* mqttClientConnectedStatusChanged() - Disconnect: ConnectionLost"),
              std::string::npos)
        << log();

    std::string text;
    EXPECT_FALSE(q.getNotifyServerStatus(text));
    // The byte FD is the Windows-1250 letter at the end of "Dostupný"; this text is in bytes,
    // unlike the QString of getApiStatus.
    EXPECT_EQ(text, "NOP server: localhost\r\n\nDostupn\xFD: NIE\r\n\r\n");
}

TEST_F(TdmqMqtt, BrokerAvailability) {
    // With CLOSE at 1 the check has to end its own connection, which the log record of
    // mqttDisconnect confirms.
    settings["NOPSRV"]["CLOSE"] = "1";
    settings["NOPSRV"]["LOG"] = "0";
    TDMQ& q = makeModule();
    std::string text;
    EXPECT_TRUE(q.getNotifyServerStatus(text));
    EXPECT_EQ(text, "NOP server: localhost\r\n\nDostupn\xFD: ANO\r\n\r\n");
    EXPECT_FALSE(q.mqttConnected()) << "[NOPSRV] CLOSE closes the connection of the check";
    EXPECT_NE(log().find("* mqttDisconnect()"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "nop_Logger.txt")) << "library log level 0";
}

TEST_F(TdmqMqtt, TheBrokerByItsAddressAndTlsRefusals) {
    settings["NOPSRV"]["HOST"] = "127.0.0.1";
    settings["NOPSRV"]["CONN_TIM"] = "3000";
    std::string text;
    // The module is built anew for each check, so it works with the HOST and the bundle that are
    // in place at that moment.
    EXPECT_TRUE(makeModule().getNotifyServerStatus(text)) << "checked against the IP address";

    settings["NOPSRV"]["HOST"] = "localhost";
    // The broker keeps its certificate; just the CA that the module trusts is exchanged, so the
    // refusal comes from the module's side.
    writeFileBytes(dir / "CERT" / "dastrel-ca-bundle.pem", readFileBytes(certs.otherCaPem));
    EXPECT_FALSE(makeModule().getNotifyServerStatus(text)) << "a broker of another CA";

    writeFileBytes(dir / "CERT" / "dastrel-ca-bundle.pem", readFileBytes(certs.caPem));
    TDMQ& q = makeModule();
    // Building the module loads the certificate, so the credentials can be emptied only
    // afterwards.
    q.credentials().reset();
    EXPECT_FALSE(q.getNotifyServerStatus(text)) << "no client certificate";
}

TEST_F(TdmqMqtt, SubscribingWhileDisconnectedSendsTheSubscriptionOnConnect) {
    TDMQ& q = makeModule();
    // There is no mqttConnect before this: Subscribe opens the connection itself, and when it
    // returns the subscription is no longer pending.
    EXPECT_NE(q.Subscribe(QString(topicBase) + "/QR-s"), 0);
    EXPECT_TRUE(q.mqttConnected());
    EXPECT_FALSE(q.subscriptionPending);
    // A leftover message stands for an earlier payment. mqttConnect empties the queue even when
    // the connection is already open, so the next wait cannot take an old notification for its
    // own.
    q.notificationQueue.push_back("x");
    EXPECT_TRUE(q.mqttConnect(true, 0)) << "already open";
    EXPECT_TRUE(q.notificationQueue.empty());
    EXPECT_TRUE(q.Unsubscribe());
}

// With GET_ID at 1 acquireQrId publishes a request under TRANSACTIONS/ and the topic prefix, and
// reads the identifier from the service's reply. A REST fake is running too, so its empty request
// list shows that it was not asked.
TEST_F(TdmqMqtt, IdentifierOverMqtt) {
    settings["NOPSRV"]["GET_ID"] = "1";
    settings["NOPSRV"]["CONN_TIM"] = "5000";
    TDMQ& q = makeModule();
    ServiceMqttClient service(broker().port());
    service.answerIdRequests(R"({"id":"QR-mqtt-1","created_at":"2025-03-05T14:25:30Z"})");
    EXPECT_EQ(q.acquireQrId(), "QR-mqtt-1");
    EXPECT_EQ(q.qrIdDate, "05.03.2025");
    // 14:25:30Z in winter time, one hour ahead of UTC.
    EXPECT_EQ(q.qrIdTime, "15:25:30");
    ASSERT_FALSE(service.requests().empty());
    EXPECT_EQ(service.requests()[0],
              "TRANSACTIONS/" + std::string(topicBase) + " {\"request\": \"transaction_id\"}");
    EXPECT_TRUE(rest().requests().empty()) << "no REST call with GET_ID set";

    // The first answer is valid JSON, but its identifier has characters with a meaning in MQTT
    // topics; the second has a usable identifier in JSON that is cut off. Both give an empty
    // identifier.
    for (const char* bad : {R"({"id":"a/b#","created_at":""})", R"({"id":"QR-2",)"}) {
        service.answerIdRequests(bad);
        EXPECT_EQ(q.acquireQrId(), "") << bad;
    }
    // The service still sends the last bad answer, so prepareQr gets no identifier and stops with
    // its own state.
    QrPaymentRequest r = request();
    EXPECT_FALSE(q.prepareQr(r, false));
    EXPECT_EQ(q.paymentState.load(), QR_ERR_NO_QR_ID);
}

TEST_F(TdmqMqtt, VerificationOfAnEarlierPayment) {
    settings["NOPSRV"]["CONN_TIM"] = "3000";
    TDMQ& q = makeModule();
    // payByQr does not run in this test, so the two values it would leave behind are set by hand:
    // the IBAN goes into the hash, and the receive handler keeps only messages that name the
    // current qrId.
    q.iban = iban;
    q.qrId = "QR-v1";
    {
        // The inner block ends the publisher and its client before the second verification, for
        // which nobody sends anything.
        ServiceMqttClient service(broker().port());
        Publisher publisher(service, topic("QR-v1"),
                            notification("QR-v1", serviceHash(iban + "|25.00|EUR|QR-v1")));
        q.notifyPayment("QR-v1", 25.0);
        EXPECT_EQ(q.paymentState.load(), QR_STATE_OK);
    }
    q.qrId = "QR-v2";
    q.notifyPayment("QR-v2", 25.0);
    EXPECT_EQ(q.paymentState.load(), QR_ERR_NO_NOTIFICATION);
    EXPECT_TRUE(displays.calls.size() >= 2 && displays.calls.back() == "close")
        << "the verification drives no display beyond the wait's close";
}

TEST_F(TdmqMqtt, ALostConnectionStaysLostWithoutAutomaticReconnect) {
    TDMQ& q = makeModule();
    // Must hold, or the wait for the lost connection below would be true at once and prove
    // nothing.
    ASSERT_TRUE(q.mqttConnect(true, 0));
    broker().stop();
    ASSERT_TRUE(pumpUntil([&] { return !q.mqttConnected(); }));
    ASSERT_TRUE(broker().start());
    // Gives a reconnect time to happen; the events are then processed once more so that a change
    // would show in mqttConnected. The fixture's RECON_TIM of 0 is what keeps it from happening.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    eventPump().processPendingEvents();
    EXPECT_FALSE(q.mqttConnected());
}

TEST_F(TdmqMqtt, AnAutomaticReconnectRenewsThePaymentTopic) {
    settings["NOPSRV"]["RECON_TIM"] = "1";
    TDMQ& q = makeModule();
    q.qrId = "QR-r1";
    q.Subscribe(QString::fromStdString(topic("QR-r1")));
    ASSERT_TRUE(q.mqttConnected());
    broker().stop();
    ASSERT_TRUE(pumpUntil([&] { return !q.mqttConnected(); }));
    ASSERT_TRUE(broker().start());
    // Being connected is not enough: the broker was restarted, and a message published before the
    // topic is subscribed again would be lost.
    ASSERT_TRUE(pumpUntil([&] { return q.mqttConnected() && !q.subscriptionPending; }));
    // Made after the restart, since a client from before would have lost its connection as well.
    ServiceMqttClient service(broker().port());
    // The hash "h" is not a real one. The receive handler queues the message without checking it,
    // and here only the delivery matters.
    Publisher publisher(service, topic("QR-r1"), notification("QR-r1", "h"));
    EXPECT_TRUE(pumpUntil([&] { return !q.notificationQueue.empty(); }));
}

} // namespace

// The receive handler and the small session operations, without a broker.
class TdmqSession : public QrServiceFixture {};

TEST_F(TdmqSession, WhatTheReceiveHandlerKeeps) {
    TDMQ& q = makeModule();
    // A message is queued when it has an amount and names the current qrId. With an empty qrId
    // nothing is queued, although an empty text can be found in any payload. A message with an
    // "id" key is also kept as the answer to an identifier request, so the fifth case lands in
    // both places and the last only in qrIdAnswer.
    struct Case {
        const char* qrId;
        const char* payload;
        bool queued;
        bool idAnswer;
    } cases[] = {
        {"QR-1", R"({"endToEndId":"QR-1"})", false, false},
        {"QR-1", R"({"amount":"1.00"})", false, false},
        {"", R"({"amount":"1.00","x":""})", false, false},
        {"QR-1", R"({"endToEndId":"QR-1","amount":"1.00"})", true, false},
        {"QR-1", R"({"id":"QR-1","amount":"1.00"})", true, true},
        {"", R"({"id":"QR-9"})", false, true},
    };
    for (const Case& c : cases) {
        q.qrId = c.qrId;
        // Both stores keep their content between calls, so each case starts by emptying them.
        q.notificationQueue.clear();
        q.qrIdAnswer.clear();
        q.mqttClientRawPacketReceived(c.payload);
        EXPECT_EQ(q.notificationQueue.size(), c.queued ? 1u : 0u) << c.payload;
        EXPECT_EQ(q.qrIdAnswer, c.idAnswer ? c.payload : "") << c.payload;
    }
    q.qrId = "QR-1";
    q.mqttClientRawPacketReceived(R"({"endToEndId":"QR-1","amount":"1.00"})");
    q.mqttClientRawPacketReceived(R"({"endToEndId":"QR-1","amount":"2.00"})");
    EXPECT_EQ(q.popNotification(), R"({"endToEndId":"QR-1","amount":"1.00"})") << "oldest first";
    EXPECT_EQ(q.popNotification(), R"({"endToEndId":"QR-1","amount":"2.00"})");
    // An empty queue gives an empty text and no error.
    EXPECT_EQ(q.popNotification(), "");
}

TEST_F(TdmqSession, StatusNamesAndOperationsWithoutAConnection) {
    EXPECT_EQ(TDMQ::mqttStatusName(26), "Connected");
    EXPECT_EQ(TDMQ::mqttStatusName(22), "ConnectionLost");
    // A number without a name of its own, a negative one included, gives the general text.
    EXPECT_EQ(TDMQ::mqttStatusName(6), "Unspecified Error");
    EXPECT_EQ(TDMQ::mqttStatusName(28), "Unspecified Error");
    EXPECT_EQ(TDMQ::mqttStatusName(-1), "Unspecified Error");
    TDMQ& q = makeModule();
    EXPECT_FALSE(q.Unsubscribe());
    EXPECT_FALSE(q.mqttPublish("t", "p", 1));
    // The topic and the payload are logged even though nothing could be sent, while mqttDisconnect
    // without a connection leaves no record.
    EXPECT_NE(log().find("* mqttPublish()\r\nt\r\np"), std::string::npos);
    q.mqttDisconnect();
    EXPECT_EQ(log().find("* mqttDisconnect()"), std::string::npos);
}

TEST_F(TdmqSession, AnIdentifierFromOutsideThatCannotNameATopicIsRefused) {
    // "/" separates the levels of an MQTT topic and "+" and "#" are its wildcards, so such an
    // identifier could reach other topics. "." and ".." would change a REST path, which also
    // carries the identifier.
    for (const char* id : {"", ".", "..", "a/b", "a+b", "a#", "a b", "ä"}) {
        EXPECT_FALSE(TDMQ::isValidQrId(id)) << id;
    }
    EXPECT_TRUE(TDMQ::isValidQrId("QR-7f3a9c_1.2~x"));
    // The length is limited too: 129 allowed characters are refused.
    EXPECT_FALSE(TDMQ::isValidQrId(std::string(129, 'a')));
    TDMQ& q = makeModule();
    QrPaymentRequest r;
    // A valid amount, so that the refusal can only come from the identifier. It comes before the
    // first display call.
    r.amount = 1;
    EXPECT_FALSE(q.payByQr("../#", r, false, false));
    EXPECT_EQ(q.paymentState.load(), QR_ERR_NO_QR_ID);
    EXPECT_TRUE(displays.calls.empty());
}

TEST_F(TdmqSession, NegativeAmountAndAMissingCertificate) {
    TDMQ& q = makeModule();
    QrPaymentRequest r;
    r.amount = -0.01;
    EXPECT_FALSE(q.payByQr("QR-1", r, false, false));
    EXPECT_EQ(q.paymentState.load(), QR_ERR_NEGATIVE_AMOUNT);
    EXPECT_EQ(q.errorText, "Zaporny obrat v platidle.");
    // Above zero, but 0.00 when written with two decimals; prepareQr refuses it with the same
    // state as a negative amount.
    r.amount = 0.0005;
    EXPECT_FALSE(q.prepareQr(r, false));
    EXPECT_EQ(q.paymentState.load(), QR_ERR_NEGATIVE_AMOUNT);

    // The file goes as well as the loaded credentials, so there is nothing left to load them from.
    std::filesystem::remove(dir / "CERT" / "clientAuthData.xml");
    q.credentials().reset();
    // An amount of 0 gets past the check that stopped -0.01, so the call reaches the missing
    // certificate.
    r.amount = 0;
    try {
        q.payByQr("QR-1", r, false, false);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("Certifikát nenačítaný."));
    }
    // The negative-amount state from before is gone, and QR_STATE_OK here does not mean a paid
    // payment: only the exception tells the caller that nothing took place.
    EXPECT_EQ(q.paymentState.load(), QR_STATE_OK);
}
