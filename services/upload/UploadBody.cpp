/*
 * Queues byte blocks and open files as pieces and gives them out in the order they were appended.
 * Appending adds to the total size, so the pieces must be in place before that size is announced;
 * reading moves a counter inside the current piece and then an index, with no way back.
 */
#include "services/upload/UploadBody.h"

#include <cstring>

namespace dj::upload {

UploadBody::UploadBody(QObject* parent)
    : QIODevice(parent)
{
}

UploadBody::~UploadBody() = default;

void UploadBody::appendBytes(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    auto piece = std::make_shared<Piece>();
    piece->bytes = bytes;
    piece->size = bytes.size();
    m_size += piece->size;
    m_pieces.append(piece);
}

bool UploadBody::appendFile(const QString& path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return false;
    auto piece = std::make_shared<Piece>();
    // The length is fixed when the file is opened; bytes added to the file afterwards are not
    // sent.
    piece->size = file->size();
    piece->file = std::move(file);
    m_size += piece->size;
    m_pieces.append(piece);
    return true;
}

QByteArray UploadBody::readEverything()
{
    if (!isOpen())
        open(QIODevice::ReadOnly);
    return readAll();
}

qint64 UploadBody::readData(char* data, qint64 maxSize)
{
    qint64 total = 0;
    while (total < maxSize && m_current < m_pieces.size()) {
        Piece& piece = *m_pieces[m_current];
        // With 10 bytes left in a piece and 16 asked for, this takes 10 and the loop fills the
        // other 6 from the next piece.
        const qint64 want = std::min(maxSize - total, piece.size - piece.done);
        qint64 got = 0;
        if (piece.file) {
            got = piece.file->read(data + total, want);
            // A file that shrank or failed while sending: the body cannot keep its length.
            if (got <= 0)
                return total > 0 ? total : -1;
        } else {
            std::memcpy(data + total, piece.bytes.constData() + piece.done, size_t(want));
            got = want;
        }
        piece.done += got;
        total += got;
        if (piece.done >= piece.size)
            ++m_current;
    }
    m_read += total;
    return total == 0 && m_current >= m_pieces.size() ? -1 : total;
}

} // namespace dj::upload
