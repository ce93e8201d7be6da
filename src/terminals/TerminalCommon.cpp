#include "terminals/TerminalCommon.h"

#include "hub/UnitDM.h"

#include <algorithm>

int answerWaitReads(int cardTimeout, int readTimeout) {
    if (readTimeout <= 0) {
        return 1;
    }
    return std::max(1, cardTimeout / readTimeout);
}

void copyCardData(TDM& dm, const CardInfo& card) {
    if (&card != &dm.result.card) {
        dm.result.card = card;
    }
}

void setTerminalId(TDM& dm, const std::string& id) {
    if (&id != &dm.result.terminalId) {
        dm.result.terminalId = id;
    }
    dm.config().terminalId = id;
}

std::string upToFirstNul(const std::string& text) {
    return text.substr(0, text.find('\0'));
}
