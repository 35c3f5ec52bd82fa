#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

namespace dj {

// The single-instance guard and message channel under QtSingleApplication. The first
// process of a user takes a lock file and listens on a local socket, both in the user's
// runtime folder ($XDG_RUNTIME_DIR, owner-only); later processes find the lock held and
// send their message there. The listening side only accepts peers of its own user and
// messages up to kMaxMessageBytes.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxMessageBytes = 64 * 1024;

    explicit SingleInstance(const QString& id, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when another process holds the instance; this one should hand over and leave.
    bool isRunning() const { return !m_primary; }
    // Sends one message to the running instance; true when it confirmed receipt within
    // the time-out. False from the first instance itself.
    bool sendMessage(const QString& message, int timeoutMs);

    QString socketPath() const { return m_socketPath; }
    // The owner-only folder that holds the lock and the socket; empty when none is safe.
    static QString runtimeFolder();

signals:
    void messageReceived(const QString& message);

private:
    void acceptConnection();

    QString m_socketPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
    bool m_primary = false;
};

} // namespace dj
