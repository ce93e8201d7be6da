#include "hub/Qrconfig.h"

#include "common/Scrambler.h"
#include "hub/InstallationSettings.h"
#include "hub/SettingsFile.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "shared/Define.h"

#include <algorithm>
#include <exception>

QrConfig qrConfig;

namespace {

constexpr const char* secQrCode = "QR_CODE";
constexpr const char* secAuthSrv = "AUTHSRV";
constexpr const char* secNopSrv = "NOPSRV";
constexpr const char* secBank = "BANK";
constexpr const char* secDspScreen = "DSPSCREEN";
constexpr const char* secPd500 = "PD500";

// The display texts keep leading and trailing blanks (centring, indentation), which a profile
// file would trim away: the file holds them as "_".
std::string blanksFromFile(std::string text) {
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}

std::string blanksToFile(std::string text) {
    std::replace(text.begin(), text.end(), ' ', '_');
    return text;
}

std::string readDisplayText(const IniFile& ini, const char* key, const std::string& defaultText) {
    return blanksFromFile(ini.readString(secPd500, key, defaultText));
}

QString readHost(const IniFile& ini, const char* section, const QString& defaultHost) {
    if (!ini.hasKey(section, "HOST")) {
        return defaultHost;
    }
    return codepage::ansiToQString(ini.readString(section, "HOST", ""));
}

} // namespace

bool loadQrConfig(const std::string& path) {
    QrConfig& q = qrConfig;
    const InstallationSettings& installation = installationSettings();
    bool readable = false;
    const IniFile ini = readSettingsFile(std::filesystem::path(path), readable);
    q.isProduct = ini.readBool(secQrCode, "IS_PRODUCT", true);
    // The environment chooses the default addresses; a HOST in the file wins in either.
    q.authSrv.host = readHost(
        ini, secAuthSrv, q.isProduct ? HeaderConstants::apiBaseProd : HeaderConstants::apiBaseTest);
    q.nopSrv.host =
        readHost(ini, secNopSrv,
                 q.isProduct ? HeaderConstants::mqttHostProd : HeaderConstants::mqttHostTest);
    q.nopSrv.port = ini.readInteger(secNopSrv, "PORT", 8883);
    q.authSrv.readTim = ini.readInteger(secAuthSrv, "READ_TIM", 7000);
    q.authSrv.connTim = ini.readInteger(secAuthSrv, "CONN_TIM", 7000);
    if (ini.hasKey(secAuthSrv, "PSW")) {
        // An empty stored text is an empty password, not the default. Without the key the
        // stored text cannot be read back: the password stays empty and the certificate
        // load reports the wrong password.
        const std::string stored = ini.readString(secAuthSrv, "PSW", "");
        q.authSrv.psw = installation.scrambleKey
                            ? unscrambleSecret(stored, *installation.scrambleKey)
                            : std::string();
    } else {
        q.authSrv.psw = installation.certPassword.value_or(std::string());
    }
    q.nopSrv.readTim = ini.readInteger(secNopSrv, "READ_TIM", 200);
    q.nopSrv.connTim = ini.readInteger(secNopSrv, "CONN_TIM", 8000);
    q.nopSrv.pingTim = ini.readInteger(secNopSrv, "PING_TIM", 10000);
    q.nopSrv.bankTim = ini.readInteger(secNopSrv, "BANK_TIM", 85000);
    q.nopSrv.reconTim = ini.readInteger(secNopSrv, "RECON_TIM", 0);
    q.nopSrv.keepTim = ini.readInteger(secNopSrv, "KEEP_TIM", 30);
    // MQTT knows the qualities 0, 1 and 2; anything else (a negative value taken unsigned is
    // large) falls back to 0.
    q.nopSrv.qos = static_cast<std::uint32_t>(ini.readInteger(secNopSrv, "QOS", 1));
    if (q.nopSrv.qos >= 3) {
        q.nopSrv.qos = 0;
    }
    q.nopSrv.close = ini.readBool(secNopSrv, "CLOSE", false);
    q.nopSrv.log = ini.readInteger(secNopSrv, "LOG", 3);
    q.nopSrv.getId = ini.readBool(secNopSrv, "GET_ID", false);
    q.nopSrv.clientId = mqttClientId;

    q.bank.iban = ini.readString(secBank, "IBAN", "");
    q.bank.vs = ini.readString(secBank, "VS", "");
    q.bank.ss = ini.readString(secBank, "SS", "");
    q.bank.ks = ini.readString(secBank, "KS", "0008");
    q.bank.msg = ini.readString(secBank, "MSG", "Testovacia QR platba");
    q.bank.vsMask.mask = ini.readString(secBank, "VS_MASK", "");
    q.bank.vsMask.start = ini.readInteger(secBank, "VS_START", 0);
    q.bank.vsMask.len = ini.readInteger(secBank, "VS_LEN", 0);
    q.bank.firma = ini.readString(secBank, "FIRMA", "");
    q.bank.mena = ini.readString(secBank, "MENA", "EUR");
    q.bank.window = false; // [BANK] WINDOW is written but never taken from the file

    q.dspScreen.left = ini.readInteger(secDspScreen, "LEFT", 0);
    q.dspScreen.top = ini.readInteger(secDspScreen, "TOP", 0);
    q.dspScreen.width = ini.readInteger(secDspScreen, "WIDTH", 400);
    q.dspScreen.heigh = ini.readInteger(secDspScreen, "HEIGH", 270);
    q.dspScreen.screen = ini.readInteger(secDspScreen, "SCREEN", 0);
    q.dspScreen.showWin = ini.readBool(secDspScreen, "SHOW_WIN", true);
    q.bank.payVer = ini.readInteger(secBank, "PAYVER", 1);

    Pd500Settings& d = q.pd500;
    d.enable = ini.readBool(secPd500, "ENABLE", false);
    d.port = ini.readString(secPd500, "PORT", "");
    d.baud = ini.readInteger(secPd500, "BAUD", 115200);
    d.bright = ini.readInteger(secPd500, "BRIGHT", 1);
    d.headStyle = ini.readInteger(secPd500, "HEAD_STYLE", 1);
    d.dspStyle = ini.readInteger(secPd500, "DSP_STYLE", 1);
    d.cp = ini.readInteger(secPd500, "CP", 1250);
    d.charset = ini.readInteger(secPd500, "CHARSET", 14);
    d.timeStb = ini.readInteger(secPd500, "TIME_STB", 0);
    d.timeInt = ini.readInteger(secPd500, "TIME_INT", 10);
    d.lines = ini.readInteger(secPd500, "LINES", 1);
    d.head = readDisplayText(ini, "HEAD", HeaderConstants::qrDefaultHead);
    d.foot = readDisplayText(ini, "FOOT", HeaderConstants::qrDefaultFoot);
    d.footScroll = ini.readBool(secPd500, "FOOT_SCROLL", false);
    d.line1 = readDisplayText(ini, "LINE_1", HeaderConstants::qrDefaultLine1);
    d.line2 = readDisplayText(ini, "LINE_2", HeaderConstants::qrDefaultLine2);
    d.line3 = readDisplayText(ini, "LINE_3", "");
    d.line4 = readDisplayText(ini, "LINE_4", "");
    d.celkom = readDisplayText(ini, "CELKOM", "Celkom EUR");
    d.lenLine2 = ini.readInteger(secPd500, "LEN_LINE2", 10);
    d.cbHead = ini.readInteger(secPd500, "CB_HEAD", 0xFF0000);
    d.ctHead = ini.readInteger(secPd500, "CT_HEAD", 0xFFFFFF);
    d.cbBody = ini.readInteger(secPd500, "CB_BODY", 0);
    d.ctBody = ini.readInteger(secPd500, "CT_BODY", 0xFFFFFF);
    d.cbFoot = ini.readInteger(secPd500, "CB_FOOT", 0xFF0000);
    d.ctFoot = ini.readInteger(secPd500, "CT_FOOT", 0xFFFFFF);
    d.picts = ini.readInteger(secPd500, "PICTS", 0);

    QrCodeSettings& c = q.qrCode;
    c.currency = ini.readInteger(secQrCode, "CURRENCY", 0);
    c.qrEnable = ini.readBool(secQrCode, "QR_ENABLE", true);
    c.printOnPrn = ini.readBool(secQrCode, "PRINTONPRN", true);
    c.prnPort = ini.readString(secQrCode, "PRNPORT", "");
    c.prnDirect = ini.readBool(secQrCode, "PRNDIRECT", false);
    c.ipPort = ini.readInteger(secQrCode, "IPPORT", 20543);
    c.ipHost = ini.readString(secQrCode, "IPHOST", "127.0.0.1");
    c.file = ini.readString(secQrCode, "FILE", "blocek.txt");
    c.prnIp = ini.readBool(secQrCode, "PRNIP", false);
    c.prnFile = ini.readBool(secQrCode, "PRNFILE", false);
    c.ticket = ini.readBool(secQrCode, "TICKET", false);
    return readable;
}

bool saveQrConfig(const std::string& path) {
    const QrConfig& q = qrConfig;
    const InstallationSettings& installation = installationSettings();
    bool complete = true;
    try {
        IniFile ini(std::filesystem::path(path), IniFile::Access::OwnerOnly);
        ini.writeBool(secQrCode, "IS_PRODUCT", q.isProduct);
        ini.writeInteger(secNopSrv, "PORT", q.nopSrv.port);
        ini.writeInteger(secAuthSrv, "READ_TIM", q.authSrv.readTim);
        ini.writeInteger(secAuthSrv, "CONN_TIM", q.authSrv.connTim);
        // Never in the clear: without a scramble key the stored password stays as it was.
        if (installation.scrambleKey) {
            ini.writeString(secAuthSrv, "PSW",
                            scrambleSecret(q.authSrv.psw, *installation.scrambleKey));
        } else {
            complete = false;
        }
        ini.writeInteger(secNopSrv, "READ_TIM", q.nopSrv.readTim);
        ini.writeInteger(secNopSrv, "CONN_TIM", q.nopSrv.connTim);
        ini.writeInteger(secNopSrv, "PING_TIM", q.nopSrv.pingTim);
        ini.writeInteger(secNopSrv, "BANK_TIM", q.nopSrv.bankTim);
        ini.writeInteger(secNopSrv, "RECON_TIM", q.nopSrv.reconTim);
        ini.writeInteger(secNopSrv, "KEEP_TIM", q.nopSrv.keepTim);
        ini.writeInteger(secNopSrv, "LOG", q.nopSrv.log);
        ini.writeBool(secNopSrv, "CLOSE", q.nopSrv.close);
        ini.writeBool(secNopSrv, "GET_ID", q.nopSrv.getId);
        ini.writeString(secNopSrv, "QOS", std::to_string(q.nopSrv.qos));

        ini.writeInteger(secDspScreen, "LEFT", q.dspScreen.left);
        ini.writeInteger(secDspScreen, "TOP", q.dspScreen.top);
        ini.writeInteger(secDspScreen, "WIDTH", q.dspScreen.width);
        ini.writeInteger(secDspScreen, "HEIGH", q.dspScreen.heigh);
        ini.writeInteger(secDspScreen, "SCREEN", q.dspScreen.screen);
        ini.writeBool(secDspScreen, "SHOW_WIN", q.dspScreen.showWin);

        ini.writeString(secBank, "IBAN", q.bank.iban);
        ini.writeString(secBank, "VS", q.bank.vs);
        ini.writeString(secBank, "SS", q.bank.ss);
        ini.writeString(secBank, "KS", q.bank.ks);
        ini.writeString(secBank, "MSG", q.bank.msg);
        ini.writeString(secBank, "VS_MASK", q.bank.vsMask.mask);
        ini.writeInteger(secBank, "VS_START", q.bank.vsMask.start);
        ini.writeInteger(secBank, "VS_LEN", q.bank.vsMask.len);
        ini.writeString(secBank, "FIRMA", q.bank.firma);
        ini.writeString(secBank, "MENA", q.bank.mena);
        ini.writeInteger(secBank, "PAYVER", q.bank.payVer);
        ini.writeBool(secBank, "WINDOW", q.bank.window);

        const Pd500Settings& d = q.pd500;
        ini.writeBool(secPd500, "ENABLE", d.enable);
        ini.writeString(secPd500, "PORT", d.port);
        ini.writeInteger(secPd500, "BAUD", d.baud);
        ini.writeInteger(secPd500, "BRIGHT", d.bright);
        ini.writeInteger(secPd500, "HEAD_STYLE", d.headStyle);
        ini.writeInteger(secPd500, "DSP_STYLE", d.dspStyle);
        ini.writeInteger(secPd500, "CP", d.cp);
        ini.writeInteger(secPd500, "CHARSET", d.charset);
        ini.writeInteger(secPd500, "TIME_STB", d.timeStb);
        ini.writeInteger(secPd500, "TIME_INT", d.timeInt);
        ini.writeInteger(secPd500, "LINES", d.lines);
        ini.writeString(secPd500, "HEAD", blanksToFile(d.head));
        ini.writeString(secPd500, "FOOT", blanksToFile(d.foot));
        ini.writeBool(secPd500, "FOOT_SCROLL", d.footScroll);
        ini.writeString(secPd500, "LINE_1", blanksToFile(d.line1));
        ini.writeString(secPd500, "LINE_2", blanksToFile(d.line2));
        ini.writeString(secPd500, "LINE_3", blanksToFile(d.line3));
        ini.writeString(secPd500, "LINE_4", blanksToFile(d.line4));
        ini.writeString(secPd500, "CELKOM", blanksToFile(d.celkom));
        ini.writeInteger(secPd500, "CB_HEAD", d.cbHead);
        ini.writeInteger(secPd500, "CT_HEAD", d.ctHead);
        ini.writeInteger(secPd500, "CB_BODY", d.cbBody);
        ini.writeInteger(secPd500, "CT_BODY", d.ctBody);
        ini.writeInteger(secPd500, "CB_FOOT", d.cbFoot);
        ini.writeInteger(secPd500, "CT_FOOT", d.ctFoot);
        ini.writeInteger(secPd500, "PICTS", d.picts);
        ini.writeInteger(secPd500, "LEN_LINE2", d.lenLine2);

        const QrCodeSettings& c = q.qrCode;
        ini.writeBool(secQrCode, "QR_ENABLE", c.qrEnable);
        ini.writeBool(secQrCode, "PRINTONPRN", c.printOnPrn);
        ini.writeInteger(secQrCode, "CURRENCY", c.currency);
        // Kept for readers of the file; the program never reads it.
        ini.writeInteger(secQrCode, "TIME_WIN", q.nopSrv.bankTim);
        ini.writeString(secQrCode, "PRNPORT", c.prnPort);
        ini.writeBool(secQrCode, "PRNDIRECT", c.prnDirect);
        ini.writeInteger(secQrCode, "IPPORT", c.ipPort);
        ini.writeString(secQrCode, "IPHOST", c.ipHost);
        ini.writeString(secQrCode, "FILE", c.file);
        ini.writeBool(secQrCode, "PRNIP", c.prnIp);
        ini.writeBool(secQrCode, "PRNFILE", c.prnFile);
        ini.writeBool(secQrCode, "TICKET", c.ticket);
        // The HOST keys are only read: an address edited in memory lasts until the next load.

        ini.flush();
        return complete;
    } catch (const std::exception&) {
        return false;
    }
}

QString apiUrlGenerateTransactionId() {
    return qrConfig.authSrv.host + QStringLiteral("generateNewTransactionId");
}

QString apiUrlAllTransactions() {
    return qrConfig.authSrv.host + QStringLiteral("getAllTransactions/");
}

QString apiUrlTransactionHistory() {
    return qrConfig.authSrv.host + QStringLiteral("getTransactionHistory/");
}

QString apiUrlStatus() {
    return qrConfig.authSrv.host + QStringLiteral("status");
}
