#pragma once

// Keys and value forms of the private tags, shared by the writers, the change tests and the
// readers of every container. Plain Qt; no TagLib here.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

namespace dj::audio::tagtext {

// The overview waveform is a fixed-size blob; any other length is not ours.
inline constexpr qsizetype kWaveformBytes = 8192;

// ID3v2 GEOB descriptions and Xiph field names.
inline constexpr char kId3Waveform[] = "QUVARA_WAVEFORM_DATA";
inline constexpr char kId3Key[] = "QUVARA_KEY_DATA";
inline constexpr char kId3Cues[] = "QUVARA_CUE_DATA";
inline constexpr char kId3FirstBeat[] = "QUVARA_FIRST_BEAT_DATA";
inline constexpr char kId3Gain[] = "QUVARA_GAIN_DATA";
inline constexpr char kId3Danceability[] = "QUVARA_DANCEABILITY";
inline constexpr char kId3Rating[] = "QUVARA_RATING_DATA";

// ASF attributes.
inline constexpr char kAsfWaveform[] = "QUVARA/WAVEFORM";
inline constexpr char kAsfKey[] = "QUVARA/KEY";
inline constexpr char kAsfCues[] = "QUVARA/CUE-DATA";
inline constexpr char kAsfFirstBeat[] = "QUVARA/FIRST-BEAT";
inline constexpr char kAsfGain[] = "QUVARA/GAIN";
inline constexpr char kAsfDanceability[] = "QUVARA/DANCEABILITY";
inline constexpr char kAsfRating[] = "QUVARA/RATING";

// MP4 freeform items.
inline constexpr char kMp4Waveform[] = "----:com.MORVELLAN.QUVARA:WAVEFORM";
inline constexpr char kMp4Key[] = "----:com.MORVELLAN.QUVARA:KEY";
inline constexpr char kMp4Cues[] = "----:com.MORVELLAN.QUVARA:CUE-DATA";
inline constexpr char kMp4FirstBeat[] = "----:com.MORVELLAN.QUVARA:FIRST-BEAT";
inline constexpr char kMp4Gain[] = "----:com.MORVELLAN.QUVARA:GAIN";
inline constexpr char kMp4Danceability[] = "----:com.MORVELLAN.QUVARA:DANCEABILITY";
inline constexpr char kMp4Rating[] = "----:com.MORVELLAN.QUVARA:RATING";
inline constexpr char kMp4Bpm[] = "----:com.MORVELLAN.QUVARA:BPM";

// Six significant digits, the shorter of fixed and exponent notation (128, 123.457).
QString numberText(double value);
// Base64 of bytes, as text.
QString base64Text(const QByteArray& bytes);
// Lenient Base64: characters outside the alphabet are skipped.
QByteArray fromBase64(const QString& text);
// Bytes up to the first NUL, as UTF-8 text.
QString textUpToNul(const QByteArray& bytes);

// A tag's number text, locale-independent: 0 when it is not a number, empty when it is not
// finite (such a value counts as absent).
std::optional<double> parseNumber(const QString& text);
// A column or tag text as a 32-bit decimal integer; 0 when it is none or does not fit.
int parseInt(const QString& text);
// A column text as an unsigned 32-bit decimal number; 0 when it is none or does not fit.
unsigned parseUnsigned(const QString& text);

// Outside values made safe for the tables they index.
int sanitisedKey(int key); // 0-23, else -1
bool isValidRating(int rating); // 0-5

// The e-mail that marks our own popularimeter frame.
QString ratingEmail();

// Decodes an embedded picture; null when it is not an image or declares more than
// 10,000 x 10,000 pixels.
QImage decodeCover(const QByteArray& data);

// Little-endian binary payloads of the ID3v2 private frames.
QByteArray int32Bytes(qint32 value);
QByteArray floatBytes(float value);
QByteArray doubleBytes(double value);
std::optional<qint32> int32From(const QByteArray& bytes);
std::optional<float> floatFrom(const QByteArray& bytes);
std::optional<double> doubleFrom(const QByteArray& bytes);

} // namespace dj::audio::tagtext
