#pragma once
// TDM, the hub of the card-payment side: created once at start-up and reached by every other
// module through the global `DM`. It holds for the whole run what the request pipeline, the
// terminal drivers, printing, the tray commands and the settings window share: the configuration
// (config_pay.ini), the two TCP links (card terminal, print manager), the terminal drivers, the
// current transaction result and the state of the input document.
//
// Main thread only: nothing here is locked.
#include "hub/PayConfig.h"
#include "hub/TransactionResult.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <string>

class Clock;

// Where a TCP link goes and how long it waits (milliseconds).
struct LinkSettings {
    std::string host;
    std::uint16_t port = 0;
    int connectTimeout = 0;
    int readTimeout = 0;
};

class TDM {
public:
    // Sets `DM` to the new hub before anything else is built (the drivers built inside the hub
    // already reach it through DM), loads exeDir/config_pay.ini, creates exeDir/RB_INFO when it
    // is missing and configures both links without connecting them. Only one hub may exist at a
    // time: a second one throws std::logic_error.
    TDM(const std::filesystem::path& exeDir, Clock& clock);
    // Closes both links; clears `DM`. No request, lock or answer file is touched.
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // Closes both links: the connected flags are false afterwards. Never throws; runs at
    // destruction.
    void DataModuleDestroy() noexcept;

    // The one configuration record; callers read and change its fields in place.
    PayConfig& config() { return payConfig; }
    const PayConfig& config() const { return payConfig; }
    // Reads `dir` + "config_pay.ini" (dir ends with a separator) with the installation's settings
    // password as the default of psw. Afterwards an empty request-file or result-file path falls
    // back to "file_in.json" / "outCorvane.json" in the program's folder, after every load: a
    // reload after a save must not leave the poller watching "" or results written nowhere.
    bool loadConfig(const std::string& dir);
    // Writes the record to `dir` + "config_pay.ini".
    bool saveConfig(const std::string& dir);

    // Replaces `result` by a fresh record for an operation of type `type` (times: now; terminal
    // ID: the configured one). `lastTransaction` keeps its values.
    void beginTransaction(int type);

    // Rewrites the result file ([program] output_path) with the document of `result` (see
    // exchange/ResultJson.h). Failures to open the file are silent.
    void writeResultJson();

    // The clock the hub was built with: the drivers date their answers and count their waits by it.
    Clock& clock() const { return clock_; }

    // Aim a link: the settings of the link and the matching fields of the configuration take the
    // given values; the link is marked configured and not connected. No connection is opened.
    // The TCP client itself (and its disconnect step) arrives with the link operations.
    bool configureTerminalLink(const std::string& host, int port, int connectTimeout,
                               int readTimeout, int pollInterval);
    bool configurePrintManagerLink(const std::string& host, int port, int connectTimeout,
                                   int readTimeout, int infoWait);
    const LinkSettings& terminalLinkSettings() const { return termLink_; }
    const LinkSettings& printManagerLinkSettings() const { return pmLink_; }

private:
    // Points DM at the hub for exactly the hub's lifetime: first member, so DM is set before any
    // other member is built and cleared after the last one is gone (also when construction fails).
    class Registration {
    public:
        explicit Registration(TDM* hub);
        ~Registration();
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

    private:
        TDM* hub_;
    };
    Registration registration_;
    Clock& clock_;
    // The two TCP links, built before the other members: IdTCPClientTerm (card terminal) and
    // IdTCPClientRb (print manager). Until the link operations come, a link is its settings.
    LinkSettings termLink_;
    LinkSettings pmLink_;

public:
    // The input document of the current request (written by the document conversion and the
    // request processing, read by the poller and the document hand-over).
    bool documentPending = false;   // still to be handed to the print manager
    bool docKindA = false;          // first ESC command letter in cmdLetterSetA
    bool docKindC = false;          // ... in cmdLetterSetC
    bool docKindB = false;          // ... in cmdLetterSetB (the hand-over expects no answer)
    bool docKindD = false;          // ... in cmdLetterSetD
    bool docHasCardPayment = false; // the document carries a card-payment amount
    QString statusText;             // last status text of the links
    bool termConfigured = false;
    bool termConnected = false;
    bool pmConnected = false;
    bool pmConfigured = false;
    std::string inputDocument; // from its first ESC through the next ESC 'e'

private:
    PayConfig payConfig;

public:
    TransactionResult result;           // the current terminal operation's outcome
    LastTransactionRef lastTransaction; // not reset by beginTransaction

    // The terminal ID a debug-log record names: the configured one for an ECR2 terminal, the
    // current result's for a PRSK05 terminal (its answers report it), empty without a terminal.
    std::string terminalId() const;

private:
    // Installs the debug-log context (which reads the switches and terminal IDs of this hub at
    // every record) for exactly as long as the members it reads exist, so that the drivers can
    // log while they are built and destroyed, and nothing reads a half-destroyed hub.
    class LogRegistration {
    public:
        LogRegistration(TDM& hub, const std::filesystem::path& exeDir);
        ~LogRegistration();
        LogRegistration(const LogRegistration&) = delete;
        LogRegistration& operator=(const LogRegistration&) = delete;
    };
    LogRegistration logRegistration_;

public:
    // The terminal drivers follow here, held by value and built in this order after the members
    // above (the ECR2 driver's constructor already uses the hub through DM):
    //   GpTerminal gpTerminal;     (ECR2)
    //   CsobTerminal csobTerminal; (PRSK05)
};

// The one hub, set while it exists.
extern TDM* DM;
