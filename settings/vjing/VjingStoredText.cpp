/*
 * Converts the settings of this category between text and values, keeping no state.
 */
#include "settings/vjing/VjingStoredText.h"

#include "settings/StoredValues.h"

namespace dj::vjing_text {

bool readScalar(const QString& text, int& out)
{
    return dj::stored_values::readInt(text, out);
}

QString scalarText(int value)
{
    return QString::number(value);
}

QString intListText(const QList<int>& values)
{
    if (values.isEmpty())
        return QString::fromLatin1(kEmptyList);
    QStringList parts;
    parts.reserve(values.size());
    for (int value : values)
        parts.append(QString::number(value));
    return parts.join(QLatin1Char(','));
}

QList<int> readIntList(const QString& text)
{
    QList<int> values;
    const QStringList parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    values.reserve(parts.size());
    for (const QString& part : parts) {
        int value = 0;
        // A failed read leaves value alone, so the 0 set above stands: "4,x,6" reads as 4, 0, 6.
        dj::stored_values::readInt(part, value);
        values.append(value);
    }
    return values;
}

QString pathListText(const QStringList& paths)
{
    return paths.isEmpty() ? QString::fromLatin1(kEmptyList) : paths.join(QLatin1Char('\n'));
}

QStringList readPathList(const QString& text)
{
    // Splitting always yields an entry: empty text gives one empty path, and the empty-list marker
    // gives one path of a single space.
    return text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
}

} // namespace dj::vjing_text
