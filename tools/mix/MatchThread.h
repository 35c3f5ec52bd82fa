#pragma once

// The suggestion panel's worker: it scores the library against a reference track away from
// the interface thread. Requests are not queued; the newest one wins.
#include <QMultiMap>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <functional>

namespace dj {

class MatchThread : public QThread
{
    Q_OBJECT

public:
    struct Request
    {
        QString referencePath;
        int targetEnergy = -1;
        int count = 0;
        int location = 0;
        bool useEnergy = true;
        bool showPlayed = false;
    };
    // What computes a request; the library's computeMatchList unless a test replaces it.
    using Compute = std::function<QMultiMap<int, QString>(const Request&)>;

    explicit MatchThread(QObject* parent = nullptr);
    ~MatchThread() override;

    void init(QString referencePath, int targetEnergy, int count, int location, bool useEnergy, bool showPlayed);
    void stop();
    // The request waiting to be taken; for tests.
    bool pendingRequest(Request& out) const;
    void setCompute(Compute compute);

signals:
    void resultsReady(QMultiMap<int, QString> matches);

protected:
    void run() override;

private:
    Request m_request;
    bool m_stop = false;
    bool m_pending = false;
    mutable QMutex m_mutex;
    QWaitCondition m_wake;
    Compute m_compute;
};

} // namespace dj
