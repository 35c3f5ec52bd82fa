#include "core/SamplePackDescription.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

namespace dj {

bool getDJSFromXML(const QString& path, dj::AudioMediaInfo* info, QString* coverPath, float* quantSize,
    bool* quantEnabled, dj::SampleType* defaultSampleType)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    QFile file(canonical);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDomDocument document;
    if (!document.setContent(&file))
        return false;
    const QDomElement pack = document.documentElement();
    if (pack.tagName() != QLatin1String("pack"))
        return false;

    const auto text = [&pack](const char* name) { return pack.attribute(QLatin1String(name)); };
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

} // namespace dj
