/*
 * Reads a demo catalogue from a file or from text in memory and turns its elements into
 * AudioMediaInfo records. getDemoFromXML loads the document, then picks the layout: if there is a
 * "demo" element, the children of each go to catalogueItem, otherwise the root's "demoItem"
 * children go to folderItem. Both return a new record that ends up in the caller's list or is
 * deleted here.
 */
#include "tools/DemoCatalog.h"

#include "core/SamplePackDescription.h"

#include <QDomDocument>
#include <type_traits>

namespace dj {

namespace {

// Takes the number only when the text is one.
template<typename T> void takeNumber(const QString& text, T& out)
{
    bool ok = false;
    // On failure out keeps the value it had, so the record's defaults survive a missing or
    // malformed attribute. Types other than float are parsed as double and then cast.
    const T value = std::is_same_v<T, float> ? T(text.toFloat(&ok)) : T(text.toDouble(&ok));
    if (ok)
        out = value;
}

// Returns null for an element without a "url" child. Otherwise the caller must keep or delete the
// record.
AudioMediaInfo* catalogueItem(const QDomElement& element)
{
    const QDomElement url = element.firstChildElement("url");
    if (url.isNull())
        return nullptr;
    auto* item = new AudioMediaInfo;
    item->title = limitedAttribute(element, "name");
    item->artist = limitedAttribute(element, "artist");
    item->album = limitedAttribute(element, "album");
    item->id = limitedAttribute(element, "id");
    takeNumber(limitedAttribute(element, "bpm"), item->bpm);
    item->source = url.text();
    item->path = item->source;
    // Takes the part after the last slash: "packs/house/kick.mp3" gives "kick.mp3".
    item->fileName = item->source.section('/', -1);
    return item;
}

AudioMediaInfo* folderItem(const QDomElement& element)
{
    auto* item = new AudioMediaInfo;
    item->title = limitedAttribute(element, "title");
    item->source = limitedAttribute(element, "path");
    item->path = item->source;
    item->artist = limitedAttribute(element, "artist");
    item->album = limitedAttribute(element, "album");
    item->genre = limitedAttribute(element, "genre");
    item->year = limitedAttribute(element, "year");
    bool ok = false;
    const int channel = limitedAttribute(element, "channel").toInt(&ok);
    item->deck = ok ? channel : 0;
    takeNumber(limitedAttribute(element, "bpm"), item->bpm);
    const int key = limitedAttribute(element, "key").toInt(&ok);
    // A failed toInt yields 0, which could be a real key, so -1 marks a missing one. The flag ok
    // is shared and must be read before the next conversion overwrites it.
    item->key = ok ? key : -1;
    takeNumber(limitedAttribute(element, "length"), item->length);
    takeNumber(limitedAttribute(element, "bitrate"), item->bitrate);
    const double beat = limitedAttribute(element, "beatpos").toDouble(&ok);
    item->firstBeat = ok ? beat : 0.0;
    return item;
}

} // namespace

bool getDemoFromXML(const QString& path, QList<AudioMediaInfo*>* items, const QByteArray& data)
{
    // Both sources go through the same limits: a catalogue is outside input either way.
    QDomDocument document;
    QString canonical;
    if (data.isEmpty() ? !readLimitedDocument(path, document, canonical) : !parseLimitedDocument(data, document))
        return false;
    const QDomElement root = document.documentElement();
    const QDomElement first = root.firstChildElement();
    if (first.isNull())
        return false;

    // Searches at every depth, so a "demo" anywhere below the root selects this layout.
    const QDomNodeList demos = root.elementsByTagName("demo");
    if (!demos.isEmpty()) {
        for (int i = 0; i < demos.size(); ++i) {
            for (QDomElement child = demos.at(i).firstChildElement(); !child.isNull();
                child = child.nextSiblingElement()) {
                // A null list still parses everything but keeps nothing; deleting a null item is
                // harmless.
                if (AudioMediaInfo* item = catalogueItem(child); item && items)
                    items->append(item);
                else
                    delete item;
            }
        }
        return true;
    }
    // Only the first child can have another tag, because each later step asks for "demoItem" by
    // name. The check below skips that one.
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
