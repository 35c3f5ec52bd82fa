#include "audio/effects/zpeffects/EffectRetirement.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <memory>
#include <vector>

namespace dj::audio {
namespace {

QMutex g_lock;
std::vector<QPointer<QObject>>& followers()
{
    static std::vector<QPointer<QObject>> list;
    return list;
}

void deleteOnOwnThread(QObject* object)
{
    if (object->thread() == QThread::currentThread() || !object->thread()->isRunning())
        delete object;
    else
        object->deleteLater();
}

// Passes the object through each context's queue in turn; the last step deletes it. A
// context destroyed on the way drops its queued step, and the holder deletes the object then.
void passOn(std::shared_ptr<QObject> holder, std::vector<QPointer<QObject>> route)
{
    while (!route.empty() && !route.back())
        route.pop_back();
    if (route.empty())
        return; // the holder's last owner goes here: deleted on its thread
    QObject* next = route.back().data();
    route.pop_back();
    QMetaObject::invokeMethod(
        next, [holder, route]() mutable { passOn(std::move(holder), std::move(route)); }, Qt::QueuedConnection);
}

} // namespace

void addEffectFollower(QObject* context)
{
    if (!context)
        return;
    QMutexLocker lock(&g_lock);
    auto& list = followers();
    std::erase_if(list, [](const QPointer<QObject>& p) { return p.isNull(); });
    for (const QPointer<QObject>& p : list) {
        if (p->thread() == context->thread())
            return; // one context per thread is enough
    }
    list.push_back(context);
}

void retireEffectObject(QObject* object)
{
    if (!object)
        return;
    object->setParent(nullptr);
    std::vector<QPointer<QObject>> route;
    {
        QMutexLocker lock(&g_lock);
        for (const QPointer<QObject>& p : followers()) {
            if (p && p->thread() != object->thread() && p->thread()->isRunning())
                route.push_back(p);
        }
    }
    if (route.empty()) {
        deleteOnOwnThread(object);
        return;
    }
    passOn(std::shared_ptr<QObject>(object, deleteOnOwnThread), std::move(route));
}

} // namespace dj::audio
