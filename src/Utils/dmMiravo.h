#pragma once
// TDMQ, the hub of the QR payment side: created once at start-up (before the card-payment hub)
// and handed by reference to what uses it. It holds the QR settings (miravo.ini), the client
// credentials, the MQTT session with the notification broker, the four REST calls of the QR
// service, the current QR payment and its state, and the payment lists.
//
// Main thread only, except the atomics that the dialog's Cancel and the pole-display worker use.
// The waits (MQTT connect, payment, identifier) sleep in steps of 50 or 100 ms and run the event
// pump between them, which is where the MQTT events are handled.
#include "Utils/CustomerDisplays.h"
#include "Utils/HttpsClient.h"
#include "Utils/JsonFlattener.h"
#include "Utils/MqttClient.h"
#include "Utils/Notifications.h"
#include "Utils/Pd500Port.h"
#include "Utils/QrPayment.h"
#include "common/ClientCredentials.h"
#include "hub/CredentialsFile.h"
#include "hub/Qrconfig.h"
#include "platform/Files.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class Clock;

class TDMQ {
public:
    // Builds certDir (exeDir/CERT/, created when missing) and iniPath, then runs
    // DataModuleCreate: reads miravo.ini, settles the credentials file and loads the client
    // certificate. One at a time: a second module while one exists throws std::logic_error. The
    // module keeps a copy of `installation`: its certificate password and scramble key serve
    // miravo.ini, its PD500 library's name goes to pd500. miravo.ini and the credentials file
    // are changed through `files`.
    TDMQ(const std::filesystem::path& exeDir, Clock& clock,
         const InstallationSettings& installation, Files& files = systemFiles());
    // Runs DataModuleDestroy (disconnects MQTT).
    ~TDMQ();
    TDMQ(const TDMQ&) = delete;
    TDMQ& operator=(const TDMQ&) = delete;

    void DataModuleCreate();
    void DataModuleDestroy() noexcept;

    // ---- The module (configuration, certificate) ----

    // The QR settings, read from miravo.ini; the program's one instance.
    QrConfig& config() { return config_; }
    const QrConfig& config() const { return config_; }
    // Reads miravo.ini at `path` into config() and sets the library log's file and level
    // ([NOPSRV] LOG when 1..5, else 0). The result is the loader's.
    bool applyConfiguration(const std::string& path);
    bool reloadConfiguration() { return applyConfiguration(iniPath); }
    // Writes config() to iniPath; see saveQrConfig for the lines that are kept.
    bool saveConfiguration();
    // Finishes or undoes the change of the credentials file a Save left pending, by what
    // miravo.ini holds (see hub/CredentialsFile.h), and takes the file in force for the loads
    // that follow. Written to the debug log when something was pending.
    CredentialsSettlement settleCredentials();
    // Loads the credentials file in force (CERT/clientAuthData.xml beside the program, or the
    // file a Save left pending when the last settle could not rename it) with `password`. On
    // success sets config().certLoaded and writes the raw PKCS#12 bytes to certDir/client.p12
    // (owner-only).
    // The VAT and cash-register ids of the certificate name MQTT topics and REST paths: a
    // certificate whose ids are empty, dots alone, or hold '/', '+', '#' or a control byte is
    // refused with a box that says why (the credentials then count as not loaded).
    bool loadCertificate(const std::string& password);
    // Whether `authXml`, the bytes of a credentials file, opens with `password` into credentials
    // loadCertificate would take (the same checks and boxes); the credentials in force, the flag
    // and client.p12 stay as they are.
    bool tryCertificate(const std::string& authXml, const std::string& password) const;
    // The client credentials the last loadCertificate left: the key and certificate for TLS and
    // the two ids that name the topics and the payment list.
    ClientCredentials& credentials() { return credentials_; }
    const ClientCredentials& credentials() const { return credentials_; }
    // certDir + the production or the integration CA bundle, by [QR_CODE] IS_PRODUCT.
    std::string caBundlePath() const;
    // Adds the machine's serial ports to `list`; false without a list.
    bool listComPorts(QStringList* list) const;
    // The library log: exeDir/nop_Logger.txt, written by the MQTT library at this level.
    const std::filesystem::path& mqttLogFile() const { return mqttLogFile_; }
    int mqttFileLoggerLevel() const { return mqttLogLevel_; }

    // ---- MQTT session ----

    // Opens the connection (clean session) unless it is open; with `wait` waits up to
    // [NOPSRV] CONN_TIM for it. Empties the notification queue in every case.
    bool mqttConnect(bool wait, std::uint8_t logLevel);
    void mqttDisconnect();
    // The broker reported the connection (the handler ran) and it has not been lost since.
    bool mqttConnected() const { return mqttOpen_ && mqtt_.connected(); }
    // Subscribes now (QoS 1) or as soon as the connection is up (connecting and waiting);
    // returns the identifier of the last SUBSCRIBE sent. Empties the notification queue.
    int Subscribe(const QString& topic);
    bool Unsubscribe();
    // Publishes when connected; false in every case (the caller learns nothing).
    bool mqttPublish(const QString& topic, const QString& payload, std::uint8_t qos);
    // The oldest queued notification payload (Windows-1250), or empty.
    std::string popNotification();
    // The event handlers; the event pump runs them on the main thread.
    void mqttClientConnectedStatusChanged(bool connected, int status);
    void mqttClientRawPacketReceived(const std::string& payloadUtf8);
    // The name of a connection status (0..27), "Unspecified Error" for any other value.
    static QString mqttStatusName(int status);

    // ---- QR payment flow ----

    bool prepareQr(QrPaymentRequest request, bool bankSymbols);
    bool payByQr(std::string qrId, QrPaymentRequest request, bool toPole, bool asynchronous);
    std::string waitForPayment(int timeoutMs);
    std::string waitMqttAnswer(int timeoutMs);
    // "<VAT>/<POKL>/"; raises Exception "Certifikát nenačítaný." when the credentials cannot be
    // loaded.
    QString notifyTopicPrefix();
    // The PayMe link with today's date (Utils/PaymeLink.h).
    std::string buildPaymeLink(const std::string& qrId, double amount, QrPaymentRequest request,
                               bool bankSymbols) const;

    // ---- REST calls ----

    bool getApiStatus(QString& statusText);
    std::string getQrID();
    std::string getAllTransactions(std::string cashRegisterId);
    std::string getTransHistory(const std::string& qrId);

    // ---- Answers and notifications ----

    int flattenJson(const QString& text) { return flattener_.flattenJson(text); }
    bool jsonLookup(const std::string& text, const std::string& key, std::string* textOut,
                    int* integerOut = nullptr, double* numberOut = nullptr,
                    bool* booleanOut = nullptr, bool reflatten = true) {
        return flattener_.jsonLookup(text, key, textOut, integerOut, numberOut, booleanOut,
                                     reflatten);
    }
    const std::vector<JsonEntry>& jsonEntries() const { return flattener_.entries(); }
    PaymentNotification parseMqttAnswer(const std::string& payload, const std::string& qrId,
                                        double expectedAmount);
    int parseMqttAllData();
    PaymentNotification notificationAt(int index) const;
    bool getTransactionStatus(std::string qrId);

    // ---- Identifier and availability ----

    std::string acquireQrId();
    std::string requestQrIdMqtt();
    bool getNotifyServerStatus(std::string& statusText);
    void notifyPayment(const std::string& qrId, double amount);

    // True while the flow waits for a payment's notification, for an identifier over MQTT or for
    // the notification of an earlier payment being checked again. The event pump runs inside
    // those waits, so a tray command can start meanwhile; the server check must not then connect
    // or close the session the wait listens on.
    bool qrWaitRunning() const { return qrWaitDepth_ > 0; }

    // A payment identifier that may name a topic and a URL path segment: 1..128 characters of
    // [A-Za-z0-9._~-], not dots alone.
    static bool isValidQrId(const std::string& id);

    // ---- Customer displays ----

    // Installs the displays (not owned); nullptr: nothing is shown.
    void setCustomerDisplays(CustomerDisplays* displays);
    void qrDisplay(const std::string& link, double amount, const std::string& caption,
                   const std::string& text, int timeMs, bool toPole, bool async);
    void showOnDspThread(const std::string& lines, const std::string& qrPart, int durationMs,
                         bool enabled);
    void showOnDisplayForm(const std::string& line1, const std::string& line2, int timeMs);
    void closeDisplayForm();
    void startDisplayTimer();
    // False when no displays are installed.
    bool sendToPoleDisplay(const std::string& bytes, bool showError);
    bool poleDisplayTest(const std::string& portName);

    // ---- Members ----

    bool subscriptionPending = false;
    int subscribePacketId = 0;
    std::deque<QString> notificationQueue;
    std::string iniPath;
    QString certDir; // with a trailing separator
    std::string subscriptionTopic = "$SYS//broker//version";
    std::string qrId;
    std::string qrIdAnswer;
    std::string qrIdDate;
    std::string qrIdTime;
    std::string qrContent;
    std::string iban;
    std::atomic<int> paymentState{QR_STATE_OK};
    std::atomic<bool> paymentAnswered{false};
    std::atomic<bool> waiting{false};
    std::string errorText;
    std::string documentId;
    double amount = 0.0;
    // Where the PD500 display's set-up reaches it: [PD500] PORT and BAUD as last applied.
    Pd500Port pd500;
    std::vector<PaymentNotification> notifications;
    QrTransactionStatus transactionStatus;

private:
    // Marks one of the waits above (qrWaitRunning) for its lifetime, however it ends (a wait nests
    // in another: the re-check's inside a payment's).
    class QrWait {
    public:
        explicit QrWait(TDMQ& module) : module_(module) { ++module_.qrWaitDepth_; }
        ~QrWait() { --module_.qrWaitDepth_; }
        QrWait(const QrWait&) = delete;
        QrWait& operator=(const QrWait&) = delete;

    private:
        TDMQ& module_;
    };

    class Registration {
    public:
        explicit Registration(TDMQ* module);
        ~Registration();
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

    private:
        TDMQ* module_;
    };

    void setState(int code, const std::string& text);
    void setState(int code) { setState(code, qrStateText(code)); }
    // The check every load ends with: ids that cannot name a topic or a REST path are refused
    // (logged, and a box says why); the credentials then count as not loaded.
    static bool usableIds(ClientCredentials& credentials);
    // The client certificate, key and CA bundle for a TLS connection.
    TlsIdentity tlsIdentity() const;
    // Runs the event pump's pending work once (the waits' "process messages").
    void processMessages();
    void sleepMs(int ms);
    // Drains the MQTT client's queue into the handlers (the pump's drain source).
    void drainMqttEvents();
    // An identifier answer: reads "created_at" (or now) into qrIdDate and qrIdTime.
    void takeIdentifierTime(const std::string& answer);

    Registration registration_;
    const InstallationSettings installation_;
    QrConfig config_;
    // The settings as the last applyConfiguration read them, and the file they came from: a save
    // into that file keeps the line of every key whose value has not changed since.
    struct ReadQrConfig {
        std::string path;
        QrConfig config;
    };
    std::optional<ReadQrConfig> asRead_;
    ClientCredentials credentials_;
    Clock& clock_;
    Files& files_;
    // The credentials file in force, as the last settle left it.
    std::filesystem::path credentialsFile_;
    std::filesystem::path exeDir_;
    std::filesystem::path mqttLogFile_;
    int mqttLogLevel_ = 0;
    JsonFlattener flattener_;
    CustomerDisplays* displays_ = nullptr;
    bool mqttOpen_ = false;
    int qrWaitDepth_ = 0;
    // A payment topic subscribed and not unsubscribed: renewed after an automatic reconnect.
    bool topicSubscribed_ = false;
    MqttClient mqtt_;
    int drainHandle_ = 0;
};
