#pragma once

// Reading a sample pack's description file (".djs"): the pack's tags, its cover picture,
// its quantization and its default sample type.
#include "core/AudioRecords.h"
#include "core/Enums.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QDomDocument;
class QDomElement;

namespace dj {

// Limits on the description and catalogue files read here, in one place so tests can lower them.
struct DescriptionLimits
{
    qint64 maxFileBytes = 16 * 1024 * 1024;
    int maxPackChildren = 1024;
    int maxAttributeChars = 64 * 1024;

    static DescriptionLimits& current();
};

// A small XML file by its canonical path (returned in canonical); false when it is missing,
// not a plain file, above the size limit, declares entities or is not XML.
bool readLimitedDocument(const QString& path, QDomDocument& document, QString& canonical);
// The same checks for text already in memory (a downloaded catalogue).
bool parseLimitedDocument(const QByteArray& text, QDomDocument& document);
// An attribute's text, or `absent` when the element lacks it or its text is above the limit.
QString limitedAttribute(const QDomElement& element, const QString& name, const QString& absent = QString());
bool hasLimitedAttribute(const QDomElement& element, const QString& name);

// The last-path file: one song path in a "song" element. The writer replaces the file in one
// piece; false, with any earlier file unchanged, when a text is empty or the write fails.
bool saveSongToXML(const QString& path, const QString& songPath);
// Appends the "path" of a "song" root to songPath. True when the file parsed and has a root
// of any name (another root leaves songPath as it was).
bool getLastPathFromXml(const QString& path, QString* songPath);

// Reads the "pack" element into the outputs and sets info's path to the file's canonical
// path. False, with the outputs untouched, when the file can't be read, is not XML or its
// root is not "pack". The quantization size reads -1.0 when absent or not a number.
bool getDJSFromXML(const QString& path, dj::AudioMediaInfo* info, QString* coverPath, float* quantSize,
    bool* quantEnabled, dj::SampleType* defaultSampleType);

// A sample pad's colour from one of the colour names; any other non-empty text maps to a
// fixed name derived from its characters (so an unknown colour stays stable).
QString getLimitedColor(const QString& name);
// The colour a new sample gets from its title and artist.
QString getDefaultSampleColor(const QString& first, const QString& second);

// The cells of a description: outer list one entry per child node of "pack" (a "sampler"
// fills the entry at its "idx" with four cells), inner list the cells 0 ... 3. Relative
// "file" paths are returned as written. False, with `cells` untouched, for a missing or
// unreadable file, an XML error, another root than "pack" or an "idx" out of range.
bool getDJSSampleListFromXML(const QString& path, QList<QList<dj::SampleInfo>>& cells);

// Writes a description in one piece (UTF-8, indented by 2). False, writing nothing, when
// the pack has no title or the file cannot be written.
bool saveDJSSamplePackToXML(const QString& path, const dj::AudioMediaInfo& pack,
    const QList<QList<dj::SampleInfo>>& cells, const QString& coverImage, float quantSize, bool quantEnabled,
    dj::SampleType defaultSampleType);

// Where a description may take its files from: one inside the sample-pack folder (an
// unpacked download) only from inside its own folder; any other description is the user's
// own. Returns the cleaned absolute path, or an empty string for a file that escapes.
QString resolveSamplePackFile(const QString& descriptionPath, const QString& file);

} // namespace dj
