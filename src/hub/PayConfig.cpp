#include "hub/PayConfig.h"

#include "hub/SettingsFile.h"
#include "platform/IniFile.h"

#include <exception>
#include <filesystem>

namespace {

constexpr const char* secTerminal = "terminal";
constexpr const char* secTimeouts = "timeouts";
constexpr const char* secProgram = "program";
constexpr const char* secRb4700 = "RB4700";
constexpr const char* secCsobEcr2 = "csobEcr2";

std::string currencyKey(int n) {
    return "currency_" + std::to_string(n);
}

std::filesystem::path fileIn(const std::string& dir) {
    // Appended rather than dir + ..., whose insert GCC 12 at -O2 takes for an overlap.
    std::string path = dir;
    path += payConfigFileName;
    return std::filesystem::path(path);
}

} // namespace

bool loadPayConfig(PayConfig& c, const std::string& dir,
                   const std::optional<std::string>& defaultPsw) {
    bool readable = false;
    const IniFile ini = readSettingsFile(fileIn(dir), readable);
    // The order of the reads is the order of the fields' dependencies: posToEcr comes
    // before control_flag, which it changes.
    c.protocol = ini.readString(secTerminal, "protocol", "v116r02");
    c.host = ini.readString(secTerminal, "host", "127.0.0.1");
    c.terminalId = ini.readString(secTerminal, "terminal_ID", "");
    c.port = ini.readInteger(secTerminal, "port", 20008);
    c.type = ini.readInteger(secTerminal, "type", TerminalType::NONE);
    c.vsMask = ini.readString(secTerminal, "vs_mask", "");
    c.vsStart = ini.readInteger(secTerminal, "vs_start", 0);
    c.vsLength = ini.readInteger(secTerminal, "vs_length", 0);
    c.vsIsNum = ini.readBool(secTerminal, "vs_isnum", false);

    c.readTimeout = ini.readInteger(secTimeouts, "read", 5000);
    c.scan = ini.readInteger(secTimeouts, "scan", 500);
    c.connectTimeout = ini.readInteger(secTimeouts, "connect", 5000);

    c.delAllways = ini.readInteger(secProgram, "delAllways", 1) != 0;
    c.showNotify = ini.readInteger(secProgram, "showNotify", 1) != 0;
    c.debug = ini.readInteger(secProgram, "debug", 0) != 0;
    c.journal = ini.readInteger(secProgram, "journal", 1) != 0;
    c.psw = ini.hasKey(secProgram, "psw")
                ? std::optional<std::string>(ini.readString(secProgram, "psw", ""))
                : defaultPsw;
    c.outputPath = ini.readString(secProgram, "output_path", "");
    // The defaults of the two file names come from the program's folder, whichever folder
    // the file was read from.
    c.inputFile = ini.readString(secProgram, "input_file", c.exeDir + "blocek.txt");
    c.infoPath = ini.readString(secProgram, "infopath", c.exeDir + "info.txt");
    c.refund = ini.readBool(secProgram, "refund", false);
    c.cancel = ini.readBool(secProgram, "cancel", false);
    c.refundLast = ini.readBool(secProgram, "refundLast", false);
    c.winTop = ini.readInteger(secProgram, "winTop", -1);
    c.winLeft = ini.readInteger(secProgram, "winLeft", -1);
    c.prnEnable = ini.readBool(secProgram, "prnEnable", true);
    c.startTimeout = ini.readInteger(secProgram, "startTimeout", 2000);

    c.cardTimeout = ini.readInteger(secTimeouts, "cardTimeout", 120000);

    c.posToEcr = ini.readBool(secProgram, "posToEcr", true);
    const int flags = ini.readInteger(secTerminal, "control_flag", 0);
    c.controlFlagZero = flags == 0;
    // Unsigned arithmetic: a hand-written huge value wraps instead of overflowing.
    c.controlFlag =
        c.posToEcr ? static_cast<int>(static_cast<unsigned>(flags) + ControlFlag::posToEcr) : flags;

    c.pmHost = ini.readString(secRb4700, "host", "127.0.0.1");
    c.pmPort = ini.readInteger(secRb4700, "port", 20543);
    c.pmReadTimeout = ini.readInteger(secRb4700, "readTimeout", 15000);
    c.pmConnectTimeout = ini.readInteger(secRb4700, "connectTimeout", 7000);
    c.info = ini.readInteger(secTimeouts, "info", 15000);
    c.pmActive = ini.readBool(secRb4700, "active", false);
    c.pmReleaseFile = ini.readBool(secRb4700, "releaseFile", false);
    c.pmIdentif = ini.readString(secRb4700, "identif", "PK6100");

    c.protVersion = ini.readString(secCsobEcr2, "protVersion", "1.00");
    c.integrator = ini.readString(secCsobEcr2, "integrator", std::string(fixedIntegrator));

    for (int n = 1; n <= 8; ++n) {
        c.currency[n - 1] = ini.readBool(secRb4700, currencyKey(n), false);
    }
    // Payment kind 1 is cash: it is never paid by card, whatever the file says.
    c.currency[0] = false;
    return readable;
}

namespace {

// Writes the keys of a save. With the record as it was read, a key whose value has not changed
// since keeps its line as the file has it: the text that was read (a -1 for a default, an empty
// path, hexadecimal, leading zeros, a text longer than the reader takes) is written back byte for
// byte. A key the file lacks is always written.
class PayConfigWriter {
public:
    PayConfigWriter(IniFile& ini, const PayConfig& config, const PayConfig* read)
        : ini_(ini), config_(config), read_(read) {}

    void text(const char* section, const char* key, std::string PayConfig::*field) {
        if (!kept(section, key, field)) {
            ini_.writeString(section, key, config_.*field);
        }
    }
    void number(const char* section, const char* key, int PayConfig::*field) {
        if (!kept(section, key, field)) {
            ini_.writeInteger(section, key, config_.*field);
        }
    }
    void flag(const char* section, const char* key, bool PayConfig::*field) {
        if (!kept(section, key, field)) {
            ini_.writeBool(section, key, config_.*field);
        }
    }
    // A value that is not a field of its own: `unchanged` says whether it is what was read.
    void number(const char* section, const char* key, int value, bool unchanged) {
        if (!(read_ != nullptr && unchanged && ini_.hasKey(section, key))) {
            ini_.writeInteger(section, key, value);
        }
    }
    void flag(const char* section, const char* key, bool value, bool unchanged) {
        if (!(read_ != nullptr && unchanged && ini_.hasKey(section, key))) {
            ini_.writeBool(section, key, value);
        }
    }

private:
    template <typename T>
    bool kept(const char* section, const char* key, T PayConfig::*field) const {
        return read_ != nullptr && config_.*field == read_->*field && ini_.hasKey(section, key);
    }

    IniFile& ini_;
    const PayConfig& config_;
    const PayConfig* read_;
};

// The control flag as the file held it when it was read: the loader added posToEcr's 4.
int readFileControlFlag(const PayConfig& read) {
    return read.posToEcr
               ? static_cast<int>(static_cast<unsigned>(read.controlFlag) - ControlFlag::posToEcr)
               : read.controlFlag;
}

} // namespace

bool savePayConfig(PayConfig& c, const std::string& dir, const PayConfig* asRead, Files& files) {
    try {
        IniFile ini(fileIn(dir));
        PayConfigWriter w(ini, c, asRead);
        w.text(secTerminal, "protocol", &PayConfig::protocol);
        w.text(secTerminal, "host", &PayConfig::host);
        w.number(secTerminal, "port", &PayConfig::port);
        // As the field holds it: the caller has just stored the chosen 0-3 into it, and the
        // reload that follows every save adds the 4 of posToEcr again.
        w.number(secTerminal, "control_flag", c.controlFlag,
                 asRead != nullptr && c.controlFlag == readFileControlFlag(*asRead));
        w.number(secTerminal, "type", &PayConfig::type);
        w.text(secTerminal, "vs_mask", &PayConfig::vsMask);
        w.number(secTerminal, "vs_start", &PayConfig::vsStart);
        w.number(secTerminal, "vs_length", &PayConfig::vsLength);
        w.flag(secTerminal, "vs_isnum", &PayConfig::vsIsNum);

        w.number(secTimeouts, "read", &PayConfig::readTimeout);
        w.number(secTimeouts, "scan", &PayConfig::scan);
        w.number(secTimeouts, "connect", &PayConfig::connectTimeout);
        w.number(secTimeouts, "info", &PayConfig::info);
        w.number(secTimeouts, "cardTimeout", &PayConfig::cardTimeout);

        w.text(secTerminal, "terminal_ID", &PayConfig::terminalId);

        w.flag(secProgram, "delAllways", &PayConfig::delAllways);
        w.flag(secProgram, "showNotify", &PayConfig::showNotify);
        w.flag(secProgram, "debug", &PayConfig::debug);
        w.flag(secProgram, "journal", &PayConfig::journal);
        w.text(secProgram, "output_path", &PayConfig::outputPath);
        w.text(secProgram, "infopath", &PayConfig::infoPath);
        w.text(secProgram, "input_file", &PayConfig::inputFile);
        w.flag(secProgram, "refund", &PayConfig::refund);
        w.flag(secProgram, "cancel", &PayConfig::cancel);
        w.flag(secProgram, "refundLast", &PayConfig::refundLast);
        w.flag(secProgram, "prnEnable", &PayConfig::prnEnable);
        w.flag(secProgram, "posToEcr", &PayConfig::posToEcr);
        w.number(secProgram, "startTimeout", &PayConfig::startTimeout);
        w.number(secProgram, "winTop", &PayConfig::winTop);
        w.number(secProgram, "winLeft", &PayConfig::winLeft);
        // psw is never written: a line added by hand keeps its value.

        w.text(secRb4700, "host", &PayConfig::pmHost);
        w.number(secRb4700, "port", &PayConfig::pmPort);
        w.number(secRb4700, "readTimeout", &PayConfig::pmReadTimeout);
        w.number(secRb4700, "connectTimeout", &PayConfig::pmConnectTimeout);
        w.flag(secRb4700, "active", &PayConfig::pmActive);
        w.flag(secRb4700, "releaseFile", &PayConfig::pmReleaseFile);
        w.text(secRb4700, "identif", &PayConfig::pmIdentif);
        // Payment kind 1 is cash: always written as not paid by card.
        c.currency[0] = false;
        ini.writeBool(secRb4700, currencyKey(1), false);
        for (std::size_t n = 2; n <= c.currency.size(); ++n) {
            w.flag(secRb4700, currencyKey(static_cast<int>(n)).c_str(), c.currency[n - 1],
                   asRead != nullptr && c.currency[n - 1] == asRead->currency[n - 1]);
        }

        w.text(secCsobEcr2, "protVersion", &PayConfig::protVersion);
        ini.writeString(secCsobEcr2, "integrator", fixedIntegrator);

        ini.commit(files);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool settingsPasswordAccepts(const PayConfig& config, std::string_view typed) {
    if (!config.psw) {
        return false;
    }
    const std::string& expected = *config.psw;
    if (expected.size() != typed.size()) {
        return false;
    }
    // Every byte is compared, so the time taken does not tell how much of a guess was right.
    unsigned char diff = 0;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        diff |= static_cast<unsigned char>(typed[i] ^ expected[i]);
    }
    return diff == 0;
}
