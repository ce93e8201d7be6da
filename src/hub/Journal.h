#pragma once
// The monthly journal's record of a finished terminal operation. The request poller and the
// tray commands for reversal, refund and totals call it after their operation.

class TDM;

// Journals the slip of the hub's current result (through writeJournal, so only with
// [program] journal on): the terminal's merchant receipt text when the merchant and customer
// texts together are longer than 9 characters, else the merchant slip the hub builds. When that
// slip is empty too, the terminal is asked for its last transaction (type hint ttInferred) and
// the slip is built once more. A text shorter than 10 characters is not journalled. Errors of
// the terminal query reach the caller, and nothing is journalled then.
void journalLastReceipt(TDM& hub);
