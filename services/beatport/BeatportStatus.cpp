/*
 * Turns status numbers into sentences for the user by indexing a table with the status. The tables
 * hold untranslated texts that are only marked for translation; tr looks them up at each call, so
 * the result follows the language in use then. A number without a text still gives a message that
 * names it.
 */
#include "services/beatport/BeatportStatus.h"

#include <QObject>

QString getBeatportLoadErrorAsString(int status)
{
    // The position is the LoadStatus value: entry 2 is kLoadNoSession and entry 14 is
    // kLoadCancelled. A text inserted in the middle would shift the meaning of those after it, so
    // the null entries must stay.
    static const char* const texts[] = {nullptr, nullptr,
        QT_TRANSLATE_NOOP("QObject", "There is no user signed in."),
        QT_TRANSLATE_NOOP("QObject", "The client is updating the user (such as signing in)."),
        QT_TRANSLATE_NOOP("QObject", "Can't connect to Beatport (such as no internet connection)."),
        QT_TRANSLATE_NOOP("QObject", "Out of memory."),
        QT_TRANSLATE_NOOP("QObject",
            "Too many tracks are open, beyond the maximum decks limit allowed by user's current license."),
        QT_TRANSLATE_NOOP("QObject",
            "The user's current license is invalid. Maybe the user's account is expired or needs internet "
            "connection to automatically renew."),
        QT_TRANSLATE_NOOP("QObject", "The user's license doesn't allow offline playback."),
        QT_TRANSLATE_NOOP("QObject", "Can't read or write the disk. Maybe the disk is full?"),
        QT_TRANSLATE_NOOP("QObject", "Beatport can't find this track or load its information."),
        QT_TRANSLATE_NOOP("QObject", "There was a network error downloading this track."),
        QT_TRANSLATE_NOOP("QObject",
            "The locker is full. You'll need to remove an offline track before adding another."),
        QT_TRANSLATE_NOOP("QObject", "A Beatport session is open on another device."),
        QT_TRANSLATE_NOOP("QObject", "Download was canceled")};
    // The range is tested before the table is read. Status 99 gives "Unknown error: 99 (L)".
    const bool known = status >= 0 && status < int(std::size(texts)) && texts[status];
    const QString text = known ? QObject::tr(texts[status]) : QObject::tr("Unknown error: %1").arg(status);
    return text + QLatin1String(" (L)");
}

QString getBeatportQueryErrorAsString(int status)
{
    // Follows QueryStatus by position. The null at 10 keeps kQueryOffline at 11; the network
    // client uses 10 for a reply that is not JSON, which is shown as "Unknown error: 10 (Q)".
    static const char* const texts[] = {nullptr, QT_TRANSLATE_NOOP("QObject", "There is no user signed in."),
        QT_TRANSLATE_NOOP("QObject", "The client is updating the user (such as signing in)."),
        QT_TRANSLATE_NOOP("QObject", "Can't connect to Beatport (check internet connection)."),
        QT_TRANSLATE_NOOP("QObject", "Out of memory."),
        QT_TRANSLATE_NOOP("QObject", "Can't read or write the disk. Maybe the disk is full?"),
        QT_TRANSLATE_NOOP("QObject", "Bad Request"), QT_TRANSLATE_NOOP("QObject", "Unauthorized (not authenticated)"),
        QT_TRANSLATE_NOOP("QObject", "Forbidden (user does not have rights)"),
        QT_TRANSLATE_NOOP("QObject", "Not Found (requested asset not found)"), nullptr,
        QT_TRANSLATE_NOOP("QObject", "User is in offline mode")};
    if (status == 0)
        return {};
    // HTTP codes without a status of their own arrive here unchanged, so 500 falls beyond the
    // table and is printed as a number.
    const bool known = status > 0 && status < int(std::size(texts)) && texts[status];
    const QString text = known ? QObject::tr(texts[status]) : QObject::tr("Unknown error: %1").arg(status);
    return text + QLatin1String(" (Q)");
}
