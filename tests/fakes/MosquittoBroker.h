#pragma once
// A real mosquitto broker for the QR tests: 127.0.0.1 on a free port, one TLS 1.2 listener that
// requires a client certificate signed by the test CA. Started by the constructor and stopped (by
// its process id) by stop() or the destructor; start() brings it back on the same port. A broker
// may miss a SIGTERM that comes early: one that has not ended within a few seconds is killed.
#include "support/TempDir.h"

#include <sys/types.h>

#include <string>

class MosquittoBroker {
public:
    // `program`: the broker's executable, looked up in PATH unless it holds a '/'.
    explicit MosquittoBroker(std::string program = "mosquitto");
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    int port() const { return port_; }
    // Starts the broker and waits (up to 10 s) until it accepts connections; false when it
    // does not.
    bool start();
    void stop();
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The broker's own log.
    std::string log() const;

private:
    TempDir dir_;
    std::string program_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// A free TCP port of 127.0.0.1 at the time of the call.
int freeLoopbackPort();
