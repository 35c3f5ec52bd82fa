#include "tools/DemoCatalog.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <type_traits>

namespace dj {

namespace {

// Takes the number only when the text is one.
template<typename T> void takeNumber(const QString& text, T& out)
{
    bool ok = false;
    const T value = std::is_same_v<T, float> ? T(text.toFloat(&ok)) : T(text.toDouble(&ok));
    if (ok)
        out = value;
}

AudioMediaInfo* catalogueItem(const QDomElement& element)
{
    const QDomElement url = element.firstChildElement("url");
    if (url.isNull())
        return nullptr;
    auto* item = new AudioMediaInfo;
    item->title = element.attribute("name");
    item->artist = element.attribute("artist");
    item->album = element.attribute("album");
    item->id = element.attribute("id");
    takeNumber(element.attribute("bpm"), item->bpm);
    item->source = url.text();
    item->path = item->source;
    item->fileName = item->source.section('/', -1);
    return item;
}

AudioMediaInfo* folderItem(const QDomElement& element)
{
    auto* item = new AudioMediaInfo;
    item->title = element.attribute("title");
    item->source = element.attribute("path");
    item->path = item->source;
    item->artist = element.attribute("artist");
    item->album = element.attribute("album");
    item->genre = element.attribute("genre");
    item->year = element.attribute("year");
    bool ok = false;
    const int channel = element.attribute("channel").toInt(&ok);
    item->deck = ok ? channel : 0;
    takeNumber(element.attribute("bpm"), item->bpm);
    const int key = element.attribute("key").toInt(&ok);
    item->key = ok ? key : -1;
    takeNumber(element.attribute("length"), item->length);
    takeNumber(element.attribute("bitrate"), item->bitrate);
    const double beat = element.attribute("beatpos").toDouble(&ok);
    item->firstBeat = ok ? beat : 0.0;
    return item;
}

} // namespace

bool getDemoFromXML(const QString& path, QList<AudioMediaInfo*>* items, const QByteArray& data)
{
    QByteArray text = data;
    if (text.isEmpty()) {
        QFile file(QFileInfo(path).canonicalFilePath());
        if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
            return false;
        text = file.readAll();
    }
    QDomDocument document;
    if (!document.setContent(text))
        return false;
    const QDomElement root = document.documentElement();
    const QDomElement first = root.firstChildElement();
    if (first.isNull())
        return false;

    const QDomNodeList demos = root.elementsByTagName("demo");
    if (!demos.isEmpty()) {
        for (int i = 0; i < demos.size(); ++i) {
            for (QDomElement child = demos.at(i).firstChildElement(); !child.isNull();
                child = child.nextSiblingElement()) {
                if (AudioMediaInfo* item = catalogueItem(child); item && items)
                    items->append(item);
                else
                    delete item;
            }
        }
        return true;
    }
    for (QDomElement child = first; !child.isNull(); child = child.nextSiblingElement("demoItem")) {
        if (child.tagName() != "demoItem")
            continue;
        AudioMediaInfo* item = folderItem(child);
        if (items)
            items->append(item);
        else
            delete item;
    }
    return true;
}

} // namespace dj
