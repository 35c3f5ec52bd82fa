#include "core/SamplePackDescription.h"

#include "core/ConstantsTables.h"
#include "core/FileUtils.h"
#include "core/paths.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <algorithm>

namespace dj {

DescriptionLimits& DescriptionLimits::current()
{
    static DescriptionLimits limits;
    return limits;
}

bool parseLimitedDocument(const QByteArray& text, QDomDocument& document)
{
    if (text.size() > DescriptionLimits::current().maxFileBytes)
        return false;
    // None of these formats declares entities. The prolog is read by the parser itself, so a
    // declaration is seen in any encoding (a UTF-16 file hides it from a byte search).
    QXmlStreamReader prolog(text);
    while (!prolog.atEnd() && prolog.readNext() != QXmlStreamReader::StartElement) {
        if (prolog.tokenType() == QXmlStreamReader::DTD
            && (!prolog.entityDeclarations().isEmpty() || prolog.text().contains(u"<!ENTITY")))
            return false;
    }
    QDomDocument parsed;
    if (!parsed.setContent(text))
        return false;
    document = parsed;
    return true;
}

bool readLimitedDocument(const QString& path, QDomDocument& document, QString& canonical)
{
    canonical = QFileInfo(path).canonicalFilePath();
    // Only plain files: a FIFO or a device would block the read or never end.
    if (canonical.isEmpty() || !QFileInfo(canonical).isFile())
        return false;
    QFile file(canonical);
    const qint64 limit = DescriptionLimits::current().maxFileBytes;
    if (!file.open(QIODevice::ReadOnly) || file.size() > limit)
        return false;
    // Reads what the file holds, one byte more to see growth past the limit; asking for the
    // whole limit would allocate it for every small file.
    return parseLimitedDocument(file.read(std::min(file.size(), limit) + 1), document);
}

bool hasLimitedAttribute(const QDomElement& element, const QString& name)
{
    return element.hasAttribute(name)
        && element.attribute(name).size() <= DescriptionLimits::current().maxAttributeChars;
}

QString limitedAttribute(const QDomElement& element, const QString& name, const QString& absent)
{
    return hasLimitedAttribute(element, name) ? element.attribute(name) : absent;
}

namespace {
// Replaces the file with the document (UTF-8, indented by 2) in one piece; a failed write
// leaves the earlier file.
bool writeDocument(const QString& path, const QDomDocument& document)
{
    return FileUtils::writeFileAtomically(path, document.toString(2).toUtf8(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

// The description's document; false also when its root is not "pack".
bool readPackDocument(const QString& path, QDomDocument& document, QString& canonical)
{
    return readLimitedDocument(path, document, canonical)
        && document.documentElement().tagName() == QLatin1String("pack");
}
} // namespace

bool saveSongToXML(const QString& path, const QString& songPath)
{
    if (path.isEmpty() || songPath.isEmpty())
        return false;
    QDomDocument document;
    QDomElement song = document.createElement(QStringLiteral("song"));
    song.setAttribute(QStringLiteral("path"), songPath);
    document.appendChild(song);
    return writeDocument(path, document);
}

bool getLastPathFromXml(const QString& path, QString* songPath)
{
    QDomDocument document;
    QString canonical;
    if (!readLimitedDocument(path, document, canonical))
        return false;
    const QDomElement root = document.documentElement();
    if (root.isNull())
        return false;
    if (root.tagName() == QLatin1String("song") && songPath)
        songPath->append(limitedAttribute(root, QStringLiteral("path")));
    return true;
}

bool getDJSFromXML(const QString& path, dj::AudioMediaInfo* info, QString* coverPath, float* quantSize,
    bool* quantEnabled, dj::SampleType* defaultSampleType)
{
    QDomDocument document;
    QString canonical;
    if (!readPackDocument(path, document, canonical))
        return false;
    const QDomElement pack = document.documentElement();

    const auto text = [&pack](const char* name) { return limitedAttribute(pack, QLatin1String(name)); };
    if (info) {
        info->title = text("title");
        info->path = canonical;
        info->artist = text("artist");
        info->album = text("album");
        info->genre = text("genre");
        info->year = text("year");
        bool ok = false;
        const int key = text("key").toInt(&ok, 10);
        info->key = ok ? key : -1;
        const float bpm = text("bpm").toFloat(&ok);
        if (ok)
            info->bpm = bpm;
    }
    bool ok = false;
    if (defaultSampleType) {
        const int type = text("defaultSampleType").toInt(&ok, 10);
        if (ok)
            *defaultSampleType = dj::SampleType(type);
    }
    if (coverPath)
        *coverPath = text("cover-image");
    const float quant = text("quant").toFloat(&ok);
    const float size = ok ? quant : -1.0f;
    if (quantSize)
        *quantSize = size;
    if (quantEnabled) {
        const int enabled = text("quant-enabled").toInt(&ok, 10);
        *quantEnabled = ok ? enabled > 0 : size > 0.0f;
    }
    return true;
}

QString getDefaultSampleColor(const QString& first, const QString& second)
{
    quint8 x = 0;
    const auto mix = [&x](const QString& text) {
        for (const QChar c : text)
            x ^= quint8(c.unicode() > 255 ? 0 : c.unicode());
    };
    mix(first);
    if (second != first)
        mix(second);
    return QLatin1String(dj::colorNames[x % dj::colorNames.size()]);
}

QString getLimitedColor(const QString& name)
{
    if (name.isEmpty())
        return name;
    for (const char* colour : dj::colorNames) {
        if (name == QLatin1String(colour))
            return name;
    }
    return getDefaultSampleColor(name, QString());
}

bool getDJSSampleListFromXML(const QString& path, QList<QList<dj::SampleInfo>>& cells)
{
    QDomDocument document;
    QString canonical;
    if (!readPackDocument(path, document, canonical))
        return false;
    const QDomElement pack = document.documentElement();

    const QString year = limitedAttribute(pack, QStringLiteral("year"));
    const QString artist = limitedAttribute(pack, QStringLiteral("artist"));
    const QString album = limitedAttribute(pack, QStringLiteral("album"));
    const QString genre = limitedAttribute(pack, QStringLiteral("genre"));
    bool ok = false;
    const float packBpm = limitedAttribute(pack, QStringLiteral("bpm")).toFloat(&ok);
    const float defaultBpm = ok ? packBpm : 0.0f;

    const int children = pack.childNodes().count();
    if (children > DescriptionLimits::current().maxPackChildren)
        return false;
    QList<QList<dj::SampleInfo>> result;
    for (int i = 0; i < children; ++i)
        result.append(QList<dj::SampleInfo> {});
    for (QDomElement sampler = pack.firstChildElement(QStringLiteral("sampler")); !sampler.isNull();
         sampler = sampler.nextSiblingElement(QStringLiteral("sampler"))) {
        // An index that is not a number reads as 0.
        const int slot = limitedAttribute(sampler, QStringLiteral("idx")).toInt();
        if (slot < 0 || slot >= children)
            return false;
        QList<dj::SampleInfo>& list = result[slot];
        while (list.size() < 4)
            list.append(dj::SampleInfo {});
        const QString samplerColor = getLimitedColor(limitedAttribute(sampler, QStringLiteral("color")));
        for (QDomElement sample = sampler.firstChildElement(QStringLiteral("sample")); !sample.isNull();
             sample = sample.nextSiblingElement(QStringLiteral("sample"))) {
            const int cell = limitedAttribute(sample, QStringLiteral("idx")).toInt();
            if (cell < 0 || cell > 3)
                return false;
            dj::SampleInfo info;
            info.title = limitedAttribute(sample, QStringLiteral("title"));
            const float bpm = limitedAttribute(sample, QStringLiteral("bpm")).toFloat(&ok);
            info.bpm = ok ? bpm : defaultBpm;
            info.key = limitedAttribute(sample, QStringLiteral("key"), QStringLiteral("none"));
            info.file = limitedAttribute(sample, QStringLiteral("file"));
            const int type = limitedAttribute(sample, QStringLiteral("type")).toInt(&ok);
            info.type = ok && type >= 0 && type <= 5 ? dj::SampleType(type) : dj::SAMPLE_TRIGGER_LOOP;
            // A sample's tags are the pack's.
            info.artist = artist;
            info.album = album;
            info.genre = genre;
            info.year = year;
            const float length = limitedAttribute(sample, QStringLiteral("length")).toFloat(&ok);
            info.length = ok ? length : 0.0f;
            info.color = hasLimitedAttribute(sample, QStringLiteral("color"))
                ? getLimitedColor(limitedAttribute(sample, QStringLiteral("color")))
                : samplerColor;
            list[cell] = info;
        }
    }
    cells = result;
    return true;
}

bool saveDJSSamplePackToXML(const QString& path, const dj::AudioMediaInfo& pack,
    const QList<QList<dj::SampleInfo>>& cells, const QString& coverImage, float quantSize, bool quantEnabled,
    dj::SampleType defaultSampleType)
{
    if (pack.title.isEmpty())
        return false;
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("pack"));
    root.setAttribute(QStringLiteral("title"), pack.title);
    root.setAttribute(QStringLiteral("artist"), pack.artist);
    root.setAttribute(QStringLiteral("album"), pack.album);
    root.setAttribute(QStringLiteral("genre"), pack.genre);
    root.setAttribute(QStringLiteral("year"), pack.year);
    root.setAttribute(QStringLiteral("bpm"), QString::number(pack.bpm));
    root.setAttribute(QStringLiteral("quant"), QString::number(quantSize));
    root.setAttribute(QStringLiteral("quant-enabled"), quantEnabled ? 1 : 0);
    root.setAttribute(QStringLiteral("key"), pack.key);
    root.setAttribute(QStringLiteral("defaultSampleType"), int(defaultSampleType));
    if (!coverImage.isEmpty())
        root.setAttribute(QStringLiteral("cover-image"), coverImage);
    document.appendChild(root);
    for (int slot = 0; slot < cells.size(); ++slot) {
        QDomElement sampler = document.createElement(QStringLiteral("sampler"));
        sampler.setAttribute(QStringLiteral("idx"), slot);
        for (int cell = 0; cell < cells[slot].size(); ++cell) {
            const dj::SampleInfo& info = cells[slot][cell];
            if (info.title.isEmpty())
                continue;
            QDomElement sample = document.createElement(QStringLiteral("sample"));
            sample.setAttribute(QStringLiteral("idx"), cell);
            sample.setAttribute(QStringLiteral("title"), info.title);
            sample.setAttribute(QStringLiteral("bpm"), QString::number(info.bpm));
            sample.setAttribute(QStringLiteral("key"), info.key);
            sample.setAttribute(QStringLiteral("file"), info.file);
            sample.setAttribute(QStringLiteral("type"), int(info.type));
            sample.setAttribute(QStringLiteral("artist"), info.artist);
            sample.setAttribute(QStringLiteral("album"), info.album);
            sample.setAttribute(QStringLiteral("genre"), info.genre);
            sample.setAttribute(QStringLiteral("year"), info.year);
            sample.setAttribute(QStringLiteral("length"), QString::number(info.length));
            sample.setAttribute(QStringLiteral("color"), getLimitedColor(info.color));
            sampler.appendChild(sample);
        }
        root.appendChild(sampler);
    }
    return writeDocument(path, document);
}

QString resolveSamplePackFile(const QString& descriptionPath, const QString& file)
{
    if (file.isEmpty())
        return file;
    const QFileInfo description(descriptionPath);
    const QString folder = description.absolutePath();
    const QString joined = QDir::isRelativePath(file) ? folder + QLatin1Char('/') + file : file;
    const QString cleaned = QDir::cleanPath(joined);
    const QString packs = QDir::cleanPath(dj::get_sample_pack_directory());
    const auto inside = [](const QString& path, const QString& dir) {
        return !dir.isEmpty() && path.startsWith(dir + QLatin1Char('/'));
    };
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalPacks = QFileInfo(packs).canonicalFilePath();
    const bool downloaded = inside(QDir::cleanPath(folder), packs)
        || (!canonicalPacks.isEmpty() && inside(canonicalFolder, canonicalPacks));
    if (!downloaded)
        return cleaned;
    // A downloaded pack names only files inside its own folder, links resolved.
    const QString canonicalFile = QFileInfo(cleaned).canonicalFilePath();
    const QString checked = canonicalFile.isEmpty() ? cleaned : canonicalFile;
    const QString base = canonicalFolder.isEmpty() ? QDir::cleanPath(folder) : canonicalFolder;
    return inside(checked, base) ? cleaned : QString();
}

} // namespace dj
