#include "services/streaming/SoundCloudProfile.h"

#include "core/TextHelpers.h"

namespace dj::streaming {

SoundCloudProfile::SoundCloudProfile(QObject* parent)
    : QObject(parent)
    , m_uuid(dj::generateUID4String())
{
}

void SoundCloudProfile::setTokens(const QString& token, const QString& refresh)
{
    m_token = token;
    m_refresh = refresh;
    m_uuid = dj::generateUID4String();
}

} // namespace dj::streaming
