#pragma once

// Real audio files for the tag tests, generated per test, and the values written into them.
#include "analysis/TagsManagement.h"
#include "platform/codec/AudioPacketDigest.h"

#include <QDir>
#include <QFile>
#include <QString>

namespace quvara::test {

enum class TagContainer { Mp3v24, Mp3v23, Wav, Aiff, Flac, Ogg, M4a, Wma };

const char* containerName(TagContainer container);
QList<TagContainer> allContainers();

// A fresh file of that container in `folder` (MP3s with a small ID3v2 tag of the version,
// the others untagged); empty when this machine can't encode it.
QString makeTrackFile(const QString& folder, TagContainer container, const QString& baseName = "track");

// The full set of values of a round trip.
dj::audio::TagWriteInfo fullValues(const QString& path);
// Nothing but a title: no cues, waveform or key, empty year.
dj::audio::TagWriteInfo sparseValues(const QString& path);

int write(const dj::audio::TagWriteInfo& info);
dj::AudioMediaInfo read(const QString& path, bool coverOnly = false);

QByteArray fileBytes(const QString& path);
bool writeBytes(const QString& path, const QByteArray& bytes);
quvara::codec::AudioPacketDigest audioDigest(const QString& path);

}  // namespace quvara::test
