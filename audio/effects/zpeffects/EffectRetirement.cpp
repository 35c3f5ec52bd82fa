#include "audio/effects/zpeffects/EffectRetirement.h"

#include <QMutex>
#include <QObject>
#include <QThread>
#include <algorithm>
#include <memory>
#include <vector>

namespace dj::audio {
namespace {

QMutex g_lock;
std::vector<QObject*>& followers()
{
    static std::vector<QObject*> list;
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
// context that goes on the way drops its queued step, and the holder deletes the object then.
void passOn(std::shared_ptr<QObject> holder, std::vector<QObject*> route)
{
    // Posting under the lock: a follower leaves the list (under it) before it is destroyed.
    QMutexLocker lock(&g_lock);
    while (!route.empty()) {
        QObject* next = route.back();
        route.pop_back();
        const auto& list = followers();
        if (std::find(list.begin(), list.end(), next) == list.end())
            continue;
        QMetaObject::invokeMethod(
            next, [holder, route]() mutable { passOn(std::move(holder), std::move(route)); }, Qt::QueuedConnection);
        return;
    }
    // The holder's last owner goes here: the object is deleted on its own thread.
}

} // namespace

void addEffectFollower(QObject* context)
{
    if (!context)
        return;
    QMutexLocker lock(&g_lock);
    auto& list = followers();
    if (std::find(list.begin(), list.end(), context) == list.end())
        list.push_back(context);
}

void removeEffectFollower(QObject* context)
{
    QMutexLocker lock(&g_lock);
    std::erase(followers(), context);
}

void retireEffectObject(QObject* object)
{
    if (!object)
        return;
    object->setParent(nullptr);
    std::vector<QObject*> route;
    {
        QMutexLocker lock(&g_lock);
        for (QObject* p : followers()) {
            // One context per thread is enough.
            const bool seen
                = std::any_of(route.begin(), route.end(), [p](QObject* r) { return r->thread() == p->thread(); });
            if (!seen && p->thread() != object->thread() && p->thread()->isRunning())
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
