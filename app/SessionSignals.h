#pragma once

// Turns SIGTERM, SIGINT and SIGHUP (logout, Ctrl+C, kill) into one call on the GUI
// thread, through a self-pipe, so the program shuts down as if closed and loses nothing.
// Later signals are ignored: the shutdown is already under way.
#include <QObject>
#include <functional>

class QSocketNotifier;

class SessionSignals : public QObject
{
    Q_OBJECT

public:
    explicit SessionSignals(std::function<void()> onClose, QObject* parent = nullptr);
    ~SessionSignals() override;

    bool isInstalled() const { return m_notifier != nullptr; }

private:
    void readSignal();

    std::function<void()> m_onClose;
    QSocketNotifier* m_notifier = nullptr;
    bool m_fired = false;
};
