/*
 * Forwards upload and cancel calls to an UploadManager built with the same properties, and emits
 * that manager's progress and finish signals again as its own, so callers connect here and never
 * meet the manager.
 */
#include "services/upload/TrackUploader.h"

#include "services/upload/UploadManager.h"

namespace dj::upload {

TrackUploader::TrackUploader(QObject* parent, CommandLineInfo* properties)
    : QObject(parent)
    , m_properties(properties)
    , m_manager(new UploadManager(this, properties))
{
    connect(m_manager, &UploadManager::uploadFinished, this, &TrackUploader::uploadFinishedReceived);
    connect(m_manager, &UploadManager::uploadProgress, this, &TrackUploader::uploadProgressReceived);
}

TrackUploader::~TrackUploader()
{
    delete m_manager;
}

void TrackUploader::UploadTrack()
{
    m_manager->UploadFile();
}

void TrackUploader::CancelUpload()
{
    m_manager->CancelUpload();
}

} // namespace dj::upload
