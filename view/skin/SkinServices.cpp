/*
 * Holds the shared service table and logs each missing service name once.
 */
#include "view/skin/SkinServices.h"

#include "view/skin/SkinLog.h"

#include <QSet>

namespace dj::view {

SkinServices& SkinServices::instance()
{
    // Members start empty, and calling an empty std::function throws, so test first.
    static SkinServices services;
    return services;
}

bool missingService(const char* name)
{
    static QSet<QString> reported;
    if (!reported.contains(QString::fromLatin1(name))) {
        reported.insert(QString::fromLatin1(name));
        qCInfo(lcSkin) << "no" << name << "installed; the request is only passed on";
    }
    return false;
}

} // namespace dj::view
