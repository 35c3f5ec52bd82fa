/*
 * Sends notices through the library's error signal and cleans text for the XML writers.
 */
#include "dbase/import/ImportNotice.h"

#include "core/AudioRecords.h"
#include "dbase/FPlaylistDatabase.h"

namespace dj::dbase {

void sendImportNotice(dj::DJErrorEnum kind, const QString& text)
{
    emit FPlaylistDatabase::getInstance()->send_error(
        kind, 0, QVariant::fromValue(dj::UIDJError(int32_t(kind), text, 80)));
}

QString xmlSafe(const QString& text)
{
    const auto allowed = [](char32_t c) {
        return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
            || (c >= 0x10000 && c <= 0x10FFFF);
    };
    bool clean = true;
    for (const QChar c : text)
        if (!allowed(c.unicode()) && !c.isSurrogate()) {
            clean = false;
            break;
        }
    // Surrogates pass the loop above unjudged; isValidUtf16 checks here that they form pairs. Text
    // that needs no change is returned as it is.
    if (clean && text.isValidUtf16())
        return text;
    QString out;
    out.reserve(text.size());
    // Working on whole code points keeps valid pairs together. A lone surrogate arrives as U+FFFD,
    // which is allowed.
    for (const char32_t c : text.toUcs4())
        if (allowed(c))
            out.append(QString::fromUcs4(&c, 1));
    return out;
}

} // namespace dj::dbase
