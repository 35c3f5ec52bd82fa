#pragma once

// Short texts for the track list (times, sizes, bit rates) and clean-ups of names that come
// from other software or go to other file systems. Pure functions, callable from any thread.
#include <QString>
#include <cstdint>

namespace dj::dbase {

// "m:ss" below an hour, "h:mm:ss" from an hour; negative times read as 0.
// A number as the library stores it in a tag: six significant digits.
QString sixDigits(double value);
QString secToPrettyTime(int32_t seconds);
QString msToPrettyTime(int64_t milliseconds);
// "1024 bytes", "1.50KB", "5.00MB", "1.00GB": powers of 1024, above each threshold.
QString prettyFilesize(uint64_t bytes);
// "?" for 0, else the digits.
QString prettyBitrate(int32_t kbps);
// Accents and ligatures folded to plain letters ("Müller" -> "Mueller", "Café" -> "Cafe").
QString cleanPath(const QString& text);
// Every UTF-16 unit outside 1-127 becomes "_".
QString asciiPath(const QString& text);
// "%", "'", '"', "#" and "?" percent-escaped, and back ("%20" also becomes a space).
QString escapeHTMLAttr(const QString& text);
QString unescapeHTMLAttr(const QString& text);
// A name a FAT32 file system accepts: reserved characters and device names escaped, cut to
// 255 characters, no space before the extension's dot or at the end.
QString vfatPath(const QString& text);

} // namespace dj::dbase
