#pragma once

#include <QMap>
#include <QString>
#include <QUrl>

namespace dj {

// A text longer than n shortened to its first n characters that are not vowels ("aeiou",
// any case); shorter texts unchanged.
QString shortString(const QString& text, int n);

// Latin letters with diacritics turned into plain letters ("é" -> "e", "Æ" -> "AE",
// "ß" -> "ss"); every other character unchanged.
QString removeAccents(const QString& text);

// "January" ... "December" for 1-12, empty otherwise.
QString getMonthName(int month);
// 1-12 for a full English month name in any case, -1 otherwise.
int getMonthOrder(const QString& name);

// base with the parameters as a query, in ascending key order; keys and values are
// percent-encoded, so a value never adds or replaces a parameter. An empty map gives base.
QUrl BuildUrlWithParameters(const QString& base, const QMap<QString, QString>& parameters);

// The title marked as explicit content.
QString tagExplicitTitle(const QString& title);

// A random version-4 style identifier "xxxxxxxx-xxxx-4xxx-8xxx-xxxx-xxxxxxxx" (lower-case
// hex) from the system's cryptographic random source.
QString generateUID4String();

// True when version b is not newer than version a ("6.8.1", "6.10" -> false).
bool isOld(const QString& a, const QString& b);

} // namespace dj
