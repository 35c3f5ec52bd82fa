#pragma once

#include "core/SingleInstance.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

// The application object with a single-instance guard: a second start of the program
// finds the first through isRunning and hands its command line over with sendMessage.
class QtSingleApplication : public QApplication
{
    Q_OBJECT

public:
    // The instance id defaults to "quvara"; QUVARA_INSTANCE_ID replaces it (tests,
    // side-by-side profiles).
    QtSingleApplication(int& argc, char** argv, bool gui = true);
    ~QtSingleApplication() override;

    bool isRunning() const;
    bool sendMessage(const QString& message, int timeoutMs = 5000);

    // The window raised and activated when a message arrives (when activateOnMessage).
    void setActivationWindow(QWidget* window, bool activateOnMessage = true);
    QWidget* activationWindow() const { return m_window; }

public slots:
    void activateWindow();

signals:
    void messageReceived(const QString& message);

private:
    dj::SingleInstance* m_instance = nullptr;
    QPointer<QWidget> m_window;
    bool m_activateOnMessage = false;
};
