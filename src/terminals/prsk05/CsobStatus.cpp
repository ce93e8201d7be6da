// The class 'H' status message and the turnover report of a CSOB terminal.
#include "terminals/prsk05/CsobTerminal.h"

#include "common/DebugLog.h"
#include "hub/ReceiptTexts.h"
#include "hub/UnitDM.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"
#include "terminals/prsk05/CsobTotals.h"

bool CsobTerminal::sendClassH(int xBit) {
    const PayConfig& config = dm_.config();
    // Built outside the guard: a setting that cannot go into a frame is a fault of the settings,
    // raised (-2010) as for every other request, not a "no" of the terminal.
    const std::string frame = classHFrame(config.protVersion, config.integrator, xBit);
    try {
        if (!dm_.isTerminalAlive(false)) {
            return false;
        }
        writeLog(frame, HeaderConstants::LOG_TRANS);
        const std::string answer = exchangeFrame(frame);
        const CsobResponse status = parseResponse(upToFirstNul(answer));
        dm_.disconnectTerminal();
        return status.responseCode == '0';
    } catch (...) {
        // A status query only answers yes or no; whatever went wrong is a no.
        dm_.disconnectTerminal();
        return false;
    }
}

std::string CsobTerminal::totalsReport(bool preferReceipt) {
    std::string lines;
    try {
        // Through the hub's facade, as every subtotal runs; it also writes the result file.
        const bool ok = dm_.subtotalOrClosure(true, false);
        std::string totals = dm_.result.totalsText;
        if (ok) {
            for (TotalsRecord record = parseTotalsRecord(totals); record.found;
                 record = parseTotalsRecord(totals)) {
                lines += totalsLine(record);
            }
        }
    } catch (const Exception&) {
        return {};
    }
    const std::string receipt = sellerReceiptText(dm_);
    return preferReceipt && !receipt.empty() ? receipt : lines;
}
