#pragma once
// Guards that put one of the hub's TCP links back on the settings the configuration had when the
// guard was made, however the scope ends. A test of the settings window or a slip print aims a
// link elsewhere for a moment; left there, every later card payment or register document would
// go to that address.
//
// A link that cannot be aimed back is logged; the print-manager guard's line may begin with the
// caller's own prefix (the slip printing's "QR slip: ").
//
// Main thread only, as the hub.
#include <string>

class TDM;

// The terminal link: host, port, both timeouts and the scan interval.
class TerminalLinkAimBack {
public:
    explicit TerminalLinkAimBack(TDM& hub);
    ~TerminalLinkAimBack();
    TerminalLinkAimBack(const TerminalLinkAimBack&) = delete;
    TerminalLinkAimBack& operator=(const TerminalLinkAimBack&) = delete;

private:
    TDM& hub_;
    std::string host_;
    int port_;
    int connectTimeout_;
    int readTimeout_;
    int scan_;
};

// The print-manager link: host, port, both timeouts and the info wait.
class PrintManagerLinkAimBack {
public:
    explicit PrintManagerLinkAimBack(TDM& hub, std::string logPrefix = {});
    ~PrintManagerLinkAimBack();
    PrintManagerLinkAimBack(const PrintManagerLinkAimBack&) = delete;
    PrintManagerLinkAimBack& operator=(const PrintManagerLinkAimBack&) = delete;

private:
    TDM& hub_;
    std::string logPrefix_;
    std::string host_;
    int port_;
    int connectTimeout_;
    int readTimeout_;
    int info_;
};
