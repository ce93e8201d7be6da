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
    return std::filesystem::path(dir + std::string(payConfigFileName));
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

bool savePayConfig(PayConfig& c, const std::string& dir) {
    try {
        IniFile ini(fileIn(dir));
        ini.writeString(secTerminal, "protocol", c.protocol);
        ini.writeString(secTerminal, "host", c.host);
        ini.writeInteger(secTerminal, "port", c.port);
        // As the field holds it: the caller has just stored the chosen 0-3 into it, and the
        // reload that follows every save adds the 4 of posToEcr again.
        ini.writeInteger(secTerminal, "control_flag", c.controlFlag);
        ini.writeInteger(secTerminal, "type", c.type);
        ini.writeString(secTerminal, "vs_mask", c.vsMask);
        ini.writeInteger(secTerminal, "vs_start", c.vsStart);
        ini.writeInteger(secTerminal, "vs_length", c.vsLength);
        ini.writeBool(secTerminal, "vs_isnum", c.vsIsNum);

        ini.writeInteger(secTimeouts, "read", c.readTimeout);
        ini.writeInteger(secTimeouts, "scan", c.scan);
        ini.writeInteger(secTimeouts, "connect", c.connectTimeout);
        ini.writeInteger(secTimeouts, "info", c.info);
        ini.writeInteger(secTimeouts, "cardTimeout", c.cardTimeout);

        ini.writeString(secTerminal, "terminal_ID", c.terminalId);

        ini.writeBool(secProgram, "delAllways", c.delAllways);
        ini.writeBool(secProgram, "showNotify", c.showNotify);
        ini.writeBool(secProgram, "debug", c.debug);
        ini.writeBool(secProgram, "journal", c.journal);
        ini.writeString(secProgram, "output_path", c.outputPath);
        ini.writeString(secProgram, "infopath", c.infoPath);
        ini.writeString(secProgram, "input_file", c.inputFile);
        ini.writeBool(secProgram, "refund", c.refund);
        ini.writeBool(secProgram, "cancel", c.cancel);
        ini.writeBool(secProgram, "refundLast", c.refundLast);
        ini.writeBool(secProgram, "prnEnable", c.prnEnable);
        ini.writeBool(secProgram, "posToEcr", c.posToEcr);
        ini.writeInteger(secProgram, "startTimeout", c.startTimeout);
        ini.writeInteger(secProgram, "winTop", c.winTop);
        ini.writeInteger(secProgram, "winLeft", c.winLeft);
        // psw is never written: a line added by hand keeps its value.

        ini.writeString(secRb4700, "host", c.pmHost);
        ini.writeInteger(secRb4700, "port", c.pmPort);
        ini.writeInteger(secRb4700, "readTimeout", c.pmReadTimeout);
        ini.writeInteger(secRb4700, "connectTimeout", c.pmConnectTimeout);
        ini.writeBool(secRb4700, "active", c.pmActive);
        ini.writeBool(secRb4700, "releaseFile", c.pmReleaseFile);
        ini.writeString(secRb4700, "identif", c.pmIdentif);
        c.currency[0] = false;
        for (int n = 1; n <= 8; ++n) {
            ini.writeBool(secRb4700, currencyKey(n), c.currency[n - 1]);
        }

        ini.writeString(secCsobEcr2, "protVersion", c.protVersion);
        ini.writeString(secCsobEcr2, "integrator", fixedIntegrator);

        ini.flush();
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
