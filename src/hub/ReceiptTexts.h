#pragma once
// The receipts of the current result: the kinds of the card slips the hub builds
// (TDM::buildCardReceipts), and the terminal's own receipt texts.
#include <string>

class TDM;

// The three layouts of a card slip (TDM::buildCardReceipts). Any other value gives an empty slip.
enum CardSlipKind : int {
    SLIP_CUSTOMER = 0, // the customer's slip of an approved payment
    SLIP_MERCHANT = 1, // the merchant's slip; also what the journal and the reprint take
    SLIP_DECLINED = 2, // the customer's slip of an operation that was not approved
};

// The terminal's own receipt texts as CR LF lines (see TDM::normalizeReceiptText). Empty when
// the terminal sent none or no terminal type (GP, CSOB) is configured. They change nothing and
// raise nothing.
//
// The merchant's receipt (TransactionResult::receiptSeller).
std::string sellerReceiptText(const TDM& hub);
// The customer's receipt (TransactionResult::receiptCustomer).
std::string customerReceiptText(const TDM& hub);
