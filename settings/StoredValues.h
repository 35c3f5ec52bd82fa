#pragma once

// Reading the pages' stored texts.
#include <QString>

namespace dj::stored_values {

// A base-10 32-bit integer; false (out untouched) for an empty text, anything else than a
// whole number, or a number that does not fit.
bool readInt(const QString& text, int& out);

} // namespace dj::stored_values
