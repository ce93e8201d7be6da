#include "hub/UnitDM.h"

#include "common/DebugLog.h"
#include "hub/LinkTimeouts.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/ExeDir.h"
#include "platform/Files.h"

#include <stdexcept>
#include <system_error>

namespace {

// The program's folder as the configuration keeps it: with a trailing separator, so that file
// names are appended to it unchanged.
std::string folderText(const std::filesystem::path& dir) {
    std::string text = dir.string();
    if (!text.empty() && text.back() != std::filesystem::path::preferred_separator) {
        text.push_back(std::filesystem::path::preferred_separator);
    }
    return text;
}

// The hub that exists, if any: there is one at a time.
TDM* liveHub = nullptr;

} // namespace

TDM::Registration::Registration(TDM* hub) : hub_(hub) {
    if (liveHub != nullptr) {
        throw std::logic_error("TDM: a second hub while one exists");
    }
    liveHub = hub;
}

TDM::Registration::~Registration() {
    if (liveHub == hub_) {
        liveHub = nullptr;
    }
}

TDM::LogRegistration::LogRegistration(TDM& hub, const std::filesystem::path& exeDir) {
    LogContext context;
    // The log is named after the program file; it lives in the program's folder.
    context.programPath = exeDir / executablePath().filename();
    context.exeDir = exeDir;
    context.debugEnabled = [&hub] {
        return hub.payConfig.debug;
    };
    context.journalEnabled = [&hub] {
        return hub.payConfig.journal;
    };
    context.terminalId = [&hub] {
        return hub.terminalId();
    };
    context.journalTerminalId = [&hub] {
        return hub.payConfig.terminalId;
    };
    context.clock = &hub.clock_;
    setLogContext(std::move(context));
    refreshSource_ = addPendingEventSource([] { refreshLogContext(); });
}

TDM::LogRegistration::~LogRegistration() {
    removePendingEventSource(refreshSource_);
    clearLogContext();
}

TDM::TDM(const std::filesystem::path& exeDir, Clock& clock,
         const InstallationSettings& installation)
    : registration_(this), clock_(clock), files_(&systemFiles()),
      statusText(QStringLiteral("TCP - IP status")),
      defaultSettingsPassword_(installation.settingsPassword), result(clock.now()),
      logRegistration_(*this, exeDir) {
    payConfig.exeDir = folderText(exeDir);
    payConfig.pmInfoDir = payConfig.exeDir + "RB_INFO";

    // A missing or unreadable file gives every key its default (an unreadable one is logged as
    // an error): the hub runs with the built-in settings either way.
    loadConfig(payConfig.exeDir);

    // The print manager's status files land here. A folder that cannot be created is noticed by
    // the hand-over, not here: the hub works without it.
    std::error_code ec;
    if (!std::filesystem::is_directory(payConfig.pmInfoDir, ec)) {
        std::filesystem::create_directory(payConfig.pmInfoDir, ec);
    }

    configureTerminalLink(payConfig.host, payConfig.port, payConfig.connectTimeout,
                          payConfig.readTimeout, payConfig.scan);
    configurePrintManagerLink(payConfig.pmHost, payConfig.pmPort, payConfig.pmConnectTimeout,
                              payConfig.pmReadTimeout, payConfig.info);

    gpTerminal = makeGpDriver(*this);
    csobTerminal = makeCsobDriver(*this);
}

TDM::~TDM() {
    DataModuleDestroy();
}

void TDM::DataModuleDestroy() noexcept {
    // Each link on its own: the disconnect sequence never throws, so closing the terminal link
    // cannot keep the print-manager link open.
    termConnected = false;
    disconnectSequence(linkOf(IdTCPClientTerm));
    termConnected = false;
    pmConnected = false;
    disconnectSequence(linkOf(IdTCPClientRb));
    pmConnected = false;
}

bool TDM::loadConfig(const std::string& dir) {
    const bool ok = loadPayConfig(payConfig, dir, defaultSettingsPassword_);
    if (payConfig.inputFile.empty()) {
        payConfig.inputFile = payConfig.exeDir + "file_in.json";
    }
    if (payConfig.outputPath.empty()) {
        payConfig.outputPath = payConfig.exeDir + "outCorvane.json";
    }
    // The links' waits as the links take them (0 or less stands for the default), so that
    // everybody reading the record meets the wait in force.
    PayConfig& c = payConfig;
    c.connectTimeout = effectiveTimeout(c.connectTimeout, defaultTerminalConnectTimeout);
    c.readTimeout = effectiveTimeout(c.readTimeout, defaultTerminalReadTimeout);
    c.pmConnectTimeout = effectiveTimeout(c.pmConnectTimeout, defaultPrintManagerConnectTimeout);
    c.pmReadTimeout = effectiveTimeout(c.pmReadTimeout, defaultPrintManagerReadTimeout);
    asRead_ = ReadConfig{dir, payConfig};
    refreshLogContext(); // the switches and the terminal ID may have changed
    return ok;
}

bool TDM::saveConfig(const std::string& dir) {
    const PayConfig* asRead = asRead_ && asRead_->dir == dir ? &asRead_->config : nullptr;
    return savePayConfig(payConfig, dir, asRead, *files_);
}

void TDM::beginTransaction(int type) {
    result = freshTransactionResult(type, payConfig.terminalId, clock_.now());
    resultWritten_ = false;
    refreshLogContext();
}

std::string TDM::terminalId() const {
    switch (payConfig.type) {
    case TerminalType::GP:
        return payConfig.terminalId;
    case TerminalType::CSOB:
        return result.terminalId;
    default:
        return std::string();
    }
}
