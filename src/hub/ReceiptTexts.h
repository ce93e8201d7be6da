#pragma once
// The terminal's own receipt texts of the current result, as CR LF lines (see
// TDM::normalizeReceiptText). Empty when the terminal sent none or no terminal type (GP, CSOB)
// is configured. They change nothing and raise nothing.
#include <string>

class TDM;

// The merchant's receipt (TransactionResult::receiptSeller).
std::string sellerReceiptText(const TDM& hub);
// The customer's receipt (TransactionResult::receiptCustomer).
std::string customerReceiptText(const TDM& hub);
