#pragma once
// TDM, the hub of the card-payment side: created once at start-up and handed by reference to
// every other module that uses it. It holds for the whole run what the request pipeline, the
// terminal drivers, printing, the tray commands and the settings window share: the configuration
// (config_pay.ini), the two TCP links (card terminal, print manager), the terminal drivers, the
// current transaction result and the state of the input document.
//
// Main thread only: nothing here is locked.
#include "hub/InstallationSettings.h"
#include "hub/OperationGuard.h"
#include "hub/PayConfig.h"
#include "hub/ReceiptTexts.h"
#include "hub/TerminalDrivers.h"
#include "hub/TransactionResult.h"
#include "platform/TcpClient.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class Clock;
class Files;

// Where a TCP link goes and how long it waits (milliseconds). The waits are always above 0: a
// setting of 0 or less stands for the link's default (see TDM::configureTerminalLink).
struct LinkSettings {
    std::string host;
    std::uint16_t port = 0;
    int connectTimeout = 0;
    int readTimeout = 0;
};

class TDM {
public:
    // Loads exeDir/config_pay.ini, creates exeDir/RB_INFO when it
    // is missing and configures both links without connecting them. Only one hub may exist at a
    // time: a second one throws std::logic_error. Of `installation` the hub keeps the default
    // settings password.
    TDM(const std::filesystem::path& exeDir, Clock& clock,
        const InstallationSettings& installation);
    // Closes both links. No request, lock or answer file is touched.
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
    // False when the file exists but cannot be read; its keys then take their defaults. The
    // record's link timeouts of 0 or less become the links' defaults.
    bool loadConfig(const std::string& dir);
    // Writes the record to `dir` + "config_pay.ini": into the file it was last loaded from, only
    // the keys whose value changed since that load, so every other line keeps the text read; the
    // file is replaced once, through files().
    bool saveConfig(const std::string& dir);

    // Replaces `result` by a fresh record for an operation of type `type` (times: now; terminal
    // ID: the configured one). `lastTransaction` keeps its values.
    void beginTransaction(int type);

    // Rewrites the result file ([program] output_path, a relative one under the program's
    // folder) with the document of `result` (see exchange/ResultJson.h), through files(), never
    // through a link at that path, and makes it durable (synced) before it returns. A file that
    // cannot be opened or is not written completely leaves an error record in the debug log, and
    // when the result is an approved operation that moved money (purchase, refund, reversal,
    // withdrawal, cancellation, cash back) a warning box naming the file and the amount; the
    // caller is not stopped (the operation has run). True when the document was written whole and
    // synced (see resultWritten). During a detection that withholds the result (detectTerminal),
    // nothing is written.
    bool writeResultJson();

    // The clock the hub was built with: the drivers date their answers and count their waits by it.
    Clock& clock() const { return clock_; }
    // The files service the result file and config_pay.ini are written through (the system's;
    // tests inject faults).
    Files& files() const { return *files_; }
    // The one-operation lock over both links: every entry point takes an OperationGuard on it.
    OperationLock& operations() { return operations_; }
    void setFiles(Files& files) { files_ = &files; }

    // ---- The TCP links (TerminalLink.cpp, PrintManagerLink.cpp) ----
    //
    // Errors: a failed connect raises payException -2000 "Connecting timeout."; a failed write
    // -2002; a read on a link that is not connected -2003 "tcpRead() - not connected". Other
    // failures of a read (peer closed, socket error, line too long) pass as the client's
    // TcpError; a read timeout is "no byte" unless the caller asks for it to be raised, then it
    // is a TcpError of kind ReadTimeout. `link` is one of the two clients below (any other
    // client throws std::invalid_argument).

    // Aim the terminal link: disconnect it, take the host, the low 16 bits of the port and the
    // timeouts, store the five values in the configuration. No connection is opened. A timeout
    // of 0 or less would let a silent terminal hold the main thread for ever (and divide the
    // drivers' answer budget by zero): it stands for the default, 5000 ms, in the link and in the
    // configuration.
    bool configureTerminalLink(const std::string& host, int port, int connectTimeout,
                               int readTimeout, int pollInterval);
    // Connects the terminal link unless it is connected; without a configured terminal (type
    // NONE) nothing is opened and the answer is true.
    bool connectTerminal();
    // Logs "TERM Disconnected", drops unread input and closes the terminal link. Never throws.
    void disconnectTerminal() noexcept;
    // The link's connected flag is set and its socket is open; on the terminal link also the
    // terminal has not closed its side (bytes it sent before closing still count as open).
    bool isConnected(TcpClient& link);
    // Connects the link unless it is connected; true, or -2000 (status text "Connecting
    // timeout.") after an error record in the debug log with the reason the connect failed.
    bool ensureConnected(TcpClient& link);
    // Writes bytes from `offset` to the end in one piece: -2002 "tcpWrite() - not connected" on a
    // link that is not connected, -2002 on a failed write. Throws std::out_of_range for an
    // offset outside the bytes.
    bool tcpWrite(TcpClient& link, const std::string& bytes, int offset = 0);
    // One control byte; false (nothing sent) on a link that is not connected, -2002 on a failed
    // write.
    bool sendByte(TcpClient& link, std::uint8_t byte);
    // One byte within the link's read timeout; a timeout above 0 first becomes the link's read
    // timeout for this and every later read. On a timeout: false with `byte` untouched, or
    // TcpError ReadTimeout with raiseOnTimeout.
    bool readByte(TcpClient& link, std::uint8_t& byte, int timeout, bool raiseOnTimeout);
    // One byte from the terminal: false with byte 0 on a read timeout.
    bool readTerminalByte(std::uint8_t& byte);
    // One byte from the terminal, 0 on a read timeout (as for a received 0).
    std::uint8_t terminalByte();
    // Reads the terminal until `first` or `second` arrives, dropping every other byte: `first`
    // when it came, 0 when `second` came, a read timed out or other bytes kept coming for
    // [timeouts] cardTimeout on the hub clock.
    std::uint8_t waitForEitherByte(std::uint8_t first, std::uint8_t second);
    // The same, ending also at `untilTickMs` on the hub clock (TDM::clock().tickMs()): nothing is
    // read once that moment has passed.
    std::uint8_t waitForEitherByte(std::uint8_t first, std::uint8_t second,
                                   std::int64_t untilTickMs);
    // Drops unread input. Our client writes at once and buffers no output, so clearOutput has
    // nothing to drop.
    void clearBuffers(TcpClient& link, bool clearInput, bool clearOutput);
    // The terminal link is open (connected as needed; always with type NONE); with force the
    // terminal must also answer ENQ with ACK. Any error gives false.
    bool isTerminalAlive(bool force);

    // Aim the print-manager link as configureTerminalLink does (default timeouts: connect 7000,
    // read 15000 ms); infoWait goes to the configuration only.
    bool configurePrintManagerLink(const std::string& host, int port, int connectTimeout,
                                   int readTimeout, int infoWait);
    // Aim the print-manager link at another address with the configured timeouts; the address
    // stays in the configuration (pmHost, pmPort) until the next configure or retarget.
    bool retargetPrintManagerLink(const std::string& host, int port);
    // Logs the bytes (LOG_TO_LZDEV) and sends them with sendBytes.
    bool printManagerSend(const std::string& bytes);
    // Connects the link as needed and writes the bytes; -2000 / -2002 as above.
    bool sendBytes(TcpClient& link, const std::string& bytes);
    // Exactly count bytes, or empty when they did not all come within the read timeout (those
    // that came stay unread until the link is disconnected). Logged with LOG_FROM_LZDEV. Bytes
    // are handed back exactly as received: the print manager's status answers are binary.
    std::string printManagerRead(int count);
    // The bytes before the terminator (CR LF instead when crlf), which is consumed. A timeout
    // gives empty; with raiseOnEmpty an empty answer raises -2003 "tcpRead() - timeout".
    // Logged with LOG_FROM_LZDEV.
    std::string printManagerReadUntil(char terminator, bool crlf, bool raiseOnEmpty);
    // Exactly count bytes; on a timeout empty, or TcpError ReadTimeout with raiseOnTimeout.
    std::string tcpRead(TcpClient& link, int count, bool raiseOnTimeout);
    // Up to the terminator as printManagerReadUntil reads. A lone character would silently
    // choose the byte-count overload, hence the deleted one.
    std::string tcpRead(TcpClient& link, const std::string& terminator, bool raiseOnEmpty);
    std::string tcpRead(TcpClient& link, char terminator, bool raiseOnEmpty) = delete;
    // One byte from the print manager; timeout 0 means [timeouts] read. The timeout stays the
    // link's read timeout afterwards.
    bool readPrintManagerByte(std::uint8_t& byte, int timeout);
    // The print-manager link's read timeout until the next configure or retarget.
    bool setPrintManagerReadTimeout(int timeout);
    // Logs "LZ/RB Disconnected", drops unread input and closes the link. Never throws.
    void disconnectPrintManager() noexcept;

    // The bytes of `link` (one of the two clients below) go through `transport` (not owned)
    // instead of the client's socket; nullptr gives the link its socket back. The link is closed
    // first. The seam where the fuzz targets put a scripted byte source in place of the network.
    void replaceTransport(TcpClient& link, ByteLink* transport);

    const LinkSettings& terminalLinkSettings() const { return termLink_; }
    const LinkSettings& printManagerLinkSettings() const { return pmLink_; }

    // What the platform's client events did; the link code calls them where those fired.
    void IdTCPClientTermStatus(const QString& text);
    void IdTCPClientTermConnected();
    void IdTCPClientTermDisconnected();
    void IdTCPClientRbConnected();
    void IdTCPClientRbDisconnected();

    // ---- The terminal facade (TerminalFacade.cpp) ----
    //
    // Each operation routes by config().type at the call: GP to gpTerminal, CSOB to
    // csobTerminal; NONE and every other type give the fixed answer noted, with no exchange.
    // Driver errors reach the caller; only detectTerminal catches a payException. A type whose
    // driver is missing raises -2004 "Terminal driver not available." rather than pretend.

    // NONE: true; another type without a driver: false. A payException of the detection is
    // shown in a warning box "Chyba detekcie platobného terminálu" and gives false. With
    // `writeResult` false the result file stays as it is: the PRSK05 detection reads the
    // terminal's last transaction, which would otherwise be written as the result.
    bool detectTerminal(bool writeResult = true);
    // GP: [terminal] protocol := version; CSOB: [csobEcr2] protVersion := version.
    void setProtocolVersion(const std::string& version);
    // Kind 1: the ECR2 version, kind 2: the PRSK05 version, whatever type is configured.
    std::string protocolVersion(int kind) const;
    // CSOB: the count the terminal reports; every other type 0 with no exchange.
    int getTransactionCount();
    bool subtotalOrClosure(bool subtotal, bool print); // no driver: false
    bool getLastTransaction(int typeHint);             // no driver: false
    // GP: whether the payment a killed run had sent at `sent` is the terminal's last transaction,
    // newer than those `known` when it went out (its result then in `result`; the result file is
    // the caller's); every other type: false, with no exchange.
    bool recoverInterruptedPayment(int type, double amount, std::optional<DateTime> sent,
                                   const std::optional<KnownTransactions>& known = std::nullopt);
    // GP: the terminal's transactions the driver has read, for the running record; every other
    // type: nothing.
    std::optional<KnownTransactions> knownTransactions();
    bool getTransactionData(int recordIndex); // no driver: true
    // No driver: false. CSOB gets amount3 as its second amount (amount2 is not passed).
    bool purchase(double amount, int transNumber, int flags, std::string reference, double amount2,
                  double amount3, std::string text);
    bool purchaseWithCashback(double amount, int transNumber, int flags, std::string reference,
                              double amount2, double amount3, std::string text);
    bool withdrawal(double amount, int transNumber, int flags, std::string reference,
                    double amount2, double amount3, std::string text);
    // The drivers get config().controlFlag, never the caller's flags. No driver: false.
    bool refund(double amount, std::string reference, int transNumber, int flags, std::string text);
    // With config().controlFlag; the outcome is in `result`. No driver: nothing happens.
    void cancelTransaction(double amount, int transNumber, std::string reference,
                           std::string cardExpiry, std::string date);
    void reverseLast();
    // The turnover report as 8-bit text; no driver: empty.
    std::string totalsReport(bool print);

    // ---- The cash register's request document (exchange/InputDocument.cpp) ----

    // Converts the request file's text: classifies the document by its first ESC command (the
    // docKind flags), cuts it into inputDocument (from the first ESC through the first ESC 'e',
    // which is appended to a copy when missing), takes the card amount from the payment lines of
    // a receipt (ESC 'b' / ESC 'B') or from a JSON receipt block (ESC '{'), and sets
    // documentPending and docHasCardPayment. Returns the generated purchase or refund request
    // (exchange/EcrRequest.h) for a card amount beyond 0.001, else empty. Every failure, a
    // payment amount that is no number and a JSON receipt block that cannot be read included,
    // raises payException -2010 "Input file is not valid".
    std::string parseInputFile(std::string requestText);
    // Reads a JSON receipt block (ESC '{' ... ESC 'e' in `text`): by "ReceiptFormat" and
    // "ReceiptType" it sets documentPending, docKindA and docKindC; for the types "PD" and "UF"
    // `amount` is the sum of the "Payment" entries whose "PaymentIdx" n marks a card-paid means
    // ([RB4700] currency_(n-1)). False for a foreign format, and after a reading error (logged
    // with the whole text; amount 0). payException -2010 when a framing pair is missing.
    bool getAmountFromKelti(const std::string& text, double& amount);

    // ---- Receipt texts (ReceiptTexts.cpp) ----

    // A terminal's receipt text as CR LF lines for the configured type. GP: runs of ';' become
    // one, then every ';' a line end. CSOB: byte 0xA6 becomes '=', runs of the two characters
    // '\' 'n' become one, then each such pair a line end. Any other type: empty.
    std::string normalizeReceiptText(std::string text) const;

    // ---- Card slips and the tray summary (printing/CardSlips.cpp) ----
    //
    // 40-column slips of the current result with CR LF lines, for a GP or CSOB terminal: empty
    // before the first operation (transType 99), for any other terminal type and for a kind
    // outside CardSlipKind. "^B" / "^N" are the print manager's inline codes, passed as they are.

    // The slip as a 16-bit text (the Windows-1250 slip converted).
    QString buildCardReceipts(CardSlipKind kind) const;
    // The same slip as the Windows-1250 bytes it is built from. Code that hands the slip on as
    // 8-bit text (the journal, the reprint) takes it from here: converting the 16-bit text back
    // would turn the bytes Windows-1250 leaves undefined, which a terminal's receipt text may
    // carry, into '?'.
    std::string cardReceiptText(CardSlipKind kind) const;
    // The tray balloon after a request: "Terminal ID: " + the configured ID, an empty line, the
    // information line, the acceptance text and the response message, each ending in CR LF.
    std::string transactionSummaryText() const;
    // A reprint of the last slip: the terminal's own merchant (forMerchant) or customer receipt
    // text when the result holds one. Otherwise the terminal is asked for its last transaction
    // (through getLastTransaction; link errors reach the caller) and the answer's merchant slip
    // is taken for either copy; empty when the query fails or no terminal type is configured.
    std::string lastTransactionSlip(bool forMerchant);

    // ---- The print manager: card receipts and the identity check (printing/) ----

    // Prints the terminal's own merchant and customer receipt texts (each when its flag is set
    // and the text has 11 characters or more) as slip documents (printing/PrintFrames.h) on the
    // print manager. False when printing is off ([program] prnEnable), when no card slip goes to
    // the print manager (control_flag AND 3 is 0) or when neither text was sent. Nothing is read;
    // the link is closed afterwards, so that what the print manager answers to a slip is never
    // read as the answer of the next exchange. Connect and write errors (-2000, -2002) reach the
    // caller.
    bool printCardReceipts(bool merchant, bool customer);
    // Asks the print manager for its identity (ESC 'i' ESC 'e', 8 bytes) after dropping unread
    // bytes of the link, and closes the link on every way out. False when printing is off;
    // without force, true with no query when no card slip goes to the print manager. True when
    // [RB4700] identif is empty or found anywhere in the answer; false otherwise (wrong, short or
    // no answer) and when the link fails, with showError each with its warning box. Never throws.
    bool checkPrinter(bool force, bool showError);

private:
    // Claims the one hub's place for exactly the hub's lifetime: first member, so the place is
    // taken before any other member is built and freed after the last one is gone (also when
    // construction fails).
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
    Files* files_;
    OperationLock operations_;

public:
    // The two TCP links, built before the other members and closed by DataModuleDestroy.
    TcpClient IdTCPClientTerm; // the card terminal
    TcpClient IdTCPClientRb;   // the print manager (or a slip printer it was retargeted at)

private:
    // What one link is: what carries its bytes (its client, or what replaced it), its settings
    // and its flags.
    struct Link {
        ByteLink& client;
        LinkSettings& settings;
        bool& connected;
        bool& open; // a connection was made and not yet closed by the disconnect sequence
        bool terminal;
    };
    // The link of one of the two clients; std::invalid_argument for any other client.
    Link linkOf(TcpClient& client);
    // The flag is set and the socket open: what a read or write needs. A peer that has closed is
    // found by the read or write itself (or by isConnected before an operation).
    bool isOpen(TcpClient& client);
    // Connects with the link's settings; the connected event runs on success.
    void connectLink(Link link);
    // Drops unread input and closes the connection; the disconnect events run when there was a
    // connection. Never throws.
    void disconnectSequence(Link link) noexcept;
    // The two sets of write-failure rules. They differ where the network client failed without
    // touching the connection (a write on a client without a socket, say): the terminal's
    // frames and control bytes keep the connection, as the next exchange can still use it;
    // sendBytes closes it, as the print manager's document stream is broken. A socket error
    // raises the status text the disconnect events leave with the terminal rules, the error's
    // own text with sendBytes (the same on the print-manager link, whose events leave the
    // status text alone).
    enum class WriteRules { terminalLink, printManagerLink };
    // The write-failure rules of tcpWrite and sendByte (terminalLink) and of sendBytes
    // (printManagerLink): sets the status text and the flags by the kind of error and throws
    // -2002. closeQuietly closes the connection without the disconnect events. Call from inside a
    // catch handler.
    [[noreturn]] void failedWrite(Link link, WriteRules rules, bool closeQuietly);

    LinkSettings termLink_;
    LinkSettings pmLink_;
    ByteLink* termTransport_ = &IdTCPClientTerm;
    ByteLink* pmTransport_ = &IdTCPClientRb;
    bool termOpen_ = false;
    bool pmOpen_ = false;

public:
    // The terminal may have taken a request frame of the current request (it replied with
    // anything but a NAK) and its answer has not been read: the customer may have paid, and
    // nobody knows. Set by the drivers' links when the terminal takes a frame, cleared by the
    // drivers once an answer to it was read (from the exchange or, after a loss, from the
    // terminal's last transaction), and by the request pipeline before the request's operation.
    bool answerOutstanding = false;
    // Called by the ECR2 driver just before a declined operation's frame goes to the terminal
    // again at the operator's wish: what it has read since the first frame (the decline) is part
    // of what a later answer must be newer than. Set by the request pipeline for its operation;
    // empty otherwise.
    std::function<void()> beforeRepeatedFrame;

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
    // The record as the last loadConfig left it, and the folder it came from.
    struct ReadConfig {
        std::string dir;
        PayConfig config;
    };
    std::optional<ReadConfig> asRead_;
    // installation.ini's settings password: psw when config_pay.ini has none.
    std::optional<std::string> defaultSettingsPassword_;
    // writeResultJson leaves the result file as it is (a detection whose reading must not take
    // the place of an answer the register has not collected).
    bool resultWithheld_ = false;

public:
    TransactionResult result;           // the current terminal operation's outcome
    LastTransactionRef lastTransaction; // not reset by beginTransaction

    // The register has `result`: since the operation began (beginTransaction) the result file
    // was written, and its last write was whole and synced.
    bool resultWritten() const { return resultWritten_; }
    // How many results were written (or tried) since the hub was made: one who wrote the file
    // learns from it whether somebody has written it since.
    std::uint64_t resultWrites() const { return resultWrites_; }

    // The terminal ID a debug-log record names: the configured one for an ECR2 terminal, the
    // current result's for a PRSK05 terminal (its answers report it), empty without a terminal.
    std::string terminalId() const;

private:
    bool resultWritten_ = false;
    std::uint64_t resultWrites_ = 0;

    // Installs the debug-log context (which reads the switches and terminal IDs of this hub on
    // the main thread; workers log with the log's copy of them) for exactly as long as the
    // members it reads exist, so that the drivers can log while they are built and destroyed,
    // and nothing reads a half-destroyed hub. The event pump refreshes the log's copy.
    class LogRegistration {
    public:
        LogRegistration(TDM& hub, const std::filesystem::path& exeDir);
        ~LogRegistration();
        LogRegistration(const LogRegistration&) = delete;
        LogRegistration& operator=(const LogRegistration&) = delete;

    private:
        int refreshSource_ = 0;
    };
    LogRegistration logRegistration_;

public:
    // The terminal drivers, last so that they are destroyed first, while everything they use of
    // the hub still exists. The hub builds both; a type whose driver is missing is refused by the
    // facade. Tests put doubles in their place.
    std::unique_ptr<GpDriver> gpTerminal;     // ECR2
    std::unique_ptr<CsobDriver> csobTerminal; // PRSK05

private:
    // The driver of the configured type; throws -2004 when it is not installed.
    GpDriver& gpDriver();
    CsobDriver& csobDriver();
};
