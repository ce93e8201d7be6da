// The QR-service module itself and its REST calls, against the HTTPS fake.
#include "QrServiceFixture.h"

#include "common/Base64.h"
#include "shared/Exceptioncorvane.h"
#include "support/FakeClock.h"
#include "support/RunOpenssl.h"

#include <sys/stat.h>

namespace {

// The module's "now": 1 June 2025, 08:05:09 local time, which is summer time and so two hours
// ahead of UTC.
const DateTime fixedNow = DateTime::fromParts({2025, 6, 1, 8, 5, 9, 0}).value();

class TdmqRest : public QrServiceFixture {
protected:
    TdmqRest() : clock(fixedNow) {}
    TDMQ& makeRestModule() {
        // The fake has to exist before makeModule, which copies its address into AUTHSRV HOST.
        rest();
        return makeModule(clock);
    }
    FakeClock clock;
};

TEST_F(TdmqRest, CreationLoadsTheCertificateAndWritesTheContainerOwnerOnly) {
    // Leaves only the XML in the folder, so the client.p12 found later must have been written by
    // the module. The CA bundle is gone too, and caBundlePath still names it: the path is formed
    // without looking for the file.
    std::filesystem::remove_all(dir / "CERT");
    std::filesystem::create_directories(dir / "CERT");
    writeFileBytes(dir / "CERT" / "clientAuthData.xml", certs.clientAuthXml);
    TDMQ& q = makeRestModule();
    EXPECT_TRUE(q.config().certLoaded);
    EXPECT_EQ(q.credentials().vatId, "VAT-SK2020123456");
    EXPECT_EQ(q.credentials().cashRegisterId, "POKL-88812345678");
    EXPECT_EQ(readFileBytes(dir / "CERT" / "client.p12"), certs.pkcs12);
    struct stat st {};
    ASSERT_EQ(stat((dir / "CERT" / "client.p12").c_str(), &st), 0);
    // The mask leaves the permission bits; 0600 lets only the owner read and write the container,
    // which holds the private key.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(q.caBundlePath(), (dir / "CERT" / "dastrel-ca-bundle.pem").string());
    EXPECT_EQ(q.mqttFileLoggerLevel(), 5);
    EXPECT_EQ(q.notifyTopicPrefix(), QString(topicBase) + "/");
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(TdmqRest, AMissingCertFolderIsCreatedAndAFailedLoadShowsNoBox) {
    std::filesystem::remove_all(dir / "CERT");
    TDMQ& q = makeRestModule();
    EXPECT_TRUE(std::filesystem::is_directory(dir / "CERT"));
    EXPECT_FALSE(q.config().certLoaded);
    // The file arrives after the module was built. loadCertificate reads it at each call, so the
    // right password succeeds after a wrong one without a new module.
    writeFileBytes(dir / "CERT" / "clientAuthData.xml", certs.clientAuthXml);
    EXPECT_FALSE(q.loadCertificate("wrong password"));
    EXPECT_FALSE(q.config().certLoaded);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_TRUE(q.loadCertificate(certs.password));
    EXPECT_TRUE(q.config().certLoaded);
}

TEST_F(TdmqRest, LibraryLogLevelAndCaBundleFollowTheSettings) {
    // Level 5 is accepted in an earlier test, while 6 and -1 fall outside the range and switch the
    // library log off instead of being cut to the nearest level.
    for (const auto& [log, level] :
         std::vector<std::pair<const char*, int>>{{"0", 0}, {"6", 0}, {"3", 3}, {"-1", 0}}) {
        settings["NOPSRV"]["LOG"] = log;
        // Selects the production bundle by name; the fixture puts no such file in the folder.
        settings["QR_CODE"]["IS_PRODUCT"] = "1";
        TDMQ& q = makeRestModule();
        EXPECT_EQ(q.mqttFileLoggerLevel(), level) << log;
        EXPECT_EQ(q.mqttLogFile(), dir / "nop_Logger.txt");
        EXPECT_EQ(q.caBundlePath(), (dir / "CERT" / "dastrel-prod-ca-bundle.pem").string());
    }
    // The fixture still holds the module of the last round.
    EXPECT_FALSE(module->listComPorts(nullptr));
}

TEST_F(TdmqRest, ASaveKeepsTheUnchangedLinesOfTheFileTheModuleRead) {
    // 0x2580 is 9600. The hexadecimal spelling shows whether a save copies the line as it was or
    // writes the value anew in decimal.
    settings["PD500"] = {{"BAUD", "0x2580"}};
    TDMQ& q = makeRestModule();
    ASSERT_EQ(q.config().pd500.baud, 9600);
    // Only this value changes, so BAUD has to keep its old spelling in the saved file.
    q.config().bank.iban = "SK1111111111111111111111";
    // False here: this installation has no scramble key for the certificate password.
    q.saveConfiguration();
    std::string text = readFileBytes(dir / "miravo.ini");
    EXPECT_NE(text.find("BAUD=0x2580\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("IBAN=SK1111111111111111111111\r\n"), std::string::npos) << text;

    // Settings read from another file say nothing of this one's lines: every key is written.
    const auto other = dir / "other.ini";
    // The spelling and the value are the same as before and only the file they come from differs.
    // The save still goes to miravo.ini, now with BAUD=9600.
    writeFileBytes(other, "[PD500]\r\nBAUD=0x2580\r\n");
    q.applyConfiguration(other.string());
    q.saveConfiguration();
    text = readFileBytes(dir / "miravo.ini");
    EXPECT_NE(text.find("BAUD=9600\r\n"), std::string::npos) << text;
}

TEST_F(TdmqRest, ACertificateWhoseIdsCannotNameATopicIsRefused) {
    const auto base = certs.dir / "slashed";
    // The backslash keeps openssl from taking the slash as the start of a new subject field, so
    // the common name becomes "VAT SK/1 POKL 1". In a topic that slash would add a level.
    ASSERT_TRUE(
        runOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", base.string() + ".key", "-out", base.string() + ".pem",
                    "-subj", "/CN=VAT SK\\/1 POKL 1", "-days", "2"}));
    // Packed with the password the module is given, so the container opens and the load fails on
    // the identifiers alone.
    ASSERT_TRUE(runOpenssl({"pkcs12", "-export", "-inkey", base.string() + ".key", "-in",
                            base.string() + ".pem", "-passout", "pass:" + certs.password, "-out",
                            base.string() + ".p12"}));
    const std::string p12 = readFileBytes(base.string() + ".p12");
    writeFileBytes(dir / "CERT" / "clientAuthData.xml",
                   "<ClientAuthData><Data>" +
                       base64Encode(reinterpret_cast<const unsigned char*>(p12.data()),
                                    static_cast<unsigned>(p12.size())) +
                       "</Data></ClientAuthData>");
    TDMQ& q = makeRestModule();
    EXPECT_FALSE(q.config().certLoaded);
    EXPECT_FALSE(q.credentials().loaded);
    // The identifiers are checked before the container is written, so a refused certificate leaves
    // no key file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "CERT" / "client.p12"));
    // Unlike a wrong password or a missing file, this refusal is shown in a message box.
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_TRUE(boxes.shown()[0].text.contains("POKL"));
    // Without loaded identifiers the prefix throws, so no topic is built from empty parts.
    EXPECT_THROW(q.notifyTopicPrefix(), Exception);
}

TEST_F(TdmqRest, ApiStatusTexts) {
    TDMQ& q = makeRestModule();
    QString text;
    rest().answer("/api/v1/status", R"({"instance":"nop-int-1","version":"1.4.2","build":"77"})");
    EXPECT_TRUE(q.getApiStatus(text));
    EXPECT_EQ(text, QString::fromUtf8("API server: nop-int-1\r\n\nDostupný: ANO\r\nVerzia: "
                                      "1.4.2\r\nBuild:  77\r\n"));
    // A missing build number leaves its line empty and the service still counts as available.
    rest().answer("/api/v1/status", R"({"instance":"nop-int-1","version":"1.4.2"})");
    EXPECT_TRUE(q.getApiStatus(text));
    EXPECT_TRUE(text.endsWith("Build:  \r\n"));
    const auto requests = rest().requests();
    ASSERT_FALSE(requests.empty());
    // The first request on record belongs to the first call; it also shows that the client
    // certificate was presented in the TLS handshake.
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_TRUE(requests[0].clientCertificate);

    // On a status other than success the text carries the address and the status line instead of
    // the version details.
    rest().reply("/api/v1/status", {HttpsFake::Reply::Answer, 500, "Internal Server Error", "{}"});
    EXPECT_FALSE(q.getApiStatus(text));
    EXPECT_EQ(text, QString::fromStdString("API Server: \r\n" + rest().apiBase() +
                                           "status\r\nHTTP/1.1 500 Internal Server Error"));
}

TEST_F(TdmqRest, ApiStatusOfAnUnreachableService) {
    // The test sets HOST itself and calls makeModule directly, because makeRestModule would start
    // the fake and overwrite it.
    settings["AUTHSRV"]["HOST"] =
        "https://localhost:" + std::to_string(freeLoopbackPort()) + "/api/v1/";
    TDMQ& q = makeModule(clock);
    QString text;
    EXPECT_FALSE(q.getApiStatus(text));
    // Only the beginning is compared; what follows is the connection error, whose wording is not
    // fixed here.
    EXPECT_TRUE(text.startsWith(
        QString::fromStdString("API Server: \r\n" + settings["AUTHSRV"]["HOST"] + "status\r\n")));
}

TEST_F(TdmqRest, NewIdentifier) {
    TDMQ& q = makeRestModule();
    rest().answer("/api/v1/generateNewTransactionId",
                  R"({"transaction_id":"QR-7f3a9c","created_at":"2025-03-05T14:25:30Z"})");
    EXPECT_EQ(q.getQrID(), "QR-7f3a9c");
    EXPECT_EQ(q.qrIdDate, "05.03.2025");
    EXPECT_EQ(q.qrIdTime, "15:25:30") << "UTC read into local time";
    const auto request = rest().requests().back();
    EXPECT_EQ(request.method, "POST");
    // The request has no body but still declares JSON as its content type.
    EXPECT_EQ(request.body, "");
    EXPECT_NE(request.headers.find("Content-Type: application/json"), std::string::npos);
    EXPECT_NE(log().find("* API getQrID()\r\n{\"transaction_id\""), std::string::npos);

    // A creation time that does not read: now.
    rest().answer("/api/v1/generateNewTransactionId",
                  R"({"transaction_id":"QR-2","created_at":"yesterday"})");
    // An unreadable time does not cost the identifier: it is kept, and date and time come from the
    // fake clock.
    EXPECT_EQ(q.getQrID(), "QR-2");
    EXPECT_EQ(q.qrIdDate, "01.06.2025");
    EXPECT_EQ(q.qrIdTime, "08:05:09");
}

TEST_F(TdmqRest, NoIdentifierFromABadAnswer) {
    TDMQ& q = makeRestModule();
    // timeSet tells how far the answer got. The first two are valid JSON, so the creation time is
    // taken before the identifier is found missing or refused. Cut-off JSON, an error status and a
    // reset connection leave the date as it was.
    struct Case {
        HttpsFake::Reply reply;
        bool timeSet;
    } cases[] = {
        {{HttpsFake::Reply::Answer, 200, "OK", R"({"created_at":"2025-03-05T14:25:30Z"})"}, true},
        {{HttpsFake::Reply::Answer, 200, "OK",
          R"({"transaction_id":"../../x","created_at":"2025-03-05T14:25:30Z"})"},
         true},
        {{HttpsFake::Reply::Answer, 200, "OK", R"({"transaction_id":"QR-1",)"}, false},
        {{HttpsFake::Reply::Answer, 500, "Internal Server Error", "{}"}, false},
        {{HttpsFake::Reply::Reset, 0, "", ""}, false},
    };
    for (const Case& c : cases) {
        // A marker that no date can equal, so a change shows that the time was set.
        q.qrIdDate = "before";
        rest().reply("/api/v1/generateNewTransactionId", c.reply);
        EXPECT_EQ(q.getQrID(), "") << c.reply.body;
        EXPECT_EQ(q.qrIdDate == "before", !c.timeSet) << c.reply.body;
    }
    EXPECT_NE(log().find("HTTP/1.1 500 Internal Server Error"), std::string::npos);
    // The fake still resets the connection, so no identifier could be had either; the state names
    // the amount, which shows that it is checked first.
    EXPECT_TRUE(q.prepareQr(QrPaymentRequest{}, false) == false);
    EXPECT_EQ(q.paymentState.load(), QR_ERR_NEGATIVE_AMOUNT);
    QrPaymentRequest r;
    r.amount = 1;
    EXPECT_FALSE(q.prepareQr(r, false));
    EXPECT_EQ(q.paymentState.load(), QR_ERR_NO_QR_ID);
    EXPECT_EQ(q.errorText, "Nepodarilo sa ziskat Qr identifikator.");
}

TEST_F(TdmqRest, ASilentServiceIsBoundedByTheReadTimeout) {
    // The fake accepts the request and never answers, so only this timeout of 1000 ms ends the
    // call. The single request on record shows that it is not repeated.
    settings["AUTHSRV"]["READ_TIM"] = "1000";
    TDMQ& q = makeRestModule();
    rest().reply("/api/v1/generateNewTransactionId", {HttpsFake::Reply::Silence, 0, "", ""});
    EXPECT_EQ(q.getQrID(), "");
    EXPECT_EQ(rest().requests().size(), 1u);
}

TEST_F(TdmqRest, ListAndHistoryPathsAreOneEncodedSegment) {
    TDMQ& q = makeRestModule();
    rest().answer("/api/v1/getAllTransactions/POKL-88812345678", "[]");
    // An empty argument stands for the cash register of the loaded certificate.
    EXPECT_EQ(q.getAllTransactions(""), "[]");
    q.getAllTransactions("a/b?c d");
    // "/" becomes %2F, "?" becomes %3F and a space %20, so the text can neither add a path level
    // nor start a query.
    EXPECT_EQ(rest().requests().back().path, "/api/v1/getAllTransactions/a%2Fb%3Fc%20d");
    rest().answer("/api/v1/getTransactionHistory/QR-1", R"({"transactionId":"QR-1"})");
    EXPECT_EQ(q.getTransHistory("QR-1"), R"({"transactionId":"QR-1"})");
    EXPECT_NE(log().find("* API getTransHistory()\r\nREQ: " + rest().apiBase() +
                         "getTransactionHistory/QR-1"),
              std::string::npos);
    EXPECT_NE(log().find("* API getTransHistory()\r\nRESP: {\"transactionId\":\"QR-1\"}"),
              std::string::npos);
    EXPECT_NE(rest().requests().back().headers.find("Content-Type: application/json"),
              std::string::npos);
}

TEST_F(TdmqRest, TlsRefusals) {
    // In each case one side of the mutual TLS check fails and the rest is in order. An empty
    // request list shows that the handshake ended before any HTTP request was read.
    struct Case {
        const char* what;
        std::filesystem::path cert, key;
        bool withClientCertificate;
    } cases[] = {
        {"server of another CA", certs.otherServerCert, certs.otherServerKey, true},
        {"wrong host name", certs.wrongHostCert, certs.wrongHostKey, true},
        {"no client certificate", certs.serverCert, certs.serverKey, false},
    };
    for (const Case& c : cases) {
        // Each case has a server of its own, since rest() has one fixed certificate. As rest() is
        // not called, makeModule leaves this HOST alone.
        HttpsFake server(c.cert, c.key, certs.caPem);
        server.answer("/api/v1/status", R"({"instance":"x"})");
        settings["AUTHSRV"]["HOST"] = server.apiBase();
        TDMQ& q = makeModule(clock);
        if (!c.withClientCertificate) {
            q.credentials().reset();
        }
        QString text;
        EXPECT_FALSE(q.getApiStatus(text)) << c.what;
        EXPECT_TRUE(server.requests().empty()) << c.what;
    }
}

TEST_F(TdmqRest, TransactionStatus) {
    TDMQ& q = makeRestModule();
    // An empty identifier is turned down before the network is used.
    EXPECT_FALSE(q.getTransactionStatus(""));
    EXPECT_TRUE(rest().requests().empty()) << "no payment yet: no request";

    // Times relative to the fake clock's 01.06.2025 08:05:09 local (06:05:09 UTC).
    rest().answer("/api/v1/getTransactionHistory/QR-1",
                  R"({"transactionId":"QR-1","createdAt":"2025-06-01T05:04:00Z",)"
                  R"("publishedAt":"2025-06-01T05:05:09.120Z","organizationName":"Obchod"})");
    ASSERT_TRUE(q.getTransactionStatus("QR-1"));
    // A reference to the module's own record, which the next getTransactionStatus may change, so
    // its values are checked before that.
    const QrTransactionStatus& s = q.transactionStatus;
    EXPECT_EQ(s.transactionId, "QR-1");
    EXPECT_EQ(s.organizationName, "Obchod");
    EXPECT_EQ(s.createdText, "01.06.2025 07:04:00-000");
    EXPECT_EQ(s.publishedText, "01.06.2025 07:05:09-120");
    // From 05:04:00 to 05:05:09.120 it is 69.12 seconds, given as whole seconds.
    EXPECT_EQ(s.secondsBetween, 69);

    rest().answer("/api/v1/getTransactionHistory/QR-2",
                  R"({"transactionId":"QR-2","createdAt":"2025-06-01T05:04:00Z"})");
    EXPECT_FALSE(q.getTransactionStatus("QR-2")) << "not published: not found";
    rest().answer("/api/v1/getTransactionHistory/QR-3",
                  R"({"publishedAt":"2025-06-01T05:05:09Z"})");
    // The publishing time alone makes a payment found. Without a creation time the difference
    // cannot be worked out, and INT32_MAX stands for unknown.
    EXPECT_TRUE(q.getTransactionStatus("QR-3"));
    EXPECT_EQ(q.transactionStatus.createdText, "");
    EXPECT_EQ(q.transactionStatus.secondsBetween, INT32_MAX);

    // Counted beforehand because the fake already holds the requests from above.
    const auto before = rest().requests().size();
    EXPECT_FALSE(q.getTransactionStatus("x/../y"));
    EXPECT_EQ(rest().requests().size(), before) << "a typed identifier never reaches the path";
}

TEST_F(TdmqRest, RecentPayments) {
    TDMQ& q = makeRestModule();
    rest().answer("/api/v1/getAllTransactions/POKL-88812345678",
                  R"([{"endToEndId":"QR-1","transactionAmount":{"amount":"2.50"}},)"
                  R"({"endToEndId":"QR-2"}])");
    ASSERT_EQ(q.parseMqttAllData(), 2);
    // The amount is read from inside the nested transactionAmount object.
    EXPECT_EQ(q.notificationAt(0).amount, "2.50");
    EXPECT_EQ(q.notificationAt(1).endToEndId, "QR-2");
    // An index past the end or below zero gives an empty notification, so a caller need not check
    // the range.
    EXPECT_EQ(q.notificationAt(2).endToEndId, "");
    EXPECT_EQ(q.notificationAt(-1).endToEndId, "");
    rest().reply("/api/v1/getAllTransactions/POKL-88812345678",
                 {HttpsFake::Reply::Answer, 404, "Not Found", ""});
    // A failed call counts as an empty list: the result is 0, not the 2 from before, and the log
    // shows "[]".
    EXPECT_EQ(q.parseMqttAllData(), 0);
    EXPECT_NE(log().find("* parseMqttAllData()\r\n[]"), std::string::npos);
}

} // namespace
