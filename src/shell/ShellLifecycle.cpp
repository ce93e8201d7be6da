/*
 * Asks before ending, closes the poller and both links, and hands a quit to the hub's operation
 * lock, keeping no state of its own.
 */
#include "shell/ShellLifecycle.h"

#include "common/DebugLog.h"
#include "exchange/PollControl.h"
#include "hub/OperationGuard.h"
#include "hub/UnitDM.h"
#include "platform/MessageBox.h"
#include "shared/CodePage.h"
#include "shared/Define.h"

#include <utility>

const QString singleInstanceText =
    QStringLiteral("Aplikácia je už spustená\r\nPrepínam na spustenú aplikáciu.");

bool confirmEnd() {
    const QString text = QStringLiteral(
        "Ukončením programu nebude možné\r\nvykonávať platby kartou.\r\n\nAj napriek tomu "
        "ukončiť program?");
    // Only IDYES counts as consent, so a box that fails to open (result 0) leaves the program
    // running.
    return messageBoxService().show(nullptr, QStringLiteral("Lumira"), text,
                                    MB_TOPMOST | MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2) ==
           IDYES;
}

void closeMainWindow(TDM* hub, PollControl& poll) {
    // Polling goes off before the links close, so no later tick takes up a request that needs
    // them; this happens without a hub too.
    poll.setPollEnabled(false);
    if (hub != nullptr) {
        hub->disconnectTerminal();
        hub->disconnectPrintManager();
    }
    writeLog(codepage::utf8To1250("Ukončenie aplikácie"), HeaderConstants::LOG_INFO);
}

void requestQuit(TDM* hub, std::function<void()> quit) {
    if (hub == nullptr) {
        if (quit) {
            quit();
        }
        return;
    }
    hub->operations().whenFree(std::move(quit));
}
