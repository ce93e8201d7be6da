#pragma once
// A real mosquitto broker for the QR tests: 127.0.0.1 on a free port, one TLS 1.2 listener that
// requires a client certificate signed by the test CA. Started by the constructor and stopped (by
// its process id) by stop() or the destructor; start() brings it back on the same port.
#include "support/TempDir.h"

#include <sys/types.h>

#include <string>

class MosquittoBroker {
public:
    MosquittoBroker();
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    int port() const { return port_; }
    // Starts the broker and waits (up to 10 s) until it accepts connections; false when it
    // does not.
    bool start();
    void stop();
    bool running() const { return pid_ > 0; }
    // The broker's own log.
    std::string log() const;

private:
    TempDir dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// A free TCP port of 127.0.0.1 at the time of the call.
int freeLoopbackPort();
