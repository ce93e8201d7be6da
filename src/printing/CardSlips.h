#pragma once
// Card slips and the tray summary are members of the hub (TDM::buildCardReceipts,
// TDM::cardReceiptText, TDM::transactionSummaryText, TDM::lastTransactionSlip in hub/UnitDM.h);
// they are built in CardSlips.cpp. This header holds what they share with other slip code.
//
// The slips go inside the cash register's documents (DocumentHandOver.h), so every text in them
// that came from a terminal or a request is made frame-safe (PrintFrames.h): ESC and NUL print as
// '?'. The slips' own TAB, CR, LF and the declined slip's closing ESC 'i' stay.
#include "platform/DateTime.h"

#include <string>

// A result's date as the merchant and declined slips print it: the Slovak short date and long
// time, "d.M.yyyy H:mm:ss" (no leading zeros on day, month and hour: "5.3.2025 9:07:05"). The
// time is left out at exactly midnight, the date when the value lies within the first day
// (below one day), so a bare time prints as a time. The value 0 (midnight of day zero) prints
// its date, "30.12.1899", rather than nothing.
std::string slipDateText(DateTime value);
