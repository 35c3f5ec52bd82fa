/*
 * Opens a track through CreateBassStream, picking the in-memory mode by the path's prefix, which
 * is matched case-sensitively.
 */
#include "analysis/AnalysisStream.h"

#include "audio/engine/CreateBassStream.h"

namespace dj::audio {

unsigned int openAnalysisStream(const QString& path, unsigned int flags)
{
    const bool inMemory
        = path.startsWith(QLatin1String("SOUNDCLOUD://")) || path.startsWith(QLatin1String("TIDAL://"));
    return CreateBassStream(inMemory ? 1 : 0, path, 0, 0, flags);
}

} // namespace dj::audio
