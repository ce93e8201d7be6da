/*
 * Builds the information window's text from the settings and starts the desktop tools behind its
 * buttons. infoReportEntries turns the settings, the system description and the turnover text into
 * an ordered list, which infoReportText joins into lines; neither reads a file or asks the
 * terminal. infoToolPrograms names the candidates for a tool, and startInfoTool has the first
 * runnable one started.
 */
#include "shell/InfoReport.h"

#include "hub/PayConfig.h"
#include "hub/Qrconfig.h"
#include "platform/MessageBox.h"
#include "shared/CodePage.h"
#include "shared/Define.h"
#include "shell/TrayDialogs.h"

#include <QSysInfo>

namespace {

// Literals here are UTF-8 while the report is Windows-1250, so a report label with accents has to
// be converted; plain ASCII reads the same in both and may skip it.
std::string ansi(const char* utf8) {
    return codepage::utf8To1250(utf8);
}

// "[1] label" / "[0] label": the label begins with "]".
std::string flagged(bool on, const char* labelUtf8) {
    // The label is converted here, so callers pass it as UTF-8: on with "] Aktívne" gives "[1]
    // Aktívne". Values appended to the result are not converted.
    return std::string("[") + (on ? "1" : "0") + ansi(labelUtf8);
}

std::string number(int value) {
    return std::to_string(value);
}

std::string milliseconds(const char* label, int value) {
    return std::string(label) + number(value) + " mS";
}

} // namespace

std::string operatingSystemDescription() {
    const QString text = QSysInfo::prettyProductName() + QStringLiteral(" (") +
                         QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion() +
                         QStringLiteral(", ") + QSysInfo::currentCpuArchitecture() +
                         QLatin1Char(')');
    return codepage::qStringToAnsi(text);
}

std::string folderOfPath(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return std::string();
    }
    // The test for position 0 comes first because slash - 1 would wrap round there. A doubled
    // slash is kept: "/a//x.txt" gives "/a//".
    if (slash == 0 || path[slash - 1] == '/') {
        return path.substr(0, slash + 1);
    }
    return path.substr(0, slash);
}

std::vector<std::string> infoReportEntries(const PayConfig& config, const QrConfig& qr,
                                           const std::string& osDescription,
                                           const std::string& turnover) {
    const QrCodeSettings& code = qr.qrCode;
    // Everything other than GP takes the second form, TerminalType::NONE included, so the protocol
    // line appears even with no active terminal.
    const std::string protocol = config.type == TerminalType::GP
                                     ? "GP ECR2 ver. " + config.protocol
                                     : "CSOB PRSK05 ver. " + config.protVersion;
    // The order of this list is the order on screen. Empty strings and leading CR LF make the
    // blank lines between sections. pmActive changes only the heading of the printer section; the
    // values under it come from the same fields either way.
    return {
        osDescription,
        "[ Program ]",
        std::string(applicationTitle) + "   ver: " + HeaderConstants::programVersion,
        "\r\n[ Miravo ]",
        flagged(code.qrEnable, "] Aktívne"),
        flagged(qr.isProduct, "] Produkčné"),
        flagged(qr.pd500.enable, "] Externý displej: ") + qr.pd500.port,
        flagged(code.prnDirect, "] Externá tlačiareň: ") + code.prnPort,
        flagged(code.prnIp, "] IP komunikácia: ") + code.ipHost + ":" + number(code.ipPort),
        flagged(code.prnFile, "] Súbor: ") + code.file,
        ansi("\r\n[ Terminál ]"),
        flagged(config.type != TerminalType::NONE, "] Aktívny"),
        "ID: " + config.terminalId,
        "Protokol: " + protocol,
        "TCP/IP:\t" + config.host,
        "Port:\t" + number(config.port),
        milliseconds("Read timeout = ", config.readTimeout),
        milliseconds("Connect timeout = ", config.connectTimeout),
        milliseconds("Scan timeout = ", config.scan),
        ansi("Tlač doklad na termináli: ") + (config.controlFlagZero ? "ANO" : "NIE"),
        "",
        ansi("[ Umiestnenie súborov ]\r\n"),
        ansi("Adresár aplikácie:\r\n") + config.exeDir,
        ansi("Vstupný súbor:\r\n") + config.inputFile,
        ansi("Výstupný súbor:\r\n") + config.outputPath,
        config.pmActive ? ansi("\r\n[ Tlačový manažér ]\r\n")
                        : ansi("\r\n[ Tlačiareň LZ3900 ]\r\n"),
        flagged(config.prnEnable, "] Aktívna"),
        "TCP/IP:\t" + config.pmHost,
        "Port:\t" + number(config.pmPort),
        milliseconds("Read timeout = ", config.pmReadTimeout),
        milliseconds("Connect timeout = ", config.pmConnectTimeout),
        milliseconds("Wait info timeout = ", config.info),
        "",
        ansi("Info adresár nadradenej aplikácie:\r\n") + folderOfPath(config.infoPath),
        ansi("Nastav info adresár v aplikácii RB4700 na hodnotu:\r\n") + config.pmInfoDir,
        ansi("\r\n[ Obraty terminálu ]\r\n"),
        turnover,
    };
}

std::string infoReportText(const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& entry : entries) {
        // An entry with its own CR LF spreads over several lines: the application folder's label
        // and path are one entry but two lines.
        text += entry + "\r\n";
    }
    return text;
}

std::string infoCaption(const std::filesystem::path& programPath) {
    return "Info " + programPath.filename().string();
}

// Order is preference, as startFirstProgram stops at the first runnable one. The return after the
// switch gives an empty list for a value outside the enum, which ends as NotInstalled.
std::vector<ProgramCandidate> infoToolPrograms(InfoTool tool) {
    switch (tool) {
    case InfoTool::Startup:
        // The folder whose entries every user's session starts (XDG autostart).
        return {{"xdg-open", {QStringLiteral("/etc/xdg/autostart")}}};
    case InfoTool::Network:
        return {{"nm-connection-editor", {}},
                {"gnome-control-center", {QStringLiteral("network")}}};
    case InfoTool::SystemInformation:
        return {{"hardinfo2", {}}, {"hardinfo", {}}};
    case InfoTool::SystemSettings:
        return {{"gnome-control-center", {}},
                {"xfce4-settings-manager", {}},
                {"systemsettings", {}},
                {"lxqt-config", {}}};
    }
    return {};
}

void startInfoTool(InfoTool tool, const std::vector<std::filesystem::path>& folders) {
    const ProgramStart outcome = startFirstProgram(infoToolPrograms(tool), folders);
    // For the other three tools the outcome is dropped and a failed click shows no box.
    if (tool != InfoTool::SystemInformation) {
        return;
    }
    // ProgramStart::Failed gets no box; startProgram has already logged it.
    if (outcome == ProgramStart::NotInstalled) {
        trayTaskDialogUtf8(terminalCaption, "Program msinfo32.exe nie je nainštalovaný",
                           MB_CANCELONLY | MB_ICONERROR);
    } else if (outcome == ProgramStart::NoPermission) {
        trayTaskDialogUtf8(terminalCaption, "Nemáte oprávnenie na použitie daného programu",
                           MB_CANCELONLY | MB_ICONERROR);
    }
}
