#pragma once
// Conversions between the texts of terminals and request files and the program's numbers and
// dates. The parsers never raise: a number that does not read gives 0, a date that does not
// read gives the current local time. Numbers are read and written in the C locale whatever the
// user's settings say: a terminal or a result file never speaks the user's locale.
#include "platform/Clock.h"
#include "platform/DateTime.h"

#include <QString>

#include <string>

// Fixed-position date layouts, shared by reading and writing. Any other int is accepted and
// means the current time when reading and "dd.mm.yyyy hh:mm:ss" when writing.
enum DateTextKind : int {
    DT_DDMMYYYY = 0,       // "ddmmyyyy"
    DT_HHMMSS = 1,         // "hhmmss", read on 1 January 2023
    DT_DD_MM_YYYY = 2,     // "dd_mm_yyyy", the separators are not read
    DT_YYYYMMDDHHMMSS = 3, // "yyyymmddhhmmss"
    DT_YYMMDD = 4,         // "yymmdd", the two-digit year read as the year itself
    DT_YYYYMMDD = 6,       // "yyyymmdd" (5 is the same layout)
    DT_NOW = 7,            // written "dd.mm.yyyy hh:mm:ss"; reading gives the current time
    DT_ISO8601 = 8,        // read "yyyy-mm-ddThh:mm:ss" (separators not read), written as DT_NOW
};

// The date of a fixed-position text, with 0 milliseconds. An empty or short text, a field that
// is not a decimal number, a date or time that does not exist, DT_NOW and a kind outside 0..8
// give `clock.now()`.
DateTime textToDateTime(DateTextKind kind, const std::string& text,
                        const Clock& clock = systemClock());

// The value in the kind's layout (rounded to the millisecond first, so 23:59:59.9996 is the
// next day). The text is plain ASCII; it is an 8-bit string because nearly every user appends it
// to 8-bit texts (log, journal, result file, slips).
std::string dateTimeToText(DateTextKind kind, DateTime value);

// "yyyy.mm.dd hh:mm:ss", the date form of the result file.
std::string logTimestamp(DateTime value);

// An amount text to a number: digits are kept, the first '.' or ',' is the decimal point and
// later ones are dropped, '-' counts only before everything kept, every other character is
// dropped ("12 345,60 EUR" reads 12345.6, "1E3" reads 13). A text that keeps no digit gives 0.
double textToDouble(const QString& text);
// The same for an 8-bit (Windows-1250) text, read up to its first zero byte.
double stringToDouble(const std::string& text);
// The same readings for the cash register's request texts, where a wrong amount must refuse the
// request rather than read as 0: a text that keeps nothing still gives 0 (an absent amount), but
// kept characters that form no number (a lone '-' or separator) or a value beyond the range of a
// double raise EConvertError (platform/ConvertError.h).
double checkedTextToDouble(const QString& text);
double checkedStringToDouble(const std::string& text);

// `value` printed with `format` (one floating conversion such as "%0.2f"), with '.' as the
// decimal point. A magnitude below 0.001 gives "0.00" whatever the format, so a rounding rest
// never shows up as an amount. Throws std::invalid_argument for a format that does not hold
// exactly one floating conversion: that is a fault of the calling code.
std::string formatAmount(const char* format, double value);

// UTF-8 (up to the first zero byte) to Windows-1250; characters the code page lacks and broken
// sequences become '?'.
std::string utf8ToAnsi(const std::string& text);

// Every occurrence of `pattern` replaced by `replacement`. The search resumes at the inserted
// replacement, so the replacement and what follows it can match again: replacing ";;" by ";"
// collapses a whole run of semicolons into one. An empty pattern leaves the text as it is, and a
// replacement that holds the pattern resumes after itself (it would otherwise match forever).
std::string replaceAll(std::string text, const std::string& pattern,
                       const std::string& replacement);
