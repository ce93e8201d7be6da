#pragma once
// The MQTT 3.1.1 connection to the notification broker, on libmosquitto over TLS 1.2 with the
// client certificate. The network runs on one thread of ours (owned, joined by stop() and the
// destructor): libmosquitto's own loop thread would reconnect by itself, which the settings may
// forbid. Nothing the network thread sees is handled there: every event (status change, received
// message) goes into a queue that the main thread takes with takeEvents(), so the handlers run on
// the main thread inside its waits.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct mosquitto;
struct mosquitto_message;

// Connection states in the numbering the status names use (TDMQ::mqttStatusName).
enum MqttStatus : int {
    MQTT_NOT_CONNECTED = 0,
    MQTT_INVALID_PROTOCOL_VERSION = 1,
    MQTT_INVALID_IDENTIFIER = 2,
    MQTT_SERVER_UNAVAILABLE = 3,
    MQTT_INVALID_CREDENTIALS = 4,
    MQTT_NOT_AUTHORIZED = 5,
    MQTT_UNSPECIFIED_ERROR = 6,
    MQTT_CONNECTION_LOST = 22,
    MQTT_CONNECTING = 24,
    MQTT_RECONNECTING = 25,
    MQTT_CONNECTED = 26,
    MQTT_DISCONNECTING = 27,
};

struct MqttSettings {
    std::string host;
    int port = 8883;
    std::string clientId;
    int keepAliveSeconds = 0; // 0 or less: none; 1..4 become 5 (the library's least)
    int reconnectSeconds = 0; // 0 or less: a lost connection stays lost
    std::string certPem;
    std::string keyPem; // from memory; never written to a file
    std::string caBundle;
    std::filesystem::path logFile; // the library log
    int logLevel = 0;              // 0 none, 1 fatal, 2 error, 3 warning, 4 info, 5 debug
};

struct MqttEvent {
    enum Kind { Status, Message } kind = Status;
    bool connected = false;
    int status = MQTT_NOT_CONNECTED;
    std::string topic;
    std::string payload; // bytes as received
};

class MqttClient {
public:
    // `notify` is called (on the network thread) whenever an event was queued.
    MqttClient();
    ~MqttClient();
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    // Starts connecting with a clean session (after stopping an earlier connection). False when
    // the connection cannot even be started (bad settings, TLS set-up); the reason is queued as a
    // status event and written to the library log.
    bool start(const MqttSettings& settings);
    // Disconnects, stops and joins the network thread. Safe to call at any time.
    void stop();
    // The broker accepted the connection and it has not been lost since (network thread's view).
    bool connected() const { return connected_; }
    // The packet identifier, or 0 when nothing was sent.
    int subscribe(const std::string& topic, int qos);
    int unsubscribe(const std::string& topic);
    int publish(const std::string& topic, const std::string& payload, int qos);

    // The events queued since the last call, oldest first.
    std::vector<MqttEvent> takeEvents();

private:
    void run();
    void queue(MqttEvent event);
    void queueStatus(bool connected, int status);
    void logLine(int level, const char* text);
    bool waitStop(int ms);
    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message);
    static void onLog(mosquitto*, void* self, int level, const char* text);

    MqttSettings settings_;
    mosquitto* mosq_ = nullptr;
    void* sslContext_ = nullptr; // SSL_CTX, ours; freed after the handle
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> connected_{false};
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    std::mutex eventsMutex_;
    std::deque<MqttEvent> events_;
    std::mutex logMutex_;
};
