#pragma once
// The configuration record of card-terminal operation and of the file exchange with the cash
// register, and its file config_pay.ini beside the program. The hub holds the one record
// (TDM::config); everybody reads and changes its fields in place.
#include "platform/Files.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

// `PayConfig::type`. The field is a plain integer because the file may hold any value; the
// terminal facade treats every other value as no known terminal.
struct TerminalType {
    static constexpr int NONE = 0;
    static constexpr int GP = 1;   // ECR2 protocol, GpTerminal
    static constexpr int CSOB = 2; // PRSK05 protocol, CsobTerminal
};

// Bits of `PayConfig::controlFlag`, the operation flags the drivers receive.
struct ControlFlag {
    static constexpr int receiptOnPrintManager = 1;   // card slip printed by the print manager
    static constexpr int signatureOnPrintManager = 2; // signature slip printed by the print manager
    static constexpr int posToEcr = 4;                // added by the loader with [program] posToEcr
};

// Texts are 8-bit (Windows-1250) as the file holds them; paths are in the form the system opens.
// Until the hub has loaded the file every text is empty and every number and flag 0.
struct PayConfig {
    int type = 0;           // [terminal] type
    std::string terminalId; // [terminal] terminal_ID
    std::string protocol;   // [terminal] protocol: ECR2 protocol version
    std::string inputFile;  // [program] input_file: the request file
    std::string host;       // [terminal] host
    std::string exeDir;     // the program's folder with a trailing separator; not in the file
    std::string outputPath; // [program] output_path: the JSON result file
    std::string infoPath;   // [program] infopath: the line-format answer file
    // [program] psw, the settings password; read only, never written. Unset (no value at all)
    // when neither the file nor the installation gives one: then no typed text opens the
    // settings. An empty value in the file is a password, the empty one.
    std::optional<std::string> psw;
    int port = 0;                   // [terminal] port
    int readTimeout = 0;            // [timeouts] read (ms)
    int connectTimeout = 0;         // [timeouts] connect (ms)
    int scan = 0;                   // [timeouts] scan (ms): poll interval of the request file
    int startTimeout = 0;           // [program] startTimeout (ms)
    int info = 0;                   // [timeouts] info (ms): wait for the print manager's answer
    int cardTimeout = 0;            // [timeouts] cardTimeout (ms)
    int controlFlag = 0;            // [terminal] control_flag, plus 4 when posToEcr is set
    int winTop = 0;                 // [program] winTop: QR payment dialog, -1 = none saved
    int winLeft = 0;                // [program] winLeft
    bool controlFlagZero = false;   // control_flag was 0 in the file; not in the file
    bool delAllways = false;        // [program] delAllways
    bool showNotify = false;        // [program] showNotify
    bool debug = false;             // [program] debug
    bool refund = false;            // [program] refund
    bool refundLast = false;        // [program] refundLast
    bool prnEnable = false;         // [program] prnEnable
    bool posToEcr = false;          // [program] posToEcr (the loader adds 4 to controlFlag)
    bool cancel = false;            // [program] cancel
    bool journal = false;           // [program] journal
    bool pmActive = false;          // [RB4700] active
    bool pmReleaseFile = false;     // [RB4700] releaseFile
    std::string pmHost;             // [RB4700] host
    int pmPort = 0;                 // [RB4700] port
    int pmReadTimeout = 0;          // [RB4700] readTimeout (ms)
    int pmConnectTimeout = 0;       // [RB4700] connectTimeout (ms)
    std::string pmInfoDir;          // exeDir + "RB_INFO"; not in the file
    std::string pmIdentif;          // [RB4700] identif
    std::array<bool, 8> currency{}; // [RB4700] currency_1..8; currency[0] is always false
    std::string integrator;         // [csobEcr2] integrator
    std::string protVersion;        // [csobEcr2] protVersion: PRSK05 protocol version
    std::string vsMask;             // [terminal] vs_mask
    int vsStart = 0;                // [terminal] vs_start
    int vsLength = 0;               // [terminal] vs_length
    bool vsIsNum = false;           // [terminal] vs_isnum

    bool operator==(const PayConfig&) const = default;
};

inline constexpr std::string_view payConfigFileName = "config_pay.ini";
// The integrator identifier the PRSK05 requests carry. A hand-edited [csobEcr2] integrator is
// used until the next save, which writes this value back.
inline constexpr std::string_view fixedIntegrator = "KELTI";

// Reads `dir` + "config_pay.ini" into `config`, each key with its default. `dir` ends with a
// separator; the defaults of the request and answer files are built from `config.exeDir`.
// `defaultPsw` is the installation's settings password, taken when the file has no psw key.
// A file that exists but cannot be read counts as missing: every key takes its default, an
// error record naming the file goes to the debug log, and the result is false. True otherwise.
bool loadPayConfig(PayConfig& config, const std::string& dir,
                   const std::optional<std::string>& defaultPsw);

// Writes `config` to `dir` + "config_pay.ini" in the file's key order (psw is never written,
// integrator always as "KELTI", currency_1 always as 0, which also clears
// currency[0]), in one durable replacement of the file through `files`. True when the file holds
// every key; on an error it holds what it held before. With `asRead`, the record as it was read
// from that file, only the keys whose value changed since are written (and those the file lacks):
// every other line stays byte for byte as it was read, and nothing is written when no key changed.
bool savePayConfig(PayConfig& config, const std::string& dir, const PayConfig* asRead = nullptr,
                   Files& files = systemFiles());

// Whether `typed` opens the settings. Without a password nothing does.
bool settingsPasswordAccepts(const PayConfig& config, std::string_view typed);
