#pragma once

#include <QValidator>

namespace dj {

// Validator for file and playlist names: keeps ASCII letters and digits, blanks, "-", "_"
// and letters and numbers of other scripts, and at most 128 characters. A name may not
// start with a blank once typing has begun.
class QFNameValidator : public QValidator
{
    Q_OBJECT

public:
    static constexpr int kMaxLength = 128;

    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

} // namespace dj
