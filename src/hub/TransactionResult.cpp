/*
 * Builds blank result records for new operations and sorts operation types by whether they move
 * money.
 */
#include "hub/TransactionResult.h"

CloseInfo::CloseInfo() : CloseInfo(DateTime::currentLocal()) {}

CloseInfo::CloseInfo(DateTime now)
    : periodDate1(now), periodTime1(now), periodDate2(now), periodTime2(now), prevDate(now),
      closeDate(now) {}

TransactionResult::TransactionResult() = default;

TransactionResult::TransactionResult(DateTime now) : close(now) {}

bool movesMoney(int transactionType) {
    switch (transactionType) {
    case ttPurchase:
    case ttRefund:
    case ttReversalLast:
    case ttWithdrawal:
    case ttCancellation:
    case ttPurchaseCashback:
        return true;
    // Unlisted numbers land here too, as does ttInferred: a record still typed 100 counts as
    // moving no money.
    default:
        return false;
    }
}

TransactionResult freshTransactionResult(int type, const std::string& terminalId, DateTime now) {
    TransactionResult fresh(now);
    fresh.transType = type;
    fresh.terminalId = terminalId;
    // The constructor passes now to the closure block only, so these two dates must be set here.
    fresh.origDate = now;
    fresh.date = now;
    return fresh;
}
