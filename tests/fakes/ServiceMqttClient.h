#pragma once
// The QR service's side of the broker in the tests: an MQTT client of its own (libmosquitto with
// its own loop thread and the service's certificate) that answers identifier requests on
// "TRANSACTIONS/<VAT>/<POKL>" and publishes payment notifications. Independent of the client
// under test.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

struct mosquitto;

class ServiceMqttClient {
public:
    // Connects to the broker on 127.0.0.1 `port` as "localhost"; connected() tells.
    explicit ServiceMqttClient(int port);
    ~ServiceMqttClient();
    ServiceMqttClient(const ServiceMqttClient&) = delete;
    ServiceMqttClient& operator=(const ServiceMqttClient&) = delete;

    bool connected() const { return connected_; }
    // Answers every identifier request on "TRANSACTIONS/#" with `payload` on the topic that
    // follows "TRANSACTIONS/", retained; an empty payload answers nothing.
    void answerIdRequests(const std::string& payload);
    // Publishes with QoS 1; waits until the broker has it.
    bool publish(const std::string& topic, const std::string& payload);
    // The identifier requests seen (topic and payload).
    std::vector<std::string> requests() const;

private:
    static void onConnect(mosquitto*, void*, int);
    static void onMessage(mosquitto*, void*, const struct mosquitto_message*);
    static void onPublish(mosquitto*, void*, int);

    mosquitto* mosq_ = nullptr;
    std::atomic<bool> connected_{false};
    std::atomic<int> published_{0};
    mutable std::mutex mutex_;
    std::string idAnswer_;
    std::vector<std::string> requests_;
};
