/*
 * Mirrors the engine's signals by matching their signatures at run time, so the feed needs no
 * engine type. attach walks the feed's own signals and links those the engine also has; the
 * position check lets receivers drop repeated reports.
 */
#include "view/skin/EngineFeed.h"

#include "view/skin/SkinLog.h"
#include "view/skin/VariantValue.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QPointer>

namespace dj::view {

EngineFeed* EngineFeed::instance()
{
    // Owned by the application object so it goes before QCoreApplication does.
    static QPointer<EngineFeed> feed;
    // The QPointer turns null once the application deletes the feed, so a later call builds a new
    // one.
    if (!feed) {
        feed = new EngineFeed;
        feed->setParent(QCoreApplication::instance());
    }
    return feed;
}

bool EngineFeed::isNewPositionReport(const QVariant& value, AudioSongPos& last)
{
    const auto positions = variantValue<AudioSongPos>(value);
    if (!positions)
        return true;
    if (*positions == last)
        return false;
    last = *positions;
    return true;
}

int EngineFeed::attach(QObject* engine)
{
    if (!engine)
        return 0;
    int made = 0;
    const QMetaObject* own = metaObject();
    const QMetaObject* theirs = engine->metaObject();
    // Starts at methodOffset, so inherited signals such as destroyed are not relayed.
    for (int i = own->methodOffset(); i < own->methodCount(); ++i) {
        const QMetaMethod relay = own->method(i);
        if (relay.methodType() != QMetaMethod::Signal)
            continue;
        const int index = theirs->indexOfSignal(relay.methodSignature().constData());
        if (index < 0) {
            qCWarning(lcSkin) << "engine has no signal" << relay.methodSignature();
            continue;
        }
        if (connect(engine, theirs->method(index), this, relay, Qt::QueuedConnection))
            ++made;
    }
    return made;
}

} // namespace dj::view
