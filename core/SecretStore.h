#pragma once

#include <QByteArray>
#include <QString>

namespace dj {

// Secrets (account tokens, the offline-cache key) go to the desktop's secret store
// (Secret Service, KWallet) when the session bus offers one. Without it - a headless
// machine, a minimal window manager - they go to owner-only files in the user's config folder
// (<config>/Quvara/secrets, folder 0700, files 0600), the documented fallback.
// QUVARA_SECRET_STORE=file forces the fallback.
class SecretStore
{
public:
    // The secret, or a null array when there is none.
    static QByteArray read(const QString& name);
    static bool write(const QString& name, const QByteArray& value);
    static bool remove(const QString& name);

    static bool usesDesktopStore();
    static QString fallbackFolder();

private:
    static QString fallbackPath(const QString& name);
};

} // namespace dj
