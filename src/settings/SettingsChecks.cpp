/*
 * Checks the numeric texts of the settings window and turns them into numbers. Each table row ties
 * a control's name, place and caption to a rule and to a member of SettingsForm; firstBadField
 * walks such a table and puts each text through the parse that its conversion will use. The order
 * is check first, convert second: fieldInt, fieldUnsigned and fieldAmount throw on a text they
 * cannot read, and a caller that checked the same text beforehand is not stopped halfway through
 * storing. The form is only read here, and showing a problem is a separate step.
 */
#include "settings/SettingsChecks.h"

#include "common/CLocaleFormat.h"
#include "common/PrinterHelpers.h"
#include "platform/ConvertError.h"
#include "platform/MessageBox.h"
#include "platform/StrictInteger.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace {

constexpr std::int64_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();

// The one reading behind the strict, port and scanPeriod rules and behind fieldInt, so a text
// accepted by the check is a text fieldInt converts. "2147483648" lies one past the upper bound
// and gives no value.
std::optional<std::int64_t> strictValue(const QString& text) {
    return parseStrictInteger(text.toStdString(), int32Min, int32Max);
}

// What digitsToInt reads, or empty where it cannot read the kept characters as one number
// ("-", "12-3", "--5", beyond 32 bits); nothing kept reads 0.
std::optional<std::int64_t> digitsValueOf(const QString& text) {
    // Other characters are dropped before the parse: "9 600 Bd" is read as 9600, while "12-3"
    // keeps its minus in the middle and is refused.
    const std::string kept = keepDigits(text).toStdString();
    if (kept.empty()) {
        return 0;
    }
    return parseStrictInteger(kept, int32Min, int32Max);
}

// The single place where a rule gets its meaning. A value outside the enumeration falls through to
// false, so an unhandled rule refuses the text instead of letting it be stored.
bool passes(FieldRule rule, const QString& text) {
    switch (rule) {
    case FieldRule::strict:
        return strictValue(text).has_value();
    case FieldRule::port: {
        const auto value = strictValue(text);
        // The optional is tested before it is dereferenced. 65535 passes; 65536 and -1 are valid
        // strict numbers but fail on the range.
        return value && *value >= 0 && *value <= 65535;
    }
    case FieldRule::scanPeriod: {
        const auto value = strictValue(text);
        return value && *value >= 1;
    }
    case FieldRule::digits:
        return digitsValueOf(text).has_value();
    case FieldRule::digitsPort: {
        // The range applies to what is left after filtering: "80 80" counts as 8080 and passes,
        // "-1" keeps its sign and fails, and an empty text counts as port 0 and passes.
        const auto value = digitsValueOf(text);
        return value && *value >= 0 && *value <= 65535;
    }
    case FieldRule::digitText:
        // all_of holds for an empty text, which is how an unused symbol passes. The text is never
        // converted, so leading zeros survive: "0308" is stored with its zero.
        return std::all_of(text.begin(), text.end(),
                           [](QChar c) { return c >= u'0' && c <= u'9'; });
    }
    return false;
}

// States in words the limits that passes() tests, so the two switches have to change together.
QString requirement(FieldRule rule) {
    switch (rule) {
    case FieldRule::strict:
    case FieldRule::digits:
        return QStringLiteral("Zadajte celé číslo.");
    case FieldRule::port:
    case FieldRule::digitsPort:
        return QStringLiteral("Zadajte číslo portu od 0 do 65535.");
    case FieldRule::scanPeriod:
        return QStringLiteral("Zadajte celé číslo, najmenej 1.");
    case FieldRule::digitText:
        return QStringLiteral("Zadajte len číslice.");
    }
    return QString();
}

QString panelCaption(SettingsPanel panel) {
    switch (panel) {
    case SettingsPanel::miravo:
        return QStringLiteral("Miravo");
    case SettingsPanel::banka:
        return QStringLiteral("Banka");
    case SettingsPanel::display:
        return QStringLiteral("Display");
    case SettingsPanel::lz3900:
        return QStringLiteral("RB4700 - LZ3900");
    case SettingsPanel::terminal:
        return QStringLiteral("Pay Terminal");
    }
    return QString();
}

// Empty for a panel without pages and for an index outside its list; the message then names the
// panel alone. The order of each list has to follow the page indices, as "Config" stands at
// tsConfig, 0.
QString pageCaption(SettingsPanel panel, int page) {
    static const char* const terminalPages[] = {"Config", "Send (TRANS)", "Receive (RECV)",
                                                "Subtotal", "Output"};
    static const char* const displayPages[] = {"Display", "Text", "Font Color", "Pictures",
                                               "WinDisplay"};
    static const char* const miravoPages[] = {"Konfigurácia", "API server", "NOP server"};
    // Takes the array by reference so that std::size still sees its length; the lists differ in
    // length, and page 3 exists for the terminal but not for Miravo.
    const auto pick = [page](const auto& pages) {
        return page >= 0 && page < static_cast<int>(std::size(pages))
                   ? QString::fromUtf8(pages[page])
                   : QString();
    };
    switch (panel) {
    case SettingsPanel::terminal:
        return pick(terminalPages);
    case SettingsPanel::display:
        return pick(displayPages);
    case SettingsPanel::miravo:
        return pick(miravoPages);
    default:
        return QString();
    }
}

// Positions in miravoPages and displayPages above; reordering those lists without these constants
// would make a message name the wrong page.
constexpr int miravoApi = 1;
constexpr int miravoNop = 2;
constexpr int displayPage = 0;

NumericField field(const char* control, SettingsPanel panel, int page, const char* label,
                   FieldRule rule, QString SettingsForm::*text) {
    return NumericField{ControlPlace{QString::fromLatin1(control), panel, page},
                        QString::fromUtf8(label), rule, text};
}

// Has to stay above allSaveFields, which copies these rows by index: the tables hold QStrings and
// are filled at start-up in the order of their definitions. A row added here reaches Save only
// when it is also listed there.
const NumericField terminalFields[] = {
    field("EditPort", SettingsPanel::terminal, tsConfig, "Port", FieldRule::port,
          &SettingsForm::EditPort),
    field("EditConnTimeout", SettingsPanel::terminal, tsConfig, "Connect Timeout",
          FieldRule::strict, &SettingsForm::EditConnTimeout),
    field("EditReadTimeout", SettingsPanel::terminal, tsConfig, "Read Timeout", FieldRule::strict,
          &SettingsForm::EditReadTimeout),
    field("EditScanTimeout", SettingsPanel::terminal, tsConfig, "Scan Timeout",
          FieldRule::scanPeriod, &SettingsForm::EditScanTimeout),
};

const NumericField printManagerFields[] = {
    field("EditRbPort", SettingsPanel::lz3900, -1, "Port", FieldRule::port,
          &SettingsForm::EditRbPort),
};

// In the order Save converts them.
const NumericField allSaveFields[] = {
    field("EditStartTimeout", SettingsPanel::terminal, tsConfig, "Start Timeout", FieldRule::strict,
          &SettingsForm::EditStartTimeout),
    field("EditCardTimeout", SettingsPanel::terminal, tsConfig, "Card Timeout [mSec]",
          FieldRule::strict, &SettingsForm::EditCardTimeout),
    terminalFields[0],
    terminalFields[1],
    terminalFields[2],
    terminalFields[3],
    printManagerFields[0],
    field("EditConnTimeoutRb", SettingsPanel::lz3900, -1, "Connect Timeout", FieldRule::strict,
          &SettingsForm::EditConnTimeoutRb),
    field("EditReadTimeoutRb", SettingsPanel::lz3900, -1, "Read Timeout", FieldRule::strict,
          &SettingsForm::EditReadTimeoutRb),
    field("EditInfoTimeout", SettingsPanel::lz3900, -1, "Info Timeout", FieldRule::strict,
          &SettingsForm::EditInfoTimeout),
    field("EditBankVs", SettingsPanel::banka, -1, "VS", FieldRule::digitText,
          &SettingsForm::EditBankVs),
    field("EditBankSs", SettingsPanel::banka, -1, "SS", FieldRule::digitText,
          &SettingsForm::EditBankSs),
    field("EditBankKs", SettingsPanel::banka, -1, "KS", FieldRule::digitText,
          &SettingsForm::EditBankKs),
    field("EditAuthConnTimeout", SettingsPanel::miravo, miravoApi, "Connect Timeout [mS]",
          FieldRule::digits, &SettingsForm::EditAuthConnTimeout),
    field("EditAuthReadTimeout", SettingsPanel::miravo, miravoApi, "Read Timeout [mS]",
          FieldRule::digits, &SettingsForm::EditAuthReadTimeout),
    field("EditNopPort", SettingsPanel::miravo, miravoNop, "Port", FieldRule::digitsPort,
          &SettingsForm::EditNopPort),
    field("EditNopConnTimeout", SettingsPanel::miravo, miravoNop, "Connect Timeout [mS]",
          FieldRule::digits, &SettingsForm::EditNopConnTimeout),
    field("EditNopReadTimeout", SettingsPanel::miravo, miravoNop, "Read Timeout [mS]",
          FieldRule::digits, &SettingsForm::EditNopReadTimeout),
    field("EditNopPingTimeout", SettingsPanel::miravo, miravoNop, "Ping Timeout [mS]",
          FieldRule::digits, &SettingsForm::EditNopPingTimeout),
    field("EditNopBankTimeout", SettingsPanel::miravo, miravoNop, "Bank Timeout [mS]",
          FieldRule::digits, &SettingsForm::EditNopBankTimeout),
    field("EditReconnectTimeout", SettingsPanel::miravo, miravoNop, "Reconnect Tim [s]",
          FieldRule::strict, &SettingsForm::EditReconnectTimeout),
    field("EditKeepTimeout", SettingsPanel::miravo, miravoNop, "Keep Alive Tim [s]",
          FieldRule::strict, &SettingsForm::EditKeepTimeout),
    field("ComboBoxDspBaud", SettingsPanel::display, displayPage, "Baud", FieldRule::digits,
          &SettingsForm::ComboBoxDspBaud),
};

// Quotes the text as the operator typed it. Being noreturn, it lets the callers dereference their
// optional right after the test.
[[noreturn]] void notA(const QString& text, const char* what) {
    throw EConvertError(QStringLiteral("'") + text + QStringLiteral("' is not a valid ") +
                        QString::fromLatin1(what));
}

} // namespace

// The span looks into a static table, so a caller may keep it for the whole run of the program.
std::span<const NumericField> saveFields() {
    return allSaveFields;
}

std::span<const NumericField> terminalTestFields() {
    return terminalFields;
}

std::span<const NumericField> printManagerTestFields() {
    return printManagerFields;
}

// Stops at the first failure, so the order of the table decides which field is named when several
// are bad.
std::optional<FieldProblem> firstBadField(const SettingsForm& form,
                                          std::span<const NumericField> fields) {
    for (const NumericField& f : fields) {
        const QString& text = form.*(f.text);
        if (passes(f.rule, text)) {
            continue;
        }
        QString where = panelCaption(f.place.panel);
        const QString page = pageCaption(f.place.panel, f.place.page);
        if (!page.isEmpty()) {
            where += QStringLiteral(" – ") + page;
        }
        // A terminal port of "70000" gives a message that quotes 70000, names the field "Port" and
        // the place "Pay Terminal – Config", and adds the port range on a second line. The place
        // travels with it so that the window can find the control.
        return FieldProblem{f.place, QStringLiteral("Neplatná hodnota „") + text +
                                         QStringLiteral("“ v poli „") + f.label +
                                         QStringLiteral("“ (") + where + QStringLiteral(").\r\n") +
                                         requirement(f.rule)};
    }
    return std::nullopt;
}

int fieldInt(const QString& text) {
    const auto value = strictValue(text);
    if (!value) {
        notA(text, "integer value");
    }
    // The cast loses nothing, because strictValue has already bounded the value to 32 bits.
    return static_cast<int>(*value);
}

int fieldDigits(const QString& text) {
    return digitsToInt(text);
}

// The lower bound of 0 makes "-1" raise, and the wider upper bound admits 4294967295, which
// fieldInt would refuse.
unsigned fieldUnsigned(const QString& text) {
    const auto value =
        parseStrictInteger(text.toStdString(), 0, std::numeric_limits<std::uint32_t>::max());
    if (!value) {
        notA(text, "integer value");
    }
    return static_cast<unsigned>(*value);
}

double fieldAmount(const QString& text) {
    std::string number = text.trimmed().toStdString();
    for (char& c : number) {
        if (c == ',') {
            c = '.';
        }
    }
    // parseDouble reads no '+'; one leading '+' is a sign the number boxes allow.
    std::string_view digits = number;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    // The character set is checked before the parse so that "1e5", "inf" or a second '+' is
    // refused, whatever the parser itself would accept.
    const bool plain =
        !digits.empty() && digits.find_first_not_of("-0123456789.") == std::string_view::npos;
    const auto value = plain ? clocale::parseDouble(digits) : std::nullopt;
    // A run of digits too large for a double must not get through as infinity.
    if (!value || !std::isfinite(*value)) {
        notA(text, "floating point value");
    }
    return *value;
}

void showFieldProblem(const FieldProblem& problem, const QString& caption) {
    messageBoxService().show(nullptr, caption, problem.message, MB_OK | MB_ICONWARNING);
}
