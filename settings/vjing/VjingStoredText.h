#pragma once

// The stored text forms of category vjing, read and written only here: scalars as decimal
// integers, integer lists joined by ",", the video list joined by line feeds, and an empty
// list as a single space (an empty key means "use the defaults").
#include <QList>
#include <QString>
#include <QStringList>

namespace dj::vjing_text {

inline constexpr const char* kEmptyList = " ";

// A base-10 32-bit integer; false (out untouched) for anything else, "16.5" included.
bool readScalar(const QString& text, int& out);
QString scalarText(int value);

QString intListText(const QList<int>& values);
// Split at "," keeping empty parts; a part that is not a number reads as 0, so the stored
// empty list " " reads back as {0}.
QList<int> readIntList(const QString& text);

QString pathListText(const QStringList& paths);
QStringList readPathList(const QString& text);

} // namespace dj::vjing_text
