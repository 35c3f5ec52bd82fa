/*
 * Stands in for the real client in two roles: the test writes replies and media into it, and the
 * manager calls it through the Client interface. Calls are noted in lists and answered from the
 * script as it stands at that moment, so the script has to be written before the manager asks.
 * Answers go through deliver(), which picks the thread; refusals skip it and call back directly. A
 * held download waits in m_held until finish() or cancelDownload() takes it out and answers it.
 * Shared containers are guarded by one lock, while the state and the counters are atomics outside
 * it.
 */
#pragma once

// A Beatport client whose answers the test writes: query replies (a status, or JSON read as
// our network client reads it) by request path, media by track id (held until the test lets
// them go, cut short, or completed twice at once), and partner events on demand. Callbacks
// run at once on the calling thread (synchronous mode, so the manager's locks are taken
// again inside its own client calls) or on a thread of the client's own, as the network
// client's do. It refuses at once, on the calling thread, what the network client refuses.
#include "services/beatport/kit/BeatportClient.h"
#include "services/beatport/kit/BeatportNetworkClient.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <atomic>
#include <barrier>
#include <thread>
#include <tuple>
#include <vector>

namespace quvara::test {

// Callbacks may call straight back into this client, and m_lock is not recursive. Methods
// therefore copy what they need under the lock and release it before calling out; a callback made
// under it would deadlock in the synchronous mode.
class ScriptedBeatportClient : public dj::beatport::kit::Client
{
public:
    enum class Mode { Synchronous, Threaded };

    // With 600 bytes and 1000 announced, progress reports 500 and then 1000 of 1000, but only 600
    // bytes are handed over. That is how a download cut short is scripted.
    struct Media
    {
        int status = dj::beatport::kit::kLoadOk;
        QByteArray bytes;
        qint64 announced = -1; // the size progress reports; -1: the bytes' size
        bool hold = false; // waits for finish()
        int completions = 1; // more than one: delivered at the same moment from as many threads
    };

    explicit ScriptedBeatportClient(Mode mode)
        : m_mode(mode)
    {
        if (m_mode == Mode::Threaded) {
            m_thread.setObjectName(QStringLiteral("ScriptedKit"));
            // Work queued to m_context runs on the thread the object belongs to. In the
            // synchronous mode the thread is not started and the object stays unused.
            m_context.moveToThread(&m_thread);
            m_thread.start();
        }
    }
    ~ScriptedBeatportClient() override
    {
        // The thread must have ended before the fields go, since queued work such as that of
        // login() uses this object. Waiting for a thread that was not started returns at once.
        m_thread.quit();
        m_thread.wait();
    }

    // ---- the script

    std::atomic<int> state {dj::beatport::kit::kSignedOut};
    // The state login() reaches: signed in gives event 0, signed out event 1.
    std::atomic<int> loginState {dj::beatport::kit::kSignedIn};

    void setAccount(const dj::beatport::kit::AccountSummary& summary)
    {
        QMutexLocker lock(&m_lock);
        m_account = summary;
    }
    // A reply to a query on path ("search:" + text for the search service).
    void answer(const QString& path, const QByteArray& json)
    {
        bool parsed = false;
        dj::beatport::kit::QueryReply reply = dj::beatport::kit::readQueryReply(json, &parsed);
        // Unreadable JSON becomes a reply with status 10, so a test can feed the manager a broken
        // answer.
        if (!parsed)
            reply.status = 10;
        answer(path, reply);
    }
    void answer(const QString& path, const dj::beatport::kit::QueryReply& reply)
    {
        QMutexLocker lock(&m_lock);
        // A second answer for the same path replaces the first.
        m_replies.insert(path, reply);
    }
    void fail(const QString& path, int status)
    {
        dj::beatport::kit::QueryReply reply;
        reply.status = status;
        answer(path, reply);
    }
    void media(qint64 trackId, const Media& script)
    {
        QMutexLocker lock(&m_lock);
        m_media.insert(trackId, script);
    }
    // Delivers the held downloads of the track; false when none was held.
    bool finish(qint64 trackId)
    {
        // The downloads leave m_held under the lock and are completed after it is released,
        // because a completion may lead the manager to start the next download, which takes the
        // lock again.
        QList<Held> due;
        {
            QMutexLocker lock(&m_lock);
            for (auto it = m_held.begin(); it != m_held.end();) {
                if (it->trackId == trackId) {
                    due << *it;
                    // erase() gives the following element, so the loop steps forward itself only
                    // when nothing was removed.
                    it = m_held.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (const Held& held : due)
            deliver([held] { complete(held); });
        // In the threaded mode true means the completions are posted, not that they have run.
        return !due.isEmpty();
    }
    // A session change, reported as the client reports them.
    void partner(int event, const QString& text = {})
    {
        dj::beatport::kit::PartnerCallback callback;
        {
            QMutexLocker lock(&m_lock);
            callback = m_partner;
        }
        if (callback)
            deliver([callback, event, text] { callback(event, text); });
    }

    // Returns once every callback posted so far has run.
    void flush()
    {
        // Work for m_context runs in the order it was posted, so this empty call returns after the
        // earlier ones. It must not come from the client's own thread, which would wait for
        // itself. Synchronous callbacks have already run, so there is nothing to wait for.
        if (m_mode == Mode::Threaded)
            QMetaObject::invokeMethod(
                &m_context, [] {}, Qt::BlockingQueuedConnection);
    }

    // ---- what the manager asked

    QStringList queries() const
    {
        QMutexLocker lock(&m_lock);
        return m_queries;
    }
    // Downloads in the order they were started, held ones included; refused ones are not listed.
    QList<qint64> downloads() const
    {
        QMutexLocker lock(&m_lock);
        return m_downloads;
    }
    QList<qint64> heldTracks() const
    {
        QMutexLocker lock(&m_lock);
        QList<qint64> ids;
        for (const Held& held : m_held)
            ids << held.trackId;
        return ids;
    }
    int cancels() const { return m_cancels; }
    int removals() const { return m_removals; }
    int logouts() const { return m_logouts; }
    QList<std::tuple<int, qint64, int>> positions() const
    {
        QMutexLocker lock(&m_lock);
        return m_positions;
    }

    // ---- the client

    void setPartnerCallback(dj::beatport::kit::PartnerCallback callback) override
    {
        QMutexLocker lock(&m_lock);
        m_partner = std::move(callback);
    }
    void login() override
    {
        // Until the delivered work runs, the client counts as signing in, so in the threaded mode
        // a query made meanwhile is refused with kQuerySigningIn.
        state = dj::beatport::kit::kSigningIn;
        const int reached = loginState;
        deliver([this, reached] {
            // The state changes before the event goes out, so requests made from within the
            // callback are already accepted. Offline is reported with the signed-in event too.
            state = reached;
            partnerNow(reached == dj::beatport::kit::kSignedIn || reached == dj::beatport::kit::kOffline
                    ? dj::beatport::kit::kEventSignedIn
                    : dj::beatport::kit::kEventSignInNeeded);
        });
    }
    void login(const QString&, const QString&, const QString&) override { login(); }
    // Changes the state without sending a partner event; a test that needs one calls partner().
    void logout() override
    {
        ++m_logouts;
        state = dj::beatport::kit::kSignedOut;
    }
    int getState() const override { return state; }
    dj::beatport::kit::AccountSummary account() const override
    {
        QMutexLocker lock(&m_lock);
        return m_account;
    }
    bool removeCachedLoginFiles(QString& message) override
    {
        ++m_removals;
        message = QStringLiteral("removed");
        return true;
    }
    void query(const dj::beatport::kit::Request& request, dj::beatport::kit::QueryCallback callback) override
    {
        reply(request.path, std::move(callback));
    }
    void search(
        const QString& text, int, const QMap<QString, QString>&, dj::beatport::kit::QueryCallback callback) override
    {
        reply(QStringLiteral("search:") + text, std::move(callback));
    }
    dj::beatport::kit::DownloadId downloadTrack(
        qint64 trackId, dj::beatport::kit::MediaProgress progress, dj::beatport::kit::MediaDone done) override
    {
        using namespace dj::beatport::kit;
        if (state != kSignedIn) {
            // done runs before this method returns, and the id 0 means no download was started.
            // Real ids begin at 1.
            done(state == kSigningIn ? kLoadSigningIn : state == kOffline ? kLoadNoConnection : kLoadNoSession, {});
            return 0;
        }
        Held held;
        {
            QMutexLocker lock(&m_lock);
            // The script is copied into the download, so a later media() does not change one
            // already started. A track without a script gets the defaults: success with no bytes.
            held = Held {++m_lastDownload, trackId, m_media.value(trackId), std::move(progress), std::move(done)};
            m_downloads << trackId;
            if (held.script.hold) {
                m_held << held;
                return held.id;
            }
        }
        // In the synchronous mode the download completes before the caller has received its id.
        deliver([held] { complete(held); });
        return held.id;
    }
    void cancelDownload(dj::beatport::kit::DownloadId download) override
    {
        // Counts the call even if the id matches nothing held. A download already posted for
        // completion is not stopped and ends as scripted.
        ++m_cancels;
        Held cancelled;
        {
            QMutexLocker lock(&m_lock);
            for (qsizetype i = 0; i < m_held.size(); ++i) {
                if (m_held[i].id == download) {
                    cancelled = m_held.takeAt(i);
                    break;
                }
            }
        }
        // The cancelled download gets its one final answer here, as it is no longer in m_held for
        // finish() to find. done is empty when no match was found.
        if (cancelled.done)
            deliver([cancelled] { cancelled.done(dj::beatport::kit::kLoadCancelled, {}); });
    }
    void retryService() override { }
    void reportPosition(int deck, qint64 trackId, int milliseconds) override
    {
        if (state != dj::beatport::kit::kSignedIn)
            return;
        QMutexLocker lock(&m_lock);
        m_positions << std::tuple(deck, trackId, milliseconds);
    }

private:
    struct Held
    {
        dj::beatport::kit::DownloadId id = 0;
        qint64 trackId = 0;
        Media script;
        dj::beatport::kit::MediaProgress progress;
        dj::beatport::kit::MediaDone done;
    };

    // Static, so the queued work needs nothing but its own copy of the download.
    static void complete(const Held& held)
    {
        const qint64 total = held.script.announced >= 0 ? held.script.announced : held.script.bytes.size();
        // A total of 0 gives no progress call, so an empty download consists of done alone.
        if (held.progress && total > 0) {
            held.progress(total / 2, total);
            held.progress(total, total);
        }
        const QByteArray bytes = held.script.status == dj::beatport::kit::kLoadOk ? held.script.bytes : QByteArray();
        if (held.script.completions <= 1) {
            held.done(held.script.status, bytes);
            return;
        }
        // The barrier holds the threads until the last has arrived, so that the done calls truly
        // overlap. In either mode they run on these threads and not on the client's own.
        std::barrier start(held.script.completions);
        std::vector<std::thread> threads;
        for (int i = 0; i < held.script.completions; ++i) {
            threads.emplace_back([&] {
                start.arrive_and_wait();
                held.done(held.script.status, bytes);
            });
        }
        // The threads use local variables by reference, so they must be joined before the function
        // returns.
        for (std::thread& thread : threads)
            thread.join();
    }

    void reply(const QString& path, dj::beatport::kit::QueryCallback callback)
    {
        using namespace dj::beatport::kit;
        {
            QMutexLocker lock(&m_lock);
            // Noted before the refusal check, so queries() also lists what was refused.
            m_queries << path;
        }
        if (const int status = refusal()) {
            QueryReply refused;
            refused.status = status;
            callback(refused);
            return;
        }
        QueryReply answer;
        {
            QMutexLocker lock(&m_lock);
            answer = m_replies.value(path);
            // value() gives a default reply for an unknown path, which could not be told from a
            // scripted one; contains() turns it into kQueryNotFound.
            if (!m_replies.contains(path))
                answer.status = kQueryNotFound;
        }
        deliver([callback = std::move(callback), answer] { callback(answer); });
    }
    int refusal() const
    {
        using namespace dj::beatport::kit;
        switch (state.load()) {
        case kSignedIn:
            return kQueryOk;
        case kSigningIn:
            return kQuerySigningIn;
        case kOffline:
            return kQueryOffline;
        default:
            return kQueryNoSession;
        }
    }
    // For work already being delivered: it calls back directly, where partner() would queue the
    // event again in the threaded mode and part it from the state change.
    void partnerNow(int event)
    {
        dj::beatport::kit::PartnerCallback callback;
        {
            QMutexLocker lock(&m_lock);
            callback = m_partner;
        }
        if (callback)
            callback(event, QString());
    }
    // Call it without holding m_lock, since in the synchronous mode the work runs right here. In
    // the threaded mode it is queued even when called from the client's own thread, which keeps
    // the answers in order.
    void deliver(std::function<void()> work)
    {
        if (m_mode == Mode::Synchronous)
            work();
        else
            QMetaObject::invokeMethod(&m_context, std::move(work), Qt::QueuedConnection);
    }

    const Mode m_mode;
    QThread m_thread;
    QObject m_context;
    // Mutable so that the const getters can lock it; they return copies, which stay valid while
    // the client's thread goes on writing.
    mutable QMutex m_lock;
    dj::beatport::kit::PartnerCallback m_partner;
    dj::beatport::kit::AccountSummary m_account;
    QHash<QString, dj::beatport::kit::QueryReply> m_replies;
    QHash<qint64, Media> m_media;
    QList<Held> m_held;
    QStringList m_queries;
    QList<qint64> m_downloads;
    QList<std::tuple<int, qint64, int>> m_positions;
    dj::beatport::kit::DownloadId m_lastDownload = 0;
    std::atomic<int> m_cancels {0};
    std::atomic<int> m_removals {0};
    std::atomic<int> m_logouts {0};
};

} // namespace quvara::test
