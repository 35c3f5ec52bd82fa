#pragma once
// How the tests' failure messages show Qt's values: text as text, not as its bytes.
#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
