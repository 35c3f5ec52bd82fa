/*
 * Parses a trimmed decimal text and writes the result only on success.
 */
#include "settings/StoredValues.h"

namespace dj::stored_values {

bool readInt(const QString& text, int& out)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (ok)
        out = value;
    return ok;
}

} // namespace dj::stored_values
