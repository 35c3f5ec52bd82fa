#pragma once

// The drag-and-drop payload for tracks moved between lists, decks and playlists: MIME
// type "application/quvara-dnd", a QDataStream of the int32 channel and the QString path.
#include "core/AudioRecords.h"

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QUrl>
#include <functional>

class QMimeData;

namespace dj {

inline constexpr const char* kDndMimeType = "application/quvara-dnd";
// Paths longer than this are refused when read back.
inline constexpr int kDndMaxPathLength = 32 * 1024;

// A new payload; the caller (or the QDrag it is given to) owns it.
QMimeData* getMimeDataForDeck(int channel, const QString& path);

// Reads a payload. Any application can offer this MIME type, so the data is checked: a
// damaged stream, an over-long path or a channel that addresses nothing (valid: 0, -1,
// decks 1-4, deck * 1000 + slot 1-4) gives {0, ""}, as does data without the format.
void getDNDDataFromMime(DragAndDropData& out, const QMimeData* mime);
bool isValidDndChannel(int channel);

// The 200 x 200 image under the cursor while a track is dragged: the cover faded to 40 %,
// the title centred and wrapped, a one-pixel frame, the background of the theme.
QPixmap getDNDPixmap(const QImage& cover, const QString& title);

// The same for a library track: cover and title come from the library, which registers
// the look-up (false: unknown track, leaving background and frame only).
using DndTrackLookup = std::function<bool(const QString& path, QImage& cover, QString& title)>;
void setDndTrackLookup(DndTrackLookup lookup);
QPixmap getDNDPixmapForTrackID(const QString& path);

// The local file of a dropped URL (percent escapes decoded); empty for other URLs.
QString getGoodURLString(const QUrl& url);
// toLocalFile when a file exists there, else getGoodURLString.
QString getLocalFileFromDroppedUrl(const QUrl& url);

} // namespace dj
