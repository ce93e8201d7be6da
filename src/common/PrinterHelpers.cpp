#include "common/PrinterHelpers.h"

#include "common/CLocaleFormat.h"
#include "platform/StrictInteger.h"
#include "shared/CodePage.h"

#include <stdexcept>

std::string formatDouble(double value, const char* format) {
    if (!clocale::isSingleDoubleFormat(format)) {
        throw std::invalid_argument("formatDouble: the format must print one double");
    }
    return clocale::printDouble(format, value);
}

std::string toCodePage852(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    return codepage::cp1250To852(text);
}

QString keepDigits(const QString& text) {
    QString kept;
    for (QChar c : text) {
        if ((c >= u'0' && c <= u'9') || c == u'-') {
            kept.append(c);
        }
    }
    return kept;
}

int digitsToInt(const QString& text) {
    const std::string kept = keepDigits(text).toStdString();
    return kept.empty() ? 0 : strictInt32(kept);
}

double strToFloatWithSeparator(const QString& text, char separator) {
    const QString trimmed = text.trimmed();
    // Rewritten into the one form from_chars reads, whatever the locale: '.' as the point and
    // no '+' (from_chars takes a '-' only). Any character that is not part of a number spoils it.
    std::string number;
    qsizetype i = 0;
    if (i < trimmed.size() && (trimmed[i] == u'+' || trimmed[i] == u'-')) {
        if (trimmed[i] == u'-') {
            number.push_back('-');
        }
        ++i;
    }
    if (i < trimmed.size() && (trimmed[i] == u'+' || trimmed[i] == u'-')) {
        return 0.0; // two signs
    }
    const QChar decimalSeparator(static_cast<char16_t>(static_cast<unsigned char>(separator)));
    for (; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        if (c == decimalSeparator) {
            number.push_back('.');
        } else if ((c >= u'0' && c <= u'9') || c == u'e' || c == u'E' || c == u'+' || c == u'-') {
            // A sign here is only good right after the exponent letter; from_chars checks that.
            number.push_back(static_cast<char>(c.unicode()));
        } else {
            return 0.0;
        }
    }
    return clocale::parseDouble(number).value_or(0.0);
}
