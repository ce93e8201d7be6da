/*
 * Plays the QR service against a broker over one TLS connection: its callbacks record requests,
 * send replies and count deliveries. The constructor starts libmosquitto's loop thread, where the
 * callbacks run, while the public methods run on the test's thread. The two sides meet in the
 * atomics connected_ and published_, which waitFor polls, and in idAnswer_ and requests_, which
 * mutex_ guards.
 */
#include "fakes/ServiceMqttClient.h"

#include "fakes/QrCertificates.h"

#include <mosquitto.h>

#include <chrono>
#include <thread>

namespace {

// Polls every 10 ms and gives up with false after 10 seconds, so a broker that never answers
// cannot hang the test run. The condition reads what the loop thread changes, hence the atomics.
template <typename Done> bool waitFor(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

ServiceMqttClient::ServiceMqttClient(int port) {
    mosquitto_lib_init();
    mosq_ = mosquitto_new("lumira-test-service", true, this);
    const QrCertificates& c = qrCertificates();
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_tls_set(mosq_, c.caPem.c_str(), nullptr, c.serviceCert.c_str(), c.serviceKey.c_str(),
                      nullptr);
    // Set before the loop thread starts, so that the broker's answer to the connect finds
    // onConnect in place.
    mosquitto_connect_callback_set(mosq_, &ServiceMqttClient::onConnect);
    mosquitto_message_callback_set(mosq_, &ServiceMqttClient::onMessage);
    mosquitto_publish_callback_set(mosq_, &ServiceMqttClient::onPublish);
    if (mosquitto_connect(mosq_, "localhost", port, 30) == MOSQ_ERR_SUCCESS &&
        mosquitto_loop_start(mosq_) == MOSQ_ERR_SUCCESS) {
        waitFor([this] { return connected_.load(); });
    }
}

ServiceMqttClient::~ServiceMqttClient() {
    // The loop thread ends by itself once the disconnect is through; cancelling it could leave
    // one of the library's mutexes locked.
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, false);
    mosquitto_destroy(mosq_);
}

void ServiceMqttClient::answerIdRequests(const std::string& payload) {
    std::lock_guard lock(mutex_);
    idAnswer_ = payload;
}

bool ServiceMqttClient::publish(const std::string& topic, const std::string& payload) {
    // Taken before the send: the loop thread may count the acknowledgement before waitFor looks
    // for the first time.
    const int before = published_;
    return mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), 1, false) == MOSQ_ERR_SUCCESS &&
           waitFor([&] { return published_ > before; });
}

std::vector<std::string> ServiceMqttClient::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void ServiceMqttClient::onConnect(mosquitto* mosq, void* self, int rc) {
    if (rc == 0) {
        mosquitto_subscribe(mosq, nullptr, "TRANSACTIONS/#", 1);
        static_cast<ServiceMqttClient*>(self)->connected_ = true;
    }
}

void ServiceMqttClient::onMessage(mosquitto* mosq, void* self, const mosquitto_message* message) {
    auto* client = static_cast<ServiceMqttClient*>(self);
    const std::string topic = message->topic;
    // An MQTT payload has a length and no terminating zero.
    const std::string payload(static_cast<const char*>(message->payload),
                              static_cast<std::size_t>(message->payloadlen));
    std::string answer;
    {
        std::lock_guard lock(client->mutex_);
        client->requests_.push_back(topic + " " + payload);
        answer = client->idAnswer_;
    }
    const std::string prefix = "TRANSACTIONS/";
    if (!answer.empty() && topic.rfind(prefix, 0) == 0) {
        // A request on "TRANSACTIONS/VAT/POKL" is answered on "VAT/POKL", which this client's own
        // subscription does not match.
        const std::string reply = topic.substr(prefix.size());
        // Retained: the client drops what its first subscription brings and takes what its
        // second subscription receives.
        mosquitto_publish(mosq, nullptr, reply.c_str(), static_cast<int>(answer.size()),
                          answer.data(), 1, true);
    }
}

// For QoS 1 the library calls this once the broker has acknowledged the message, which is what
// publish() waits for.
void ServiceMqttClient::onPublish(mosquitto*, void* self, int) {
    ++static_cast<ServiceMqttClient*>(self)->published_;
}
