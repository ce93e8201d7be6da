#pragma once
// The QR service's side of a payment in tests: its integrity hash, a notification payload and a
// publisher that keeps sending one until it is destroyed.
#include "fakes/ServiceMqttClient.h"

#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

// The service's hash of its notification, computed here from the input text the service hashes.
inline std::string serviceHash(const std::string& input) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

inline std::string notification(const std::string& id, const std::string& hash,
                                const std::string& status = "ACCC",
                                const std::string& currency = "EUR") {
    return R"({"transactionStatus":")" + status + R"(","amount":"25.00","currency":")" + currency +
           R"(","endToEndId":")" + id + R"(","dataIntegrityHash":")" + hash +
           R"(","creditorName":"Obchod","receivedAt":"2025-03-05T14:25:30Z"})";
}

// Publishes one payload again and again until it is destroyed: the payment wait subscribes at a
// moment the test does not know, and a message before the subscription is not delivered.
class Publisher {
public:
    Publisher(ServiceMqttClient& service, std::string topic, std::string payload)
        : thread_([&service, topic = std::move(topic), payload = std::move(payload), this] {
              while (!stop_) {
                  service.publish(topic, payload);
                  std::this_thread::sleep_for(std::chrono::milliseconds(150));
              }
          }) {}
    ~Publisher() {
        stop_ = true;
        thread_.join();
    }
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
