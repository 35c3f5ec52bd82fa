#include "core/QFNameValidator.h"

namespace dj {
namespace {

bool allowed(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 128)
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ' ' || u == '-'
            || u == '_';
    return c.isLetterOrNumber() || c.isMark();
}

} // namespace

QValidator::State QFNameValidator::validate(QString& input, int& pos) const
{
    for (qsizetype i = input.size() - 1; i >= 0; --i) {
        if (!allowed(input.at(i)))
            input.remove(i, 1);
    }
    if (input.size() > kMaxLength)
        input.truncate(kMaxLength);
    if (pos != 0 && input.startsWith(' '))
        return Invalid;
    pos = std::clamp(pos, 0, int(input.size()));
    return Acceptable;
}

} // namespace dj
