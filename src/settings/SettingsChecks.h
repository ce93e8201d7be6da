#pragma once
// The numeric fields of the settings window and the check each must pass before anything is
// stored. Save stores field by field into the live configuration and re-aims the links on the
// way; a field that fails half-way would leave half the values changed, a link re-aimed and one
// ini file written but not the other. So every numeric text that Save or a Test button converts
// is checked first, with the conversion it will meet, and nothing is stored when one fails.
#include "settings/SettingsForm.h"

#include <QString>

#include <optional>
#include <span>

// How a field's text converts and what it may hold.
enum class FieldRule {
    strict,     // an optional sign and decimal digits, a signed 32-bit number (-1 included)
    port,       // strict, 0..65535
    scanPeriod, // strict, at least 1 (the request poller's period)
    digits,     // digitsToInt: the digits and '-' of the text; nothing kept reads 0
    digitsPort, // digits, 0..65535
    digitText,  // stored as text: decimal digits only (the empty text included)
};

struct NumericField {
    ControlPlace place;
    QString label; // the field's caption, as the box names it
    FieldRule rule;
    QString SettingsForm::*text;
};

// Every numeric field Save converts, in the order Save stores them.
std::span<const NumericField> saveFields();
// The fields the terminal's Test button converts (port and time-outs) and the print manager's
// Test button (its port).
std::span<const NumericField> terminalTestFields();
std::span<const NumericField> printManagerTestFields();

// The first field of `fields` whose text does not pass its rule, with a message that names it.
std::optional<FieldProblem> firstBadField(const SettingsForm& form,
                                          std::span<const NumericField> fields);

// The conversions themselves, for texts that passed their check. fieldInt of a text that does
// not pass raises EConvertError ("'<text>' is not a valid integer value").
int fieldInt(const QString& text);
int fieldDigits(const QString& text);
// 0..4294967295, EConvertError otherwise.
unsigned fieldUnsigned(const QString& text);
// A number box of the test bench: '.' or ',' as the decimal point, an optional sign; anything
// else (the empty text included) raises EConvertError ("'<text>' is not a valid floating point
// value").
double fieldAmount(const QString& text);

// The box that names a bad field: caption `caption`, warning icon.
void showFieldProblem(const FieldProblem& problem, const QString& caption);
