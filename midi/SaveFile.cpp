#include "midi/SaveFile.h"

#include <QSaveFile>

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

} // namespace dj
