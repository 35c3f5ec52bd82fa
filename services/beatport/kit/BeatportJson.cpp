/*
 * Reads members of JSON objects by key and type, so that a missing member and a mistyped one look
 * the same to the caller; the artist list is built on these look-ups.
 */
#include "services/beatport/kit/BeatportClient.h"

#include <QJsonArray>

namespace dj::beatport::kit {

QString stringAtKey(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

// On failure value keeps what the caller put there, so a default set beforehand survives.
bool intAtKey(const QJsonObject& object, const QString& key, qint64* value)
{
    const QJsonValue member = object.value(key);
    if (!member.isDouble())
        return false;
    // The bounds lie just inside the 64-bit range, which keeps the cast defined, and NaN fails
    // them. 3.5 is cast to 3, differs from the original and is refused.
    const double number = member.toDouble();
    // Whole numbers that fit 64 bits; fractions, texts and numbers beyond are absent.
    if (!(number < 9.2e18 && number > -9.2e18) || number != double(qint64(number)))
        return false;
    *value = qint64(number);
    return true;
}

bool boolAtKey(const QJsonObject& object, const QString& key, bool* value)
{
    const QJsonValue member = object.value(key);
    if (!member.isBool())
        return false;
    *value = member.toBool();
    return true;
}

QJsonObject objectAtKey(const QJsonObject& object, const QString& key)
{
    return object.value(key).toObject();
}

QString printTrackArtists(const QJsonObject& track)
{
    QStringList names;
    for (const QJsonValue& artist : track.value(QLatin1String("artists")).toArray()) {
        const QString name = stringAtKey(artist.toObject(), QStringLiteral("name"));
        if (name.isEmpty() || name.front() == QChar(0))
            continue;
        names << name;
    }
    return names.join(QStringLiteral(", "));
}

} // namespace dj::beatport::kit
