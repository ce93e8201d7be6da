#pragma once
// Answers of CSOB payment terminals (PRSK05 protocol). An answer text, as the link layer hands it
// over (STX and the LRC byte removed), is the response-code character, then fields of FS, a tag
// letter and the value, and ETX after the last field. The parser keeps every field as received
// in a CsobResponse and writes what the answer carries into the hub's current result.
#include "hub/TransactionResult.h"
#include "terminals/TerminalCommon.h"

#include <string>

class Clock;
class TDM;

// The parsed answer. Every tag member holds its field's value as received.
struct CsobResponse {
    int responseCode = '1'; // the response-code character
    std::string tagA;
    std::string tagD;
    std::string tagC;
    std::string tagB;
    std::string tagH;
    std::string tagI;
    std::string tagR;
    std::string tagT;
    std::string tagL;
    char cvm = 'N'; // first character of the P field
    std::string tagV;
    std::string tagz;
    std::string tagM;
    std::string taga;
    std::string tagc;
    std::string tagd;
    std::string tage;
    std::string tagf;
    std::string tagi;
    std::string tagl;
    std::string tagk;
    std::string tagm;
    std::string tagn;
    std::string tags;
    std::string dateText; // the transaction date as "dd.mm.yyyy hh:mm:ss"
    std::string tagu;
    std::string tagv;
    bool flagW = false;
    bool flagX = false;
};

// TransactionResult::acceptSts of a response code: '0' approved (1), '1' declined (0), '3' partly
// approved (2), '9' locally declined (3), anything else no status (4).
int responseDigitToAcceptSts(int responseCode);

// Parses `answer` for an operation of type `transType`: logs it as received, writes the type, the
// acceptance state, the date and the card block into dm.result (and every other member whose tag
// came), the last-transaction block and, with a D field, the terminal ID. An answer without a
// usable `t` field is dated `clock.now()`.
// Throws EConvertError when an I, M, d or i field is no decimal integer or a c, k or m field no
// number; the fields before it have been written by then. A garbled number must not reach a
// result that the cash register books.
CsobResponse parseCsobResponse(TDM& dm, int transType, const std::string& answer,
                               const Clock& clock);
