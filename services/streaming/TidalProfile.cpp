/*
 * Maps the subscription type and the quality setting onto the same three names, LOW, HIGH and
 * LOSSLESS, so that the two can be compared, and empties the account's session data.
 */
#include "services/streaming/TidalProfile.h"

namespace dj::streaming {

TidalProfile::TidalProfile(const QString& refresh)
    : m_refresh(refresh)
{
}

void TidalProfile::setSubscription(const QString& type)
{
    // An unknown or empty type ends as LOW, which TidalStreaming::checkSubscription() answers with
    // a message and false.
    if (type == QLatin1String("PREMIUM_PLUS"))
        m_subscription = QStringLiteral("LOSSLESS");
    else if (type == QLatin1String("PREMIUM"))
        m_subscription = QStringLiteral("HIGH");
    else
        m_subscription = QStringLiteral("LOW");
}

QString TidalProfile::getQuality(dj::cfg_connect::TidalQuality quality) const
{
    switch (int(quality)) {
    case dj::cfg_connect::TIDAL_LOSSLESS:
        return QStringLiteral("LOSSLESS");
    case dj::cfg_connect::TIDAL_HIGH:
        return QStringLiteral("HIGH");
    default:
        return QStringLiteral("LOW");
    }
}

void TidalProfile::clear()
{
    m_id = 0;
    m_token.clear();
    m_username.clear();
    m_code.clear();
    m_refresh.clear();
    m_session.clear();
}

} // namespace dj::streaming
