#pragma once
// The length limit of a settings edit box. It limits what the operator types, never the text the
// program puts into the box: a value loaded from a file is shown whole (QLineEdit's own maximum
// length would cut it, and an untouched box would then save the cut text). An operator editing a
// longer value may shorten it but not lengthen it. An optional pattern limits the characters.
#include <QRegularExpressionValidator>

class TypedLengthLimit final : public QRegularExpressionValidator {
public:
    // `limit` 0: no limit, only the pattern. The pattern matches the whole text.
    TypedLengthLimit(int limit, const QString& pattern, QObject* parent);

    // The program put `text` into the box: it may stay as long as it is.
    void shown(const QString& text);

    State validate(QString& input, int& pos) const override;

private:
    int limit_;
    int allowed_;
};
