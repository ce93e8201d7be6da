#pragma once
// The terminal request of the cash-register exchange ("ECR request"): one JSON object framed by
// ESC '{' and ESC 'e', identified by its format, version and receipt type, naming the operation
// by a two-letter code (HeaderConstants::transTypeCodes) and carrying its data in "transaction".
// The cash register writes such requests itself (subtotal, closure, reversal, cancellation, and
// payments); the document conversion generates one for the card amount of a receipt.
#include <string>

// The three fixed values of a request. A request must carry exactly this format and version;
// the receipt type is written, not compared.
struct EcrIdentity {
    std::string receiptFormat; // "KELTI_JSON"
    std::string version;       // "1.0.0"
    std::string receiptType;   // "PT"
};
extern const EcrIdentity ecrIdentity;

// A request as the request execution reads it; the members carry the JSON keys' names.
struct EcrRequest {
    std::string transType; // the operation code
    double amount = 0;     // EUR, signed
    std::string varSymbol;
    std::string cardExpiration; // "YYMM" of the transaction to cancel
    std::string transDate;      // "yyyymmdd" of the transaction to cancel
    std::string doklIdentifier; // the document identifier of the transaction to cancel
    bool print = false;         // the terminal prints its subtotal or closure report
};

// The framed request, byte for byte in the cash register's own layout (a blank after the colon
// of the three identity values only; "print" a bare digit, "amount" and "varSymbol" strings).
// The code is the first of transTypeCodes with `type` (empty when none has it); print is 1 when
// controlFlagZero ([terminal] control_flag was 0); the amount is "%0.2f", "0.00" below 0.001.
// The reference is written unchanged: a double quote in it makes a request that is refused when
// read. Never fails.
std::string buildEcrRequestJson(const std::string& reference, double amount, int type,
                                bool controlFlagZero);

// The JSON text of a framed request: from the '{' after the first ESC '{' up to the byte before
// the first ESC 'e' after it. payException -2010 "JSON - bad start of file <ESC>{ not found" or
// "JSON - bad end of file <ESC>e not found" when a pair is missing.
std::string unframeEcrRequest(const std::string& text);
