#include "audio/engine/FileInUseGuard.h"

#include "audio/engine/ITagWriter.h"
#include "audio/engine/TrackLoadManager.h"

namespace dj::audio {

FileInUseGuard::FileInUseGuard(const QString& path)
    : m_path(path)
{
    if (m_path.isEmpty())
        return;
    if (auto* cache = TrackLoadManager::instance(); cache && cache->isAvailableFromRAM(m_path))
        return;
    if (auto* tags = ITagWriter::installed())
        tags->setFileInUse(m_path, true);
    m_marked = true;
}

FileInUseGuard::~FileInUseGuard()
{
    if (!m_marked)
        return;
    if (auto* tags = ITagWriter::installed())
        tags->setFileInUse(m_path, false);
}

} // namespace dj::audio
