/*
 * Runs one MQTT connection over TLS on a worker thread and hands its status changes and messages
 * to the owner as queued events. start builds the TLS context and the mosquitto client, then
 * launches run, which drives the network loop and reconnects; the library's callbacks put events
 * in the queue and takeEvents empties it. The queue, the log and the stop signal each have their
 * own mutex. stop must end the worker before the client and its context are released, and start
 * calls it first, so an object can be started again.
 */
#include "Utils/MqttClient.h"

#include "common/Conversions.h"
#include "platform/Files.h"

#include <mosquitto.h>
#include <openssl/crypto.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <poll.h>

#include <memory>

namespace {

// The library's initialisation is process-wide, so call_once lets several clients be constructed,
// even at the same time, with a single call.
void initLibraryOnce() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Deleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// The BIO reads the string's memory without copying it, so the text must outlive the returned
// object.
std::unique_ptr<BIO, BioDeleter> memoryBio(const std::string& text) {
    return std::unique_ptr<BIO, BioDeleter>(
        BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

// Our TLS context: TLS 1.2 only, the client certificate and key from memory, the broker verified
// against the CA bundle and by its host name. Null when any piece is missing or does not load.
SSL_CTX* makeTlsContext(const MqttSettings& s, std::string& why) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (ctx == nullptr) {
        why = "no TLS context";
        return nullptr;
    }
    // Every failure after the context exists goes through here, so it is freed exactly once and
    // the caller gets a reason. On success the caller owns the context.
    auto fail = [&](const char* reason) {
        why = reason;
        SSL_CTX_free(ctx);
        return nullptr;
    };
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
    const auto certBio = memoryBio(s.certPem);
    std::unique_ptr<X509, X509Deleter> cert(
        certBio ? PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr) : nullptr);
    const auto keyBio = memoryBio(s.keyPem);
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(
        keyBio ? PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr) : nullptr);
    // The context takes its own references to the certificate and key, so the local owners may
    // release theirs on return. The last check makes sure that the two belong together.
    if (!cert || !key || SSL_CTX_use_certificate(ctx, cert.get()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, key.get()) != 1 || SSL_CTX_check_private_key(ctx) != 1) {
        return fail("the client certificate or its key does not load");
    }
    if (SSL_CTX_load_verify_locations(ctx, s.caBundle.c_str(), nullptr) != 1) {
        return fail("the CA bundle does not load");
    }
    // In a client, SSL_VERIFY_PEER makes the handshake fail when the broker's certificate does not
    // verify.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    X509_VERIFY_PARAM* param = SSL_CTX_get0_param(ctx);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // A broker given by its address is checked against the certificate's IP addresses.
    in6_addr ignored{};
    // inet_pton serves only to recognise a literal address; the parsed bytes are not used, and
    // in6_addr is large enough for both families.
    const bool address = ::inet_pton(AF_INET, s.host.c_str(), &ignored) == 1 ||
                         ::inet_pton(AF_INET6, s.host.c_str(), &ignored) == 1;
    if ((address ? X509_VERIFY_PARAM_set1_ip_asc(param, s.host.c_str())
                 : X509_VERIFY_PARAM_set1_host(param, s.host.c_str(), s.host.size())) != 1) {
        return fail("the broker host cannot be checked");
    }
    return ctx;
}

// The library's log kinds on the levels of [NOPSRV] LOG.
int levelOf(int mosquittoLevel) {
    switch (mosquittoLevel) {
    case MOSQ_LOG_ERR:
        return 2;
    case MOSQ_LOG_WARNING:
        return 3;
    case MOSQ_LOG_NOTICE:
    case MOSQ_LOG_INFO:
    case MOSQ_LOG_SUBSCRIBE:
    case MOSQ_LOG_UNSUBSCRIBE:
        return 4;
    default:
        return 5;
    }
}

// The socket of a connection still being made was refused or closed by the peer.
bool socketFailed(int fd) {
    // No socket exists yet, which does not count as a failure.
    if (fd < 0) {
        return false;
    }
    // The zero time-out makes poll return at once, so the network loop is not held up.
    pollfd p{fd, POLLOUT, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

const char* levelName(int level) {
    // Index 0 is a filler that lets levels 1 to 5 index the table directly.
    static const char* names[] = {"", "FATAL", "ERROR", "WARNING", "INFO", "DEBUG"};
    return level >= 1 && level <= 5 ? names[level] : "DEBUG";
}

} // namespace

MqttClient::MqttClient() {
    initLibraryOnce();
}

MqttClient::~MqttClient() {
    stop();
}

// True means that the worker is running, not that the broker has answered; that comes later as a
// status event. On failure the reason is logged and an error status is queued.
bool MqttClient::start(const MqttSettings& settings) {
    // The old worker reads settings_ and mosq_ without a lock, so it must be gone before either is
    // replaced.
    stop();
    {
        // What the earlier connection reported is moot now.
        std::lock_guard lock(eventsMutex_);
        events_.clear();
    }
    settings_ = settings;
    // A negative value becomes 0, which turns keep-alive off, and 3 becomes 5.
    if (settings_.keepAliveSeconds < 0) {
        settings_.keepAliveSeconds = 0;
    } else if (settings_.keepAliveSeconds > 0 && settings_.keepAliveSeconds < 5) {
        settings_.keepAliveSeconds = 5; // the library refuses less
    }
    std::string why;
    SSL_CTX* ctx = makeTlsContext(settings_, why);
    mosq_ = ctx != nullptr ? mosquitto_new(settings_.clientId.c_str(), true, this) : nullptr;
    if (mosq_ == nullptr) {
        // If the context was made but the client was not, nobody else owns the context yet, so it
        // is freed here; otherwise makeTlsContext has already filled in the reason.
        if (ctx != nullptr) {
            SSL_CTX_free(ctx);
            why = "no MQTT client";
        }
        logLine(2, ("Cannot connect: " + why).c_str());
        queueStatus(false, MQTT_UNSPECIFIED_ERROR);
        return false;
    }
    sslContext_ = ctx;
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_void_option(mosq_, MOSQ_OPT_SSL_CTX, ctx);
    // Keeps the library from applying its own default TLS options to the context prepared above.
    mosquitto_int_option(mosq_, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
    // Tells the library that other threads may subscribe or publish while run drives the loop.
    mosquitto_threaded_set(mosq_, true);
    mosquitto_connect_callback_set(mosq_, &MqttClient::onConnect);
    mosquitto_disconnect_callback_set(mosq_, &MqttClient::onDisconnect);
    mosquitto_message_callback_set(mosq_, &MqttClient::onMessage);
    mosquitto_log_callback_set(mosq_, &MqttClient::onLog);
    // An earlier stop left the flag set; it must be cleared before the thread starts, or run would
    // leave its loop at once.
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

// Can be called repeatedly or before any start. It must not be called on the worker thread, which
// would then try to join itself.
void MqttClient::stop() {
    if (thread_.joinable()) {
        {
            // Setting the flag under the mutex keeps the signal from falling between waitStop's
            // check of the flag and its sleep, where it would be missed.
            std::lock_guard lock(stopMutex_);
            stopping_ = true;
        }
        stopSignal_.notify_all();
        thread_.join();
    }
    if (mosq_ != nullptr) {
        // The worker has been joined, so nothing is looping on the client any more. It goes before
        // our reference to the context it uses.
        mosquitto_destroy(mosq_);
        mosq_ = nullptr;
    }
    if (sslContext_ != nullptr) {
        SSL_CTX_free(static_cast<SSL_CTX*>(sslContext_));
        sslContext_ = nullptr;
    }
    connected_ = false;
    // The private key is overwritten before the string is cleared, since clear alone leaves the
    // bytes in memory.
    OPENSSL_cleanse(settings_.keyPem.data(), settings_.keyPem.size());
    settings_.keyPem.clear();
}

// Returns true as soon as a stop is requested, false when the time has passed. The predicate also
// covers a stop requested before the wait and spurious wake-ups.
bool MqttClient::waitStop(int ms) {
    std::unique_lock lock(stopMutex_);
    return stopSignal_.wait_for(lock, std::chrono::milliseconds(ms),
                                [this] { return stopping_.load(); });
}

// rc carries the state of the connection: while it is a success the loop is driven, and any other
// value leads to the report, the pause and the reconnect, whose result is the next rc.
void MqttClient::run() {
    queueStatus(false, MQTT_CONNECTING);
    int rc = mosquitto_connect_async(mosq_, settings_.host.c_str(), settings_.port,
                                     settings_.keepAliveSeconds);
    while (!stopping_) {
        if (rc == MOSQ_ERR_SUCCESS) {
            // The wait is limited to 100 ms so that a stop request is noticed soon even on a
            // silent connection.
            rc = mosquitto_loop(mosq_, 100, 1);
            if (rc == MOSQ_ERR_SUCCESS && !connected_ && socketFailed(mosquitto_socket(mosq_))) {
                // The library keeps looping over a TLS handshake on a refused or closed socket.
                rc = MOSQ_ERR_CONN_REFUSED;
            }
            continue;
        }
        // The connection failed or was lost.
        if (rc != MOSQ_ERR_NO_CONN && rc != MOSQ_ERR_CONN_LOST) {
            logLine(2, mosquitto_strerror(rc));
        }
        // When onDisconnect has already reported a loss, connected_ is false and rc is
        // MOSQ_ERR_CONN_LOST, so no second status is queued. Other codes are reported even if the
        // connection never stood.
        if (connected_.exchange(false) || rc != MOSQ_ERR_CONN_LOST) {
            queueStatus(false, MQTT_CONNECTION_LOST);
        }
        // Without a reconnect interval the first failure ends the thread; a stop during the pause
        // ends it too.
        if (settings_.reconnectSeconds <= 0 || waitStop(settings_.reconnectSeconds * 1000)) {
            break;
        }
        queueStatus(false, MQTT_RECONNECTING);
        rc = mosquitto_reconnect_async(mosq_);
    }
    if (connected_) {
        // Send DISCONNECT before the thread ends; a broker that does not close ends it in time.
        mosquitto_disconnect(mosq_);
        // At most 20 passes of 50 ms, about one second; a loop error, such as the closed
        // connection, ends it earlier.
        for (int i = 0; i < 20 && mosquitto_loop(mosq_, 50, 1) == MOSQ_ERR_SUCCESS; ++i) {
        }
        connected_ = false;
    }
}

// Events come from the worker's callbacks and also from start on the caller's thread, hence the
// lock.
void MqttClient::queue(MqttEvent event) {
    std::lock_guard lock(eventsMutex_);
    events_.push_back(std::move(event));
}

void MqttClient::queueStatus(bool connected, int status) {
    MqttEvent event;
    event.kind = MqttEvent::Status;
    event.connected = connected;
    event.status = status;
    queue(std::move(event));
}

std::vector<MqttEvent> MqttClient::takeEvents() {
    std::lock_guard lock(eventsMutex_);
    // The events are moved out and the queue cleared under one lock, so each is delivered once, in
    // the order queued.
    std::vector<MqttEvent> taken(std::make_move_iterator(events_.begin()),
                                 std::make_move_iterator(events_.end()));
    events_.clear();
    return taken;
}

// Returns the message id the library assigned, or 0 when there is no client or the request was
// refused. The id does not mean that the broker has accepted it. mosq_ is read without a lock, so
// this call must not overlap start or stop, and the same goes for unsubscribe and publish.
int MqttClient::subscribe(const std::string& topic, int qos) {
    int mid = 0;
    if (mosq_ == nullptr ||
        mosquitto_subscribe(mosq_, &mid, topic.c_str(), qos) != MOSQ_ERR_SUCCESS) {
        return 0;
    }
    return mid;
}

int MqttClient::unsubscribe(const std::string& topic) {
    int mid = 0;
    if (mosq_ == nullptr || mosquitto_unsubscribe(mosq_, &mid, topic.c_str()) != MOSQ_ERR_SUCCESS) {
        return 0;
    }
    return mid;
}

// The length is passed explicitly, so the payload may contain zero bytes; the last argument,
// false, means the message is not retained.
int MqttClient::publish(const std::string& topic, const std::string& payload, int qos) {
    int mid = 0;
    if (mosq_ == nullptr ||
        mosquitto_publish(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), qos, false) != MOSQ_ERR_SUCCESS) {
        return 0;
    }
    return mid;
}

void MqttClient::logLine(int level, const char* text) {
    // A higher level is more detail: with logLevel 3, errors (2) and warnings (3) are written and
    // level 4 is dropped.
    if (settings_.logLevel <= 0 || level > settings_.logLevel || settings_.logFile.empty()) {
        return;
    }
    std::lock_guard lock(logMutex_);
    const std::string line = dateTimeToText(DT_NOW, DateTime::currentLocal()) + " [" +
                             levelName(level) + "] " + text + "\r\n";
    // Like every file of ours: never through a link planted at the path, never into a FIFO. A
    // line that cannot be written is dropped.
    std::string error;
    systemFiles().appendFile(settings_.logFile, line, error);
}

// The callbacks are static because the library is a C interface; self is the pointer given to
// mosquitto_new.
void MqttClient::onConnect(mosquitto*, void* self, int rc) {
    auto* client = static_cast<MqttClient*>(self);
    if (rc == 0) {
        client->connected_ = true;
        client->queueStatus(true, MQTT_CONNECTED);
    } else {
        // CONNACK refusals 1..5 carry the numbers of the status names.
        client->queueStatus(false, rc >= 1 && rc <= 5 ? rc : MQTT_UNSPECIFIED_ERROR);
    }
}

void MqttClient::onDisconnect(mosquitto*, void* self, int rc) {
    auto* client = static_cast<MqttClient*>(self);
    // The exchange lets only one of this callback and run report the end of a standing connection.
    // An rc of 0 means that the client itself asked to disconnect.
    if (client->connected_.exchange(false)) {
        client->queueStatus(false, rc == 0 ? MQTT_NOT_CONNECTED : MQTT_CONNECTION_LOST);
    }
}

// The library owns the message and frees it after the callback, so topic and payload are copied
// into the event. An empty payload still gives an event.
void MqttClient::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    MqttEvent event;
    event.kind = MqttEvent::Message;
    event.topic = message->topic != nullptr ? message->topic : "";
    if (message->payload != nullptr && message->payloadlen > 0) {
        event.payload.assign(static_cast<const char*>(message->payload),
                             static_cast<std::size_t>(message->payloadlen));
    }
    static_cast<MqttClient*>(self)->queue(std::move(event));
}

void MqttClient::onLog(mosquitto*, void* self, int level, const char* text) {
    static_cast<MqttClient*>(self)->logLine(levelOf(level), text);
}
