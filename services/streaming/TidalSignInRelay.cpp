/*
 * Builds the one shared relay object on the first call.
 */
#include "services/streaming/TidalSignInRelay.h"

namespace dj::streaming {

TidalSignInRelay* TidalSignInRelay::instance()
{
    static TidalSignInRelay relay;
    return &relay;
}

} // namespace dj::streaming
