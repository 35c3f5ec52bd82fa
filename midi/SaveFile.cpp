#include "midi/SaveFile.h"

#include <QSaveFile>
#include <QXmlStreamWriter>

namespace dj {

bool saveUserFile(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
            | QFileDevice::ReadOther);
        // The buffered bytes reach the disk at the flush: a full disk shows there, and a
        // commit after a failed flush would still put the short file in place.
        ok = file.write(bytes) == bytes.size() && file.flush();
        if (!ok)
            file.cancelWriting();
    }
    ok = ok && file.commit();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

void beginXmlFile(QXmlStreamWriter& out, const QString& documentType)
{
    out.setAutoFormatting(true);
    out.setAutoFormattingIndent(1);
    out.writeDTD(QStringLiteral("<!DOCTYPE %1>").arg(documentType));
}

QByteArray xmlFileBytes(QByteArray written)
{
    // Without a declaration before it the writer starts the document type on a new line.
    if (written.startsWith('\n'))
        written.remove(0, 1);
    return written;
}

} // namespace dj
