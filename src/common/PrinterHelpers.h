#pragma once
// Number and text helpers of the QR payment side: amounts in slip texts, displays and payment
// links, slip texts for the code page of the direct slip printer, numbers out of entry fields
// and service replies. None of them depends on the user's locale.
#include <QString>

#include <string>

// `value` printed with `format` (one floating conversion, callers pass "%0.2f"), '.' as the
// decimal point, a negative value keeps its '-'. Unlike formatAmount, small values are printed
// as they are. Throws std::invalid_argument for a format that does not print one double.
std::string formatDouble(double value, const char* format);

// A Windows-1250 slip text in code page 852, the code page of the slip printer. Zero and control
// bytes pass unchanged; characters 852 lacks become '?'.
std::string toCodePage852(const std::string& text);

// The characters '0'..'9' and '-' of the text, in their order.
QString keepDigits(const QString& text);

// keepDigits of the text read as a signed 32-bit number; nothing kept gives 0. Kept characters
// that are no such number ("-", "12-3", "--1", out of range) raise EConvertError ("'<kept>' is
// not a valid integer value").
int digitsToInt(const QString& text);

// The text read as a decimal number whose decimal separator is `separator`: optional blanks
// around it, an optional sign, digits with at most one separator, an optional exponent. Any
// other text, the empty one included, gives 0.
double strToFloatWithSeparator(const QString& text, char separator);
