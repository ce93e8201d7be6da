#pragma once
// The totals list of a PRSK05 subtotal answer (field 'n'): entries of the form
// name ':' count ',' amount ',' count ',' amount ';', the amounts in hundredths.
#include <string>

struct TotalsRecord {
    bool found = false; // an entry was found; without one only `name` (empty) counts
    std::string name;
    int debetCount = 0;
    int debetAmount = 0; // hundredths
    int kreditCount = 0;
    int kreditAmount = 0; // hundredths
};

// Takes the first entry off the front of `text`; a number that does not read gives 0. Each
// separator is searched in the whole rest of the text, so an entry that lacks one takes the next
// one found further on. Without a ':' nothing is found and `text` stays as it is.
TotalsRecord parseTotalsRecord(std::string& text);

// One line of the turnover report: name, "  debet: ", count, "   ", amount, " , ", "  kredit: ",
// count, "   ", amount, CR LF; amounts in euro with two decimals.
std::string totalsLine(const TotalsRecord& record);
