/*
 * Refuses typing past a length that grows to fit the text the program last showed: limit 10 and a
 * shown text of 14 characters allow 14.
 */
#include "settings/windows/TypedLengthLimit.h"

#include <algorithm>

TypedLengthLimit::TypedLengthLimit(int limit, const QString& pattern, QObject* parent)
    : QRegularExpressionValidator(QRegularExpression(pattern), parent), limit_(limit),
      allowed_(limit) {}

void TypedLengthLimit::shown(const QString& text) {
    allowed_ = limit_ > 0 ? std::max(limit_, static_cast<int>(text.size())) : 0;
}

QValidator::State TypedLengthLimit::validate(QString& input, int& pos) const {
    if (allowed_ > 0 && input.size() > allowed_) {
        return Invalid;
    }
    return QRegularExpressionValidator::validate(input, pos);
}
