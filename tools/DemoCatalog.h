#pragma once

// The demo-content catalogue "demo.xml": the demo tracks and packs of a folder (the
// "demoItem" layout) or of the downloaded catalogue (the "demo" layout).
#include "core/AudioRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace dj {

// Appends one new record per item (the caller owns them), in document order. data, when
// not empty, is the catalogue text and path is not opened. True when the document parsed
// and its root has a child element, whether or not an item was found; false, adding nothing,
// for what the description limits refuse (not a plain file, too large, entity declarations).
// Attribute texts above the limit read as absent.
// Folder layout: "path" (relative to the catalogue's folder) becomes source, "channel" deck.
bool getDemoFromXML(const QString& path, QList<AudioMediaInfo*>* items, const QByteArray& data);

} // namespace dj
