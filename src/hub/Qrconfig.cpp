/*
 * Loads the QR payment settings from an ini file into a QrConfig, saves them back, and builds the
 * request addresses of the web service from the loaded host. The loader fills the whole record,
 * taking a default for a key the file lacks. The saver compares the record with the one that was
 * read and replaces just the lines whose value differs, gathering the changes in an IniFile that a
 * single commit at the end writes out. The two sides are mirror images: section, key and
 * conversion (blanks as '_', the scrambled password) must agree, and a new setting needs a line in
 * both.
 */
#include "hub/Qrconfig.h"

#include "common/Scrambler.h"
#include "hub/InstallationSettings.h"
#include "hub/SettingsFile.h"
#include "platform/IniFile.h"
#include "shared/CodePage.h"
#include "shared/Define.h"

#include <algorithm>
#include <exception>

namespace {

// The section names are shared by the loader and the saver. Renaming one makes the loader miss the
// lines of existing files and fall back to the defaults.
constexpr const char* secQrCode = "QR_CODE";
constexpr const char* secAuthSrv = "AUTHSRV";
constexpr const char* secNopSrv = "NOPSRV";
constexpr const char* secBank = "BANK";
constexpr const char* secDspScreen = "DSPSCREEN";
constexpr const char* secPd500 = "PD500";

// The display texts keep leading and trailing blanks (centring, indentation), which a profile
// file would trim away: the file holds them as "_".
std::string blanksFromFile(std::string text) {
    // Every '_' becomes a blank, also one inside the text, so a display text in memory holds no
    // underscore after a load.
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}

// The inverse of blanksFromFile for blanks, but not for underscores: "A B" is saved as "A_B" and
// comes back as "A B", while a text edited in memory to "A_B" is saved unchanged and also comes
// back as "A B".
std::string blanksToFile(std::string text) {
    std::replace(text.begin(), text.end(), ' ', '_');
    return text;
}

// The default passes through the same conversion as a stored text, so a '_' in a default also
// shows as a blank.
std::string readDisplayText(const IniFile& ini, const char* key, const std::string& defaultText) {
    return blanksFromFile(ini.readString(secPd500, key, defaultText));
}

// Asks for the key first, so that an empty HOST line gives an empty host and not the default. The
// default is already a QString and skips the code page conversion that the file's 8-bit text
// needs.
QString readHost(const IniFile& ini, const char* section, const QString& defaultHost) {
    if (!ini.hasKey(section, "HOST")) {
        return defaultHost;
    }
    return codepage::ansiToQString(ini.readString(section, "HOST", ""));
}

// Writes the keys of a save. With the settings as they were read from the same file, a key whose
// value has not changed since keeps its line as the file has it, so the text that was read (an
// over-long or hand-formatted value, a byte the code page leaves undefined) stays byte for byte.
// A key the file lacks is always written.
class QrConfigWriter {
public:
    // Keeps references to the ini and the record and the bare pointer to the record as read, so
    // all of them must outlive the writer. A null `read` means there is nothing to compare with,
    // and then each key passed to the writer is written.
    QrConfigWriter(IniFile& ini, const QrConfig& config, const QrConfig* read)
        : ini_(ini), config_(config), read_(read) {}

    // The one test that decides between leaving a line and writing it; the members below go
    // through it. `unchanged` alone is not enough: a default that was never in the file is equal
    // in both records, and hasKey is what gets it written.
    bool kept(const char* section, const char* key, bool unchanged) const {
        return read_ != nullptr && unchanged && ini_.hasKey(section, key);
    }

    // For a value that the member pointer overloads cannot reach or must convert first. The caller
    // does the comparison, and does it on the value in memory, not on the text that goes to the
    // file.
    void text(const char* section, const char* key, const std::string& value, bool unchanged) {
        if (!kept(section, key, unchanged)) {
            ini_.writeString(section, key, value);
        }
    }
    void number(const char* section, const char* key, int value, bool unchanged) {
        if (!kept(section, key, unchanged)) {
            ini_.writeInteger(section, key, value);
        }
    }

    // For a field that sits directly in QrConfig, such as isProduct; fields inside a settings
    // group take the overload with two pointers.
    template <typename T> void flag(const char* section, const char* key, T QrConfig::*field) {
        if (!kept(section, key, same(field))) {
            ini_.writeBool(section, key, config_.*field);
        }
    }
    // Two member pointers walk one level down: &QrConfig::authSrv with &AuthSrvSettings::certMark
    // reads config_.authSrv.certMark, and the same pair reads the old value in same(). One call
    // therefore cannot compare one field and write another.
    template <typename G, typename T>
    void text(const char* section, const char* key, G QrConfig::*group, T G::*field) {
        text(section, key, config_.*group.*field, same(group, field));
    }
    template <typename G, typename T>
    void number(const char* section, const char* key, G QrConfig::*group, T G::*field) {
        number(section, key, config_.*group.*field, same(group, field));
    }
    template <typename G, typename T>
    void flag(const char* section, const char* key, G QrConfig::*group, T G::*field) {
        if (!kept(section, key, same(group, field))) {
            ini_.writeBool(section, key, config_.*group.*field);
        }
    }
    // A display text: its blanks go to the file as '_'.
    template <typename G, typename T>
    void display(const char* section, const char* key, G QrConfig::*group, T G::*field) {
        // The comparison uses the texts with blanks, before the conversion. A line written by hand
        // as "A B" loads as "A B", counts as unchanged and keeps its real blank instead of
        // becoming "A_B".
        text(section, key, blanksToFile(config_.*group.*field), same(group, field));
    }

private:
    // The null test comes first, so without a record as read nothing is dereferenced and the field
    // counts as changed.
    template <typename T> bool same(T QrConfig::*field) const {
        return read_ != nullptr && config_.*field == read_->*field;
    }
    template <typename G, typename T> bool same(G QrConfig::*group, T G::*field) const {
        return read_ != nullptr && config_.*group.*field == read_->*group.*field;
    }

    IniFile& ini_;
    const QrConfig& config_;
    // The record as it was loaded, or null when the caller has none. It must come from the file
    // being saved, or lines would be kept for values that file does not hold.
    const QrConfig* read_;
};

} // namespace

// Fills the record whether or not the file could be read; the result only passes on what
// readSettingsFile reported. Fields changed in memory are overwritten.
bool loadQrConfig(QrConfig& config, const std::string& path,
                  const InstallationSettings& installation) {
    QrConfig& q = config;
    bool readable = false;
    const IniFile ini = readSettingsFile(std::filesystem::path(path), readable);
    // Read before the two hosts, whose defaults depend on it.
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
        // A file without a PSW line takes the installation's certificate password, or an empty one
        // when the installation has none.
        q.authSrv.psw = installation.certPassword.value_or(std::string());
    }
    q.authSrv.certMark = ini.readString(secAuthSrv, "CERT_SHA256", "");
    q.nopSrv.readTim = ini.readInteger(secNopSrv, "READ_TIM", 200);
    q.nopSrv.connTim = ini.readInteger(secNopSrv, "CONN_TIM", 8000);
    q.nopSrv.pingTim = ini.readInteger(secNopSrv, "PING_TIM", 10000);
    // This key is the one that counts. The save also copies its value to TIME_WIN in the QR_CODE
    // section.
    q.nopSrv.bankTim = ini.readInteger(secNopSrv, "BANK_TIM", 85000);
    q.nopSrv.reconTim = ini.readInteger(secNopSrv, "RECON_TIM", 0);
    q.nopSrv.keepTim = ini.readInteger(secNopSrv, "KEEP_TIM", 30);
    // MQTT knows the qualities 0, 1 and 2; anything else (a negative value taken unsigned is
    // large) falls back to 0.
    q.nopSrv.qos = static_cast<std::uint32_t>(ini.readInteger(secNopSrv, "QOS", 1));
    // One test covers both ends: -1 taken unsigned is 4294967295, so it falls to 0 just as 3 does.
    // A missing key gives 1, so a wrong value and no value end differently.
    if (q.nopSrv.qos >= 3) {
        q.nopSrv.qos = 0;
    }
    q.nopSrv.close = ini.readBool(secNopSrv, "CLOSE", false);
    q.nopSrv.log = ini.readInteger(secNopSrv, "LOG", 3);
    q.nopSrv.getId = ini.readBool(secNopSrv, "GET_ID", false);
    // A constant of the program: it is not looked up in the file, and the save does not write it.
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
    // The blank in the default is no trouble: it stays as it is here, and the first save writes
    // "Celkom_EUR", which loads as the same text.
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
    // The default is a bare file name, unlike input_file in PayConfig.cpp, whose default has the
    // program's folder in front.
    c.file = ini.readString(secQrCode, "FILE", "blocek.txt");
    c.prnIp = ini.readBool(secQrCode, "PRNIP", false);
    c.prnFile = ini.readBool(secQrCode, "PRNFILE", false);
    c.ticket = ini.readBool(secQrCode, "TICKET", false);
    return readable;
}

// True means the file was written with everything in it. False has two meanings: an exception
// stopped the save, or the save went through but the password could not be stored for want of a
// scramble key. `asRead` must be the record loaded from this same path; null rewrites the keys
// instead of comparing them.
bool saveQrConfig(const QrConfig& config, const std::string& path,
                  const InstallationSettings& installation, const QrConfig* asRead, Files& files) {
    const QrConfig& q = config;
    const QrConfig* r = asRead;
    // Goes false only for the password. The save carries on, so the other changes are not lost
    // with it.
    bool complete = true;
    try {
        // The file holds the scrambled certificate password, so it is opened with access for its
        // owner only.
        IniFile ini(std::filesystem::path(path), IniFile::Access::OwnerOnly);
        // Keys the file lacks are written too, so after a first save the defaults stand in the
        // file as values. Changing a default in the loader later does not reach such a file.
        QrConfigWriter w(ini, q, r);
        w.flag(secQrCode, "IS_PRODUCT", &QrConfig::isProduct);
        w.number(secNopSrv, "PORT", &QrConfig::nopSrv, &NopSrvSettings::port);
        w.number(secAuthSrv, "READ_TIM", &QrConfig::authSrv, &AuthSrvSettings::readTim);
        w.number(secAuthSrv, "CONN_TIM", &QrConfig::authSrv, &AuthSrvSettings::connTim);
        // Never in the clear: without a scramble key the stored password stays as it was.
        if (w.kept(secAuthSrv, "PSW", r != nullptr && q.authSrv.psw == r->authSrv.psw)) {
            // The password read is stored as it was: nothing to scramble again.
        } else if (installation.scrambleKey) {
            // Written straight to the ini, because kept() has already been asked above.
            ini.writeString(secAuthSrv, "PSW",
                            scrambleSecret(q.authSrv.psw, *installation.scrambleKey));
        } else {
            complete = false;
        }
        // The password's credentials file: no empty key in a file that never had one.
        if (!q.authSrv.certMark.empty() || ini.hasKey(secAuthSrv, "CERT_SHA256")) {
            w.text(secAuthSrv, "CERT_SHA256", &QrConfig::authSrv, &AuthSrvSettings::certMark);
        }
        w.number(secNopSrv, "READ_TIM", &QrConfig::nopSrv, &NopSrvSettings::readTim);
        w.number(secNopSrv, "CONN_TIM", &QrConfig::nopSrv, &NopSrvSettings::connTim);
        w.number(secNopSrv, "PING_TIM", &QrConfig::nopSrv, &NopSrvSettings::pingTim);
        w.number(secNopSrv, "BANK_TIM", &QrConfig::nopSrv, &NopSrvSettings::bankTim);
        w.number(secNopSrv, "RECON_TIM", &QrConfig::nopSrv, &NopSrvSettings::reconTim);
        w.number(secNopSrv, "KEEP_TIM", &QrConfig::nopSrv, &NopSrvSettings::keepTim);
        w.number(secNopSrv, "LOG", &QrConfig::nopSrv, &NopSrvSettings::log);
        w.flag(secNopSrv, "CLOSE", &QrConfig::nopSrv, &NopSrvSettings::close);
        w.flag(secNopSrv, "GET_ID", &QrConfig::nopSrv, &NopSrvSettings::getId);
        // Written as text because qos is unsigned and number() takes an int. The comparison sees
        // the value after the loader's correction: a file with QOS 7 loads as 0, and as long as it
        // stays 0 the line keeps its 7.
        w.text(secNopSrv, "QOS", std::to_string(q.nopSrv.qos),
               r != nullptr && q.nopSrv.qos == r->nopSrv.qos);

        w.number(secDspScreen, "LEFT", &QrConfig::dspScreen, &DspScreenSettings::left);
        w.number(secDspScreen, "TOP", &QrConfig::dspScreen, &DspScreenSettings::top);
        w.number(secDspScreen, "WIDTH", &QrConfig::dspScreen, &DspScreenSettings::width);
        w.number(secDspScreen, "HEIGH", &QrConfig::dspScreen, &DspScreenSettings::heigh);
        w.number(secDspScreen, "SCREEN", &QrConfig::dspScreen, &DspScreenSettings::screen);
        w.flag(secDspScreen, "SHOW_WIN", &QrConfig::dspScreen, &DspScreenSettings::showWin);

        // The compiler checks that a field belongs to its group, but not that it matches the key.
        // Swapping the fields of VS and SS would compile and exchange the two values at the next
        // load, so compare each pair with the loader.
        w.text(secBank, "IBAN", &QrConfig::bank, &BankSettings::iban);
        w.text(secBank, "VS", &QrConfig::bank, &BankSettings::vs);
        w.text(secBank, "SS", &QrConfig::bank, &BankSettings::ss);
        w.text(secBank, "KS", &QrConfig::bank, &BankSettings::ks);
        w.text(secBank, "MSG", &QrConfig::bank, &BankSettings::msg);
        // The mask lies two levels down (bank, then vsMask), one more than the pointer pairs
        // reach. Its three keys are therefore compared by hand, through a pointer that is null
        // when there is no record as read.
        const VsMaskSettings* readMask = r != nullptr ? &r->bank.vsMask : nullptr;
        w.text(secBank, "VS_MASK", q.bank.vsMask.mask,
               readMask != nullptr && q.bank.vsMask.mask == readMask->mask);
        w.number(secBank, "VS_START", q.bank.vsMask.start,
                 readMask != nullptr && q.bank.vsMask.start == readMask->start);
        w.number(secBank, "VS_LEN", q.bank.vsMask.len,
                 readMask != nullptr && q.bank.vsMask.len == readMask->len);
        w.text(secBank, "FIRMA", &QrConfig::bank, &BankSettings::firma);
        w.text(secBank, "MENA", &QrConfig::bank, &BankSettings::mena);
        w.number(secBank, "PAYVER", &QrConfig::bank, &BankSettings::payVer);
        ini.writeBool(secBank, "WINDOW", q.bank.window); // always written as the program holds it

        w.flag(secPd500, "ENABLE", &QrConfig::pd500, &Pd500Settings::enable);
        w.text(secPd500, "PORT", &QrConfig::pd500, &Pd500Settings::port);
        w.number(secPd500, "BAUD", &QrConfig::pd500, &Pd500Settings::baud);
        w.number(secPd500, "BRIGHT", &QrConfig::pd500, &Pd500Settings::bright);
        w.number(secPd500, "HEAD_STYLE", &QrConfig::pd500, &Pd500Settings::headStyle);
        w.number(secPd500, "DSP_STYLE", &QrConfig::pd500, &Pd500Settings::dspStyle);
        w.number(secPd500, "CP", &QrConfig::pd500, &Pd500Settings::cp);
        w.number(secPd500, "CHARSET", &QrConfig::pd500, &Pd500Settings::charset);
        w.number(secPd500, "TIME_STB", &QrConfig::pd500, &Pd500Settings::timeStb);
        w.number(secPd500, "TIME_INT", &QrConfig::pd500, &Pd500Settings::timeInt);
        w.number(secPd500, "LINES", &QrConfig::pd500, &Pd500Settings::lines);
        // Display texts must go through display() and not text(): written with plain blanks, a
        // centred text would lose its leading ones when the file is read again.
        w.display(secPd500, "HEAD", &QrConfig::pd500, &Pd500Settings::head);
        w.display(secPd500, "FOOT", &QrConfig::pd500, &Pd500Settings::foot);
        w.flag(secPd500, "FOOT_SCROLL", &QrConfig::pd500, &Pd500Settings::footScroll);
        w.display(secPd500, "LINE_1", &QrConfig::pd500, &Pd500Settings::line1);
        w.display(secPd500, "LINE_2", &QrConfig::pd500, &Pd500Settings::line2);
        w.display(secPd500, "LINE_3", &QrConfig::pd500, &Pd500Settings::line3);
        w.display(secPd500, "LINE_4", &QrConfig::pd500, &Pd500Settings::line4);
        w.display(secPd500, "CELKOM", &QrConfig::pd500, &Pd500Settings::celkom);
        w.number(secPd500, "CB_HEAD", &QrConfig::pd500, &Pd500Settings::cbHead);
        w.number(secPd500, "CT_HEAD", &QrConfig::pd500, &Pd500Settings::ctHead);
        w.number(secPd500, "CB_BODY", &QrConfig::pd500, &Pd500Settings::cbBody);
        w.number(secPd500, "CT_BODY", &QrConfig::pd500, &Pd500Settings::ctBody);
        w.number(secPd500, "CB_FOOT", &QrConfig::pd500, &Pd500Settings::cbFoot);
        w.number(secPd500, "CT_FOOT", &QrConfig::pd500, &Pd500Settings::ctFoot);
        w.number(secPd500, "PICTS", &QrConfig::pd500, &Pd500Settings::picts);
        w.number(secPd500, "LEN_LINE2", &QrConfig::pd500, &Pd500Settings::lenLine2);

        w.flag(secQrCode, "QR_ENABLE", &QrConfig::qrCode, &QrCodeSettings::qrEnable);
        w.flag(secQrCode, "PRINTONPRN", &QrConfig::qrCode, &QrCodeSettings::printOnPrn);
        w.number(secQrCode, "CURRENCY", &QrConfig::qrCode, &QrCodeSettings::currency);
        // Kept for readers of the file; the program never reads it.
        ini.writeInteger(secQrCode, "TIME_WIN", q.nopSrv.bankTim);
        w.text(secQrCode, "PRNPORT", &QrConfig::qrCode, &QrCodeSettings::prnPort);
        w.flag(secQrCode, "PRNDIRECT", &QrConfig::qrCode, &QrCodeSettings::prnDirect);
        w.number(secQrCode, "IPPORT", &QrConfig::qrCode, &QrCodeSettings::ipPort);
        w.text(secQrCode, "IPHOST", &QrConfig::qrCode, &QrCodeSettings::ipHost);
        w.text(secQrCode, "FILE", &QrConfig::qrCode, &QrCodeSettings::file);
        w.flag(secQrCode, "PRNIP", &QrConfig::qrCode, &QrCodeSettings::prnIp);
        w.flag(secQrCode, "PRNFILE", &QrConfig::qrCode, &QrCodeSettings::prnFile);
        w.flag(secQrCode, "TICKET", &QrConfig::qrCode, &QrCodeSettings::ticket);
        // The HOST keys are only read: an address edited in memory lasts until the next load.

        ini.commit(files);
        // Reached only when the commit has not thrown. A false here still means that the file was
        // written, just without the new password.
        return complete;
    } catch (const std::exception&) {
        // A failure in the ini, in the scrambling or in the commit ends here as a plain false; the
        // reason is not passed on.
        return false;
    }
}

// Host and name are joined with nothing between them, so the host must end with its own '/'. This
// holds for a HOST typed into the file as well, since readHost adds none: "base/" gives
// "base/generateNewTransactionId", while "base" would give "basegenerateNewTransactionId".
QString apiUrlGenerateTransactionId(const QrConfig& config) {
    return config.authSrv.host + QStringLiteral("generateNewTransactionId");
}

// Ends with '/', ready for a further path part to be appended; used as it stands, it names no
// particular item.
QString apiUrlAllTransactions(const QrConfig& config) {
    return config.authSrv.host + QStringLiteral("getAllTransactions/");
}

// Ends with '/' for the same reason as the address of all transactions.
QString apiUrlTransactionHistory(const QrConfig& config) {
    return config.authSrv.host + QStringLiteral("getTransactionHistory/");
}

// Complete as it is, with no '/' at the end.
QString apiUrlStatus(const QrConfig& config) {
    return config.authSrv.host + QStringLiteral("status");
}
