#pragma once
// The settings of the QR payment side and their file miravo.ini beside the program: the QR
// payment service (REST and MQTT), the client-certificate password, the merchant's bank data, the
// on-screen and PD500 customer displays and the QR slip printer. The QR-service module (TDMQ)
// holds the program's one instance; everything else is handed it by reference. Main thread only.
//
// std::string members are 8-bit Windows-1250 texts as the file holds them; QString members are
// the two host names (read from the file, never written) and the MQTT client identifier.
#include "hub/InstallationSettings.h"
#include "platform/Files.h"

#include <QString>

#include <cstdint>
#include <string>

// [PD500]: the serial PD500 customer display. The seven display texts (head, foot, line1..4,
// celkom) hold blanks, which the file keeps as "_".
struct Pd500Settings {
    bool enable = false;
    std::string port; // serial port
    int baud = 115200;
    int bright = 0;
    int headStyle = 0;
    int dspStyle = 0;
    int cp = 0; // code page of the display texts
    int charset = 0;
    int timeStb = 0; // standby time, s
    int timeInt = 0; // picture interval of the slide show, s
    std::string head;
    std::string foot;
    std::string line1;
    std::string line2;
    std::string line3;
    std::string line4;
    std::string celkom = "Celkom EUR"; // caption of the amount
    int lines = 1;
    bool footScroll = false;
    int picts = 0; // bit i: picture i+1 plays in the slide show
    int lenLine2 = 0;
    int cbHead = 0; // colours (0xRRGGBB)
    int cbBody = 0;
    int cbFoot = 0;
    int ctHead = 0;
    int ctBody = 0;
    int ctFoot = 0;
};

struct VsMaskSettings {
    std::string mask;
    int start = 0;
    int len = 0;
};

// [BANK]: transfer data and the payment-link version.
struct BankSettings {
    int payVer = 0;
    std::string iban;
    std::string vs;
    std::string ss;
    std::string ks;
    std::string msg = "Pokladnicny TEST doklad";
    VsMaskSettings vsMask;
    std::string firma = "Kelti Rorar, test QR code";
    std::string mena = "EUR";
    bool window = false; // false after every load
};

// The fixed MQTT client identifier; the file has no key for it.
inline const QString mqttClientId = QStringLiteral("KeltiLzQr2025");

// [NOPSRV]: the MQTT notification broker. Times in ms.
struct NopSrvSettings {
    QString host;
    int port = 0;
    int readTim = 1000;
    int connTim = 5000;
    int pingTim = 10000;
    int bankTim = 8000; // how long a QR payment waits for the bank's notification
    int reconTim = 0;   // 0 or less: no automatic reconnect
    int keepTim = 0;    // 0 or less: no keep-alive
    bool close = false; // close the connection between transactions
    bool getId = false; // payment identifier over MQTT instead of REST
    std::uint32_t qos = 0;
    int log = 3; // library log level 1..5; anything else: off
    QString clientId = mqttClientId;
};

// [AUTHSRV]: the REST API and the client-certificate password.
struct AuthSrvSettings {
    QString host; // API base address, ending in "/api/v1/"
    int readTim = 5000;
    int connTim = 5000;
    // Plain in memory, scrambled in the file. Until the first load it is empty: the default
    // certificate password is an installation setting that the loader applies.
    std::string psw;
    // [AUTHSRV] CERT_SHA256: the mark of the credentials file that a Save stored this password
    // with (credentialsMark); empty when no Save stored one. See hub/CredentialsFile.h.
    std::string certMark;
};

// [DSPSCREEN]: the on-screen customer display window.
struct DspScreenSettings {
    int left = 0;
    int top = 0;
    int width = 0;
    int heigh = 0;
    int screen = 0; // monitor number
    bool showWin = false;
};

// [QR_CODE] without IS_PRODUCT: QR payments on or off, and the QR slip printer.
struct QrCodeSettings {
    bool qrEnable = false;
    bool prnDirect = false;  // direct-printer layout
    bool printOnPrn = false; // QR slips are printed
    std::string prnPort;     // serial port of the slip printer
    int ipPort = 0;
    std::string ipHost;
    std::string file;
    bool prnIp = false;
    bool prnFile = false;
    bool ticket = false;
    int currency = 0;
};

struct QrConfig {
    Pd500Settings pd500;
    BankSettings bank;
    NopSrvSettings nopSrv;
    AuthSrvSettings authSrv;
    DspScreenSettings dspScreen;
    QrCodeSettings qrCode;
    bool isProduct = true;   // [QR_CODE] IS_PRODUCT: production or integration service
    bool certLoaded = false; // the client credentials are loaded; not in the file
};

inline constexpr const char* qrConfigFileName = "miravo.ini";

// Reads miravo.ini at `path` into `config`, every key with its default (a missing file reads as
// all defaults and is not created). The certificate password is unscrambled with the
// installation's scramble key; without [AUTHSRV] PSW it is the installation's default certificate
// password. A file that exists but cannot be read counts as missing: every key takes its default,
// an error record naming the file goes to the debug log, and the result is false. True otherwise.
bool loadQrConfig(QrConfig& config, const std::string& path,
                  const InstallationSettings& installation);

// Writes `config` to `path` (created owner-only: it holds the scrambled certificate password) in
// one durable replacement of the file through `files`. The two HOST keys are never written; the
// password is written scrambled with the installation's key, and not at all without one (the
// result is then false, the other keys are written). True when the file holds every key; on an
// error it holds what it held before. With `asRead`, the settings as they were read from that
// file, only the keys whose value changed since are written (and those the file lacks, and
// [BANK] WINDOW and [QR_CODE] TIME_WIN, which always follow memory): every other line keeps the
// text read, the password included, and nothing is written when no key changed. The mark of the
// credentials file is written only once it holds one.
bool saveQrConfig(const QrConfig& config, const std::string& path,
                  const InstallationSettings& installation, const QrConfig* asRead = nullptr,
                  Files& files = systemFiles());

// REST endpoints: authSrv.host followed directly by the ending (the base must end in "/").
QString apiUrlGenerateTransactionId(const QrConfig& config);
QString apiUrlAllTransactions(const QrConfig& config); // the caller appends an identifier
QString
apiUrlTransactionHistory(const QrConfig& config); // the caller appends the payment identifier
QString apiUrlStatus(const QrConfig& config);
