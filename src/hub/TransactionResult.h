#pragma once
// The outcome of the current card-terminal operation, whichever protocol produced it. The hub
// holds the one live record (TDM::result); every operation starts it afresh, the drivers' answer
// parsers fill it, and the result file, the slips, the journal and the windows read it until the
// next operation replaces it.
//
// Text kinds: std::string members are 8-bit (Windows-1250 texts or bytes as received), QString
// members 16-bit texts. Times are the program's DateTime, amounts doubles in euro.
#include "platform/DateTime.h"

#include <QString>

#include <cstdint>
#include <string>

// The operation types, one numbering shared by the request files, the facade, both drivers and
// this record. Plain integers, as the requests and the terminals carry them.
enum TransactionType : int {
    ttSubtotal = 0,
    ttPurchase = 1, // the ECR2 driver also sends a purchase with cash back as 1
    ttRefund = 2,
    ttReversalLast = 3,
    ttResendInfo = 4,
    ttWithdrawal = 5,
    ttType6 = 6, // ECR2: an amount and three texts; no operation requests it
    ttType7 = 7, // ECR2: no fields; no operation requests it
    ttCancellation = 8,
    ttClosure = 9,
    ttClassH = 30, // PRSK05 class 'H'; no operation requests it
    ttTransactionCount = 31,
    ttTransactionData = 32,
    ttPurchaseCashback = 33,
    ttClassQ = 34,    // PRSK05 class 'Q'; no operation requests it
    ttNone = 99,      // the record was not produced by a terminal operation
    ttInferred = 100, // answer to the ECR2 last-transaction query; keeps 100 as its type
};

// Operations that move money (a purchase, with or without cash back, a refund, a reversal, a
// withdrawal, a cancellation): once the terminal has taken one, the customer may have paid or
// been paid.
bool movesMoney(int transactionType);

// The merchant, from an ECR2 answer.
struct SellerInfo {
    std::string name;
    std::string street;
    std::string city;
    std::string psc; // postal code
};

// The card. The drivers collect these fields in a block of their own and copy it whole.
struct CardInfo {
    std::string number;
    std::string aid;
    std::string type;
    std::string appPrefName;
    std::string expiration;
    std::string textH; // PRSK05 tag H; not in the result file
};

// Closure or subtotal of an ECR2 terminal. The six times start as the time the block was made.
struct CloseInfo {
    // The times are the current local time of this machine.
    CloseInfo();
    explicit CloseInfo(DateTime now);

    int count1 = 0; // cash transactions
    double amount1 = 0;
    int billCount = 0; // cashless transactions
    double billAmount = 0;
    std::string currency;
    DateTime periodDate1;
    DateTime periodTime1;
    DateTime periodDate2;
    DateTime periodTime2;
    // The closure period as every reader shows it. No answer field fills these two: they keep
    // the time of the reset, as the result file of the terminals' closures always did.
    DateTime prevDate;
    DateTime closeDate;
    std::string number; // closure number
    std::string closeText;
};

// Acceptance status `acceptSts`: 0 declined, 1 approved, 2 part of the payment approved,
// 3 declined locally, 4 no answer. Verification status `pinSts`: 0 without PIN, 1 with PIN,
// 2 no verification, 3 signature, 4 no answer. Both index HeaderConstants::acceptMsgText and
// pinMsgText (which read any other value as 4). Only acceptSts 1 counts as approved.
struct TransactionResult {
    // The default record: type 99, statuses 4, currency 978; the closure times are the current
    // local time of this machine.
    TransactionResult();
    // The same with the closure times set to `now`.
    explicit TransactionResult(DateTime now);

    bool cardInfoValid = false; // the ECR2 parser filled the record completely
    bool isLastInfo = false;    // the record answers an ECR2 resend-information query
    int transType = ttNone;
    int errorCode = 0; // the payException code of a request error
    std::uint32_t transId = 0;
    int transCount = 0;
    std::string header; // first field of an ECR2 answer
    SellerInfo seller;
    CardInfo card;
    std::string terminalId;
    DateTime origDate;
    QString origText1;
    QString origText2;
    double origAmount = 0;
    double origAmount2 = 0;
    int acceptSts = 4;
    int pinSts = 4;
    std::string respMsg;
    std::string textR; // PRSK05 tag R
    std::string textV; // PRSK05 tag V
    std::string authCode;
    std::string seqNumber;
    std::string infoMsg;   // first information line of the terminal
    std::string infoLine2; // second information line (ECR2 field 25)
    std::string cardLabel; // third information line: the card product
    std::string varSymbol;
    DateTime date;
    std::string
        dateText; // the answer's time as text: raw from ECR2, "dd.mm.yyyy hh:mm:ss" from PRSK05
    QString answerText29; // ECR2 field 29
    double amount = 0;
    double amount2 = 0; // PRSK05 tag k
    double amount3 = 0; // PRSK05 tag m
    std::string receiptCustomer;
    std::string receiptSeller;
    std::string errorMsg;   // PRSK05 tag L
    std::string textZ;      // PRSK05 tag z
    std::string textF;      // PRSK05 tag f
    std::string textE;      // PRSK05 tag e
    std::string textSmallL; // PRSK05 tag l
    std::string totalsText; // PRSK05 tag n: totals of a subtotal or closure
    int currencyCode = 978;
    int recordIndex = 0;     // PRSK05 tag M
    std::string requestText; // the request the driver built, before framing
    CloseInfo close;
};

// A fresh record for an operation of type `type`: the default record with the type, the
// configured terminal ID and every time (transaction, original, the closure's six) at `now`.
TransactionResult freshTransactionResult(int type, const std::string& terminalId, DateTime now);

// What the hub remembers of the last terminal transaction. A fresh result record leaves it alone;
// only the drivers' parsers write it.
struct LastTransactionRef {
    std::uint32_t transId = 0; // last PRSK05 transaction number (tag I)
    int lastType = ttNone;     // the type the drivers last wrote into the result record
    std::string authCode;      // last authorization code received
};
