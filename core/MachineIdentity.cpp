#include "core/MachineIdentity.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>

namespace dj::common {

QByteArray machineIdentity()
{
    static const QByteArray identity = [] {
        for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
            QFile file(QString::fromLatin1(path));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray id = file.read(128).trimmed();
            if (!id.isEmpty())
                return QMessageAuthenticationCode::hash(
                    id, QByteArrayLiteral("quvara-machine-identity-v1"), QCryptographicHash::Sha256);
        }
        return QByteArray();
    }();
    return identity;
}

} // namespace dj::common
