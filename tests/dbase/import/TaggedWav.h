/*
 * Writer and reader share one chunk shape: a four-byte id, a little-endian size, the data, and a
 * padding byte after an odd size. writeTaggedWav nests such chunks with riffChunk, and
 * RiffTagReader walks them with one routine, first over the file and again inside the INFO list.
 * Both sides have to agree on the ids, the padding and the tempo's place at offset 20, or a tag
 * silently reads as empty. The reader keeps nothing between calls and loads the whole file for
 * each.
 */
#pragma once

// Small WAV files with a RIFF INFO list (artist, title, genre) and, when asked, an "acid"
// chunk carrying a tempo, plus a tag reader that parses exactly those: the stand-in for the
// tag manager in the library's tests.
#include "dbase/LibraryServices.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cstring>

namespace quvara::test {

struct WavTags
{
    QString artist;
    QString title;
    QString genre;
    float acidBpm = 0.0f; // 0: no acid chunk
};

inline QByteArray riffChunk(const char* id, const QByteArray& data)
{
    // Four bytes are read from id whatever its length, so shorter names need their trailing space,
    // as in "fmt ".
    QByteArray chunk(id, 4);
    char size[4];
    qToLittleEndian<quint32>(quint32(data.size()), size);
    chunk.append(size, 4).append(data);
    // The padding byte is not part of the size: three bytes of data give a size of 3 and a chunk
    // of 12 bytes.
    if (data.size() % 2)
        chunk.append('\0');
    return chunk;
}

inline bool writeTaggedWav(const QString& path, const WavTags& tags, int frames = 441)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray format(16, '\0');
    qToLittleEndian<quint16>(1, format.data()); // PCM
    qToLittleEndian<quint16>(1, format.data() + 2); // mono
    qToLittleEndian<quint32>(44100, format.data() + 4);
    // Bytes per second: 44100 frames of two bytes. This value, the frame size of 2 and the 16 bits
    // below have to change together.
    qToLittleEndian<quint32>(88200, format.data() + 8);
    qToLittleEndian<quint16>(2, format.data() + 12);
    qToLittleEndian<quint16>(16, format.data() + 14);
    QByteArray info("INFO");
    // The terminating zero is counted in the chunk's size, and the reader removes it again.
    const auto text = [](const QString& value) { return value.toUtf8() + '\0'; };
    if (!tags.artist.isEmpty())
        info += riffChunk("IART", text(tags.artist));
    if (!tags.title.isEmpty())
        info += riffChunk("INAM", text(tags.title));
    if (!tags.genre.isEmpty())
        info += riffChunk("IGNR", text(tags.genre));
    QByteArray body("WAVE");
    body += riffChunk("fmt ", format);
    body += riffChunk("LIST", info);
    if (tags.acidBpm > 0.0f) {
        // The tempo fills the last four of the 24 bytes, in the byte order of the machine, which
        // the reader relies on too.
        QByteArray acid(24, '\0');
        float tempo = tags.acidBpm;
        std::memcpy(acid.data() + 20, &tempo, sizeof tempo);
        body += riffChunk("acid", acid);
    }
    // Silence, two bytes per frame; the default of 441 frames lasts 10 ms.
    body += riffChunk("data", QByteArray(frames * 2, '\0'));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(riffChunk("RIFF", body)) > 0;
}

// Reads the INFO texts and the acid tempo of such files; anything else reads as nothing.
class RiffTagReader : public dj::dbase::TrackTagReader
{
public:
    bool readTags(const QString& path, dj::AudioMediaInfo* info, bool coverOnly) override
    {
        // The files carry no cover, so such a request succeeds and leaves info as it was.
        if (coverOnly)
            return true;
        forEachChunk(path, [&](const QByteArray& id, const QByteArray& data) {
            if (id == "LIST" && data.startsWith("INFO")) {
                forEachSubChunk(data.mid(4), [&](const QByteArray& tag, const QByteArray& value) {
                    const QString text = QString::fromUtf8(value).remove(QChar(0));
                    if (tag == "IART")
                        info->artist = text;
                    else if (tag == "INAM")
                        info->title = text;
                    else if (tag == "IGNR")
                        info->genre = text;
                });
            } else if (id == "fmt " && data.size() >= 8) {
                info->sampleRate = float(qFromLittleEndian<quint32>(data.constData() + 4));
            }
        });
        // True also for a file that cannot be opened or is no WAV; the fields then keep what the
        // caller had in them.
        return true;
    }
    float acidTempo(const QString& path) override
    {
        float tempo = 0.0f;
        forEachChunk(path, [&](const QByteArray& id, const QByteArray& data) {
            // 24 bytes is the least that holds a float at offset 20. Without such a chunk the
            // tempo stays 0.
            if (id == "acid" && data.size() >= 24)
                std::memcpy(&tempo, data.constData() + 20, sizeof tempo);
        });
        return tempo;
    }

private:
    template<typename F> static void forEachSubChunk(const QByteArray& bytes, F&& visit)
    {
        qsizetype at = 0;
        while (at + 8 <= bytes.size()) {
            const QByteArray id = bytes.mid(at, 4);
            const auto size = qsizetype(qFromLittleEndian<quint32>(bytes.constData() + at + 4));
            // A chunk that claims more than is left ends the walk, so neither it nor anything
            // behind it is visited. The test for a negative size matters where qsizetype has 32
            // bits and a large size wraps.
            if (size < 0 || at + 8 + size > bytes.size())
                return;
            visit(id, bytes.mid(at + 8, size));
            // After three bytes of data the next chunk starts 12 bytes on. If the last padding
            // byte is absent, the position passes the end by one and the loop condition stops the
            // walk.
            at += 8 + size + (size % 2);
        }
    }
    template<typename F> static void forEachChunk(const QString& path, F&& visit)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray bytes = file.readAll();
        // The size field at offset 4 is not looked at; the length of the file sets the bounds.
        if (!bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
            return;
        forEachSubChunk(bytes.mid(12), visit);
    }
};

} // namespace quvara::test
