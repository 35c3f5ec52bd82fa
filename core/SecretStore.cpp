#include "core/SecretStore.h"

#include "core/FileUtils.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace dj {
namespace {

Q_LOGGING_CATEGORY(lcSecrets, "quvara.core.secrets")

const QString kService = QStringLiteral("Quvara");
constexpr int kDesktopTimeoutMs = 10000;

// Runs a keychain job to its end on a local event loop; false on error or time-out.
bool runJob(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kDesktopTimeoutMs, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job.error() == QKeychain::NoError;
}

bool validName(const QString& name)
{
    // Names become file names in the fallback folder.
    if (name.isEmpty() || name.size() > 128)
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c.unicode() < 128 && c.isLetterOrNumber()) || c == '-' || c == '_' || c == '.';
    }) && !name.startsWith('.');
}

} // namespace

bool SecretStore::usesDesktopStore()
{
    const QString forced = qEnvironmentVariable("QUVARA_SECRET_STORE");
    if (forced == QLatin1String("file"))
        return false;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
        && (runtime.isEmpty() || !QFileInfo::exists(runtime + "/bus")))
        return false;
    // A session bus without a secret service would leave every request waiting for an
    // activation that never comes: ask the bus first.
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus)
        return false;
    const QStringList services {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
        QStringLiteral("org.kde.kwalletd5")};
    const QStringList activatable = bus->activatableServiceNames().value();
    for (const QString& service : services) {
        if (bus->isServiceRegistered(service).value() || activatable.contains(service))
            return true;
    }
    return false;
}

QString SecretStore::fallbackFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Quvara/secrets";
}

QString SecretStore::fallbackPath(const QString& name)
{
    return fallbackFolder() + "/" + name;
}

QByteArray SecretStore::read(const QString& name)
{
    if (!validName(name))
        return {};
    if (usesDesktopStore()) {
        QKeychain::ReadPasswordJob job(kService);
        job.setKey(name);
        if (runJob(job))
            return job.binaryData();
        if (job.error() != QKeychain::EntryNotFound)
            qCWarning(lcSecrets) << "secret store:" << job.errorString();
    }
    QFile file(fallbackPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QByteArray::fromBase64(file.readAll().trimmed());
}

bool SecretStore::write(const QString& name, const QByteArray& value)
{
    if (!validName(name))
        return false;
    if (usesDesktopStore()) {
        QKeychain::WritePasswordJob job(kService);
        job.setKey(name);
        job.setBinaryData(value);
        if (runJob(job)) {
            QFile::remove(fallbackPath(name)); // no stale copy outside the store
            return true;
        }
        qCWarning(lcSecrets) << "secret store unavailable, using the owner-only file:" << job.errorString();
    }
    const QString folder = fallbackFolder();
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return FileUtils::writeFileAtomically(fallbackPath(name), value.toBase64());
}

bool SecretStore::remove(const QString& name)
{
    if (!validName(name))
        return false;
    bool removed = false;
    if (usesDesktopStore()) {
        QKeychain::DeletePasswordJob job(kService);
        job.setKey(name);
        removed = runJob(job);
    }
    return QFile::remove(fallbackPath(name)) || removed;
}

} // namespace dj
