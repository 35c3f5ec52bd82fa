#pragma once

// The per-container work of the tag manager: private-tag writers, standard-field setters,
// change tests and readers. Internal to the tag sources; the only header that shows TagLib.
#include "analysis/TagsManagement.h"

#include <taglib/asftag.h>
#include <taglib/generalencapsulatedobjectframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4tag.h>
#include <taglib/tpropertymap.h>
#include <taglib/xiphcomment.h>

namespace dj::audio {

TagLib::String toTagString(const QString& text);
QString toQString(const TagLib::String& text);
// The path as its file-system bytes, unchanged.
QByteArray tagPathBytes(const QString& path);

// Generic fields every container gets: title, artist, album, genre, comment, year, track.
void setStandardFields(TagLib::Tag* tag, const TagWriteInfo& info);
bool StandardFieldsChanged(const TagLib::Tag* tag, const TagWriteInfo& info);
// Title, artist, album, genre, comment, and year and track number as decimal text.
void readStandardFields(const TagLib::Tag* tag, dj::AudioMediaInfo* info);

// ID3v2 (MP3, WAV, AIFF). `saveVersion` is the major version the tag will be saved in;
// private payloads are encoded for it.
void setID3TagData(TagLib::ID3v2::GeneralEncapsulatedObjectFrame* frame, const TagLib::ID3v2::Tag* tag,
    const QByteArray& bytes);
QByteArray getID3TagData(const TagLib::ID3v2::Tag* tag, const TagLib::ByteVector& object);
void removeID3PrivateFrames(TagLib::ID3v2::Tag* tag, const TagLib::String& description);
bool ID3PropertiesChanged(const QString& path, const TagLib::ID3v2::Tag* tag, const TagWriteInfo& info,
    unsigned saveVersion);
bool setId3v2Extra(const QString& path, TagLib::ID3v2::Tag* tag, const TagWriteInfo& info, unsigned saveVersion);
void setId3v2(TagLib::ID3v2::Tag* tag, const QString& bpmText, const QString& albumArtist, const QString& composer);
// The text frames setId3v2 writes, in its order: an empty value removes its frames and ends
// the list, so the frames after it keep what they held.
struct Id3TextStep
{
    const char* id;
    const QString* value;
};
QList<Id3TextStep> id3TextSteps(const QString& bpmText, const QString& albumArtist, const QString& composer);

bool getID3v2(const TagLib::ID3v2::Tag* tag, dj::AudioMediaInfo* info, bool coverOnly);
// The stars the reader takes from the POPM frames: our own frame's, else the last other
// program's; -1 when there is none.
int id3PopmStars(const TagLib::ID3v2::Tag* tag);
bool setTagsId3v2(const TagLib::ID3v2::Tag* tag, dj::AudioMediaInfo* info);
QString getTagValueinQString(const TagLib::ByteVector& frameId, const TagLib::ID3v2::Tag* tag);
TagLib::String getStringForFrame(const TagLib::ByteVector& frameId, const TagLib::ID3v2::Tag* tag);
QString getUnicodeQString(const QString& text);

// Xiph comments (FLAC, Ogg Vorbis).
bool setOggOrFlacExtra(TagLib::Ogg::XiphComment* comment, const TagWriteInfo& info);
bool setFlacExtra(TagLib::Ogg::XiphComment* comment, const TagWriteInfo& info);
bool setOggExtra(TagLib::Ogg::XiphComment* comment, const TagWriteInfo& info);
void setOggOrFlac(TagLib::Ogg::XiphComment* comment, const QString& bpmText, const QString& composer);
void setXiphAlbumArtist(TagLib::Ogg::XiphComment* comment, const QString& albumArtist);
bool FLACPropertiesChanged(const TagLib::Ogg::XiphComment* comment, const TagWriteInfo& info);
bool OggPropertiesChanged(const TagLib::Ogg::XiphComment* comment, const TagWriteInfo& info);
bool FlacOggCommonPropertiesChanged(const TagLib::PropertyMap& fields, const TagWriteInfo& info);
bool getCommonFlacOgg(const TagLib::Ogg::XiphComment* comment, dj::AudioMediaInfo* info);

// ASF (WMA).
bool setAsfExtra(TagLib::ASF::Tag* tag, const TagWriteInfo& info);
void setAsf(TagLib::ASF::Tag* tag, const QString& bpmText, const QString& albumArtist, const QString& composer);
bool AsfPropertiesChanged(const TagLib::ASF::Tag* tag, const TagWriteInfo& info);
bool readAsfTag(const TagLib::ASF::Tag* tag, dj::AudioMediaInfo* info, bool coverOnly);

// MP4 (M4A).
bool setMp4Extra(TagLib::MP4::Tag* tag, const TagWriteInfo& info);
void setMp4(TagLib::MP4::Tag* tag, const QString& albumArtist, const QString& composer);
bool MP4PropertiesChanged(const TagLib::MP4::Tag* tag, const TagWriteInfo& info);
bool readMp4Tag(const TagLib::MP4::Tag* tag, dj::AudioMediaInfo* info, bool coverOnly);

// Fills the numbered private values shared by the non-ID3 readers from their text forms.
void readPrivateKey(const QString& text, dj::AudioMediaInfo* info);
void readPrivateWaveform(const QByteArray& bytes, dj::AudioMediaInfo* info);
void readPrivateRating(const QString& text, dj::AudioMediaInfo* info);
void readPrivateNumber(const QString& text, double* target);
void readPrivateNumber(const QString& text, float* target);

} // namespace dj::audio
