#include "core/RedirectRegistry.h"

#include <QMap>

namespace dj {

namespace {

QMap<QString, RedirectRegistry::Handler>& handlers()
{
    static QMap<QString, RedirectRegistry::Handler> map;
    return map;
}

} // namespace

void RedirectRegistry::setHandler(const QString& prefix, Handler handler)
{
    if (handler)
        handlers().insert(prefix, std::move(handler));
    else
        handlers().remove(prefix);
}

bool RedirectRegistry::dispatch(const QString& message)
{
    for (auto it = handlers().cbegin(); it != handlers().cend(); ++it) {
        if (message.startsWith(it.key())) {
            const RedirectRegistry::Handler handler = it.value();
            handler(message);
            return true;
        }
    }
    return false;
}

} // namespace dj
