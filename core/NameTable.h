#pragma once

#include <QString>
#include <span>

namespace dj {

// Position of text in a table of Latin-1 names, -1 when absent.
inline int indexOfName(std::span<const char* const> names, QStringView text, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    for (size_t i = 0; i < names.size(); ++i) {
        if (text.compare(QLatin1String(names[i]), cs) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace dj
