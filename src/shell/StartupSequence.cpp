#include "shell/StartupSequence.h"

#include "common/DebugLog.h"
#include "common/TextHelpers.h"
#include "exchange/RequestMemory.h"
#include "hub/OperationGuard.h"
#include "hub/UnitDM.h"
#include "platform/MessageBox.h"
#include "platform/TrayStatus.h"
#include "shared/CodePage.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"

#include <utility>

namespace {

const char* const balloonTitle = "Platobný terminál "; // UTF-8
const char* const terminalBoxCaption = "Chyba detekcie platobného terminálu.";
const char* const terminalBoxText =
    "Zapnite terminál ( aplikáciu v termináli )\r\n\r\nZopakovať detekciu platobného terminálu ?";

constexpr unsigned retryBoxFlags = MB_TOPMOST | MB_ICONQUESTION | MB_YESNO; // 0x40024

} // namespace

std::string terminalStatusLine(bool detected, const std::string& host, int port) {
    const char* lead =
        detected ? "Terminál zdetekovaný na IP adrese " : "Nezdetekovaný na IP adrese ";
    return codepage::utf8To1250(lead) + host + ": " + std::to_string(port);
}

StartupSequence::StartupSequence(StartTimer& timer, PollControl& poll,
                                 std::function<bool()> checkPrinter)
    : timer_(timer), poll_(poll), checkPrinter_(std::move(checkPrinter)) {}

void StartupSequence::retryLater() {
    timer_.setStartInterval(retryIntervalMs);
    timer_.setStartEnabled(true);
}

void StartupSequence::armPoller(TDM& hub) {
    poll_.setPollInterval(hub.config().scan);
    poll_.setPollEnabled(hub.config().prnEnable);
}

bool StartupSequence::leavesResultToRegister(TDM& hub) {
    // A request that a killed run had sent may have its answer in the result file, or be owed
    // one: the detection's reading is not the register's result. Asked once, before the poller
    // is armed: a retry comes after the poller (which ticks while the retry box waits) has
    // answered that request, and the terminal's older transaction must not replace the answer.
    if (!cutOffRequestFound_) {
        cutOffRequestFound_ = RequestMemory::cutOffRequestWaits(hub.config().exeDir, hub.files());
    }
    // Likewise a request the poller ran while the retry box waited: its answer is the register's.
    if (resultWritesAfterDetection_ && hub.resultWrites() != *resultWritesAfterDetection_) {
        requestAnswered_ = true;
    }
    return *cutOffRequestFound_ || requestAnswered_;
}

bool StartupSequence::askTerminalRetry() {
    return showMessageBox(nullptr, codepage::utf8To1250(terminalBoxCaption),
                          codepage::utf8To1250(terminalBoxText), retryBoxFlags) == IDYES;
}

void StartupSequence::TimerStartTimer(TDM* hub) {
    timer_.setStartEnabled(false);
    if (hub != nullptr) {
        timer_.setStartInterval(hub->config().startTimeout);
    }
    if (firstStart) {
        firstStart = false;
        cutOffRequestFound_.reset();
        resultWritesAfterDetection_.reset();
        requestAnswered_ = false;
        if (hub != nullptr) {
            leavesResultToRegister(*hub);
        }
        timer_.setStartEnabled(true);
        return;
    }
    timer_.setStartInterval(retryIntervalMs);
    if (hub == nullptr) {
        return;
    }

    // Print manager. Its retry box is asked with the guard released.
    if (hub->config().prnEnable) {
        bool printerOk = false;
        {
            OperationGuard guard(hub->operations());
            if (!guard.acquired()) {
                retryLater();
                return;
            }
            printerOk = checkPrinter_();
        }
        if (!printerOk && messageBoxService().show(nullptr, printerBoxCaption, printerBoxText,
                                                   retryBoxFlags) == IDYES) {
            timer_.setStartEnabled(true);
            return;
        }
    }

    // Poller, terminal link, detection.
    OperationGuard guard(hub->operations());
    if (!guard.acquired()) {
        retryLater();
        return;
    }
    PayConfig& config = hub->config();
    bool detected = false;
    try {
        armPoller(*hub);
        trayStatusService().setTrayImage(TRAY_IDLE);
        hub->connectTerminal();
        writeLog(terminalStatusLine(true, config.host, config.port), HeaderConstants::LOG_INFO);
        detected = hub->detectTerminal(!leavesResultToRegister(*hub));
    } catch (const Exception&) {
        detected = false;
    }
    resultWritesAfterDetection_ = hub->resultWrites();
    guard.release();

    if (!detected) {
        if (askTerminalRetry()) {
            timer_.setStartEnabled(true);
            return;
        }
        armPoller(*hub);
        writeLog(terminalStatusLine(false, config.host, config.port), HeaderConstants::LOG_INFO);
        trayStatusService().setTrayImage(TRAY_ERROR);
    }
    if (config.type != TerminalType::NONE) {
        showBalloon(codepage::utf8To1250(balloonTitle),
                    terminalStatusLine(detected, config.host, config.port), true,
                    config.showNotify);
    }
}
