#pragma once

// The queue of in-window popups: one popup at a time, embedded in the host window over a
// dimming layer (ModalScrim), the next one shown when the current one is destroyed.
// Popups close themselves when done; the queue sets delete-on-close on them, so closing
// destroys the popup and frees the queue.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <mutex>

class ModalDialogManager : public QObject
{
    Q_OBJECT

public:
    // The process-wide queue, created on the first call. Hold the copy only for the call.
    static std::shared_ptr<ModalDialogManager> instance();
    // Drops the process-wide queue; popups still waiting are not deleted.
    static void release();

    ~ModalDialogManager() override;

    // The window popups are shown over; shows a popup queued before there was one.
    void setHostWindow(QWidget* host);
    // Queues a popup (made parentless and hidden); a null popup is ignored.
    void addDialog(QWidget* popup);
    // The host while it lives, otherwise the application's active window (may be null).
    QWidget* resolveHost() const;

    bool isShowing() const;
    int queuedCount() const;

public slots:
    void showDialog();
    void closedDialog();

private:
    ModalDialogManager() = default;
    QWidget* resolveHostLocked() const;

    mutable std::mutex m_lock;
    QList<QPointer<QWidget>> m_queue;
    bool m_showing = false;
    QPointer<QWidget> m_host;
};
