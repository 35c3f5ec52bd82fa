#pragma once

// The service addresses and credentials, settings of the connect category. Nothing of a
// service is built in: each is empty until the installation sets it.
#include <QString>

namespace dj::streaming {

struct StreamingEndpoints
{
    // The SoundCloud partner API base, ending "/".
    static QString soundcloudPartner();
    static QString soundcloudClientId();
    // Whether the SoundCloud client can send anything.
    static bool soundcloudConfigured();
};

} // namespace dj::streaming
