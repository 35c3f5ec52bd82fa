#pragma once

#include "core/QtSingleApplication.h"

#include <QTimer>

// The program's application object. It styles menu items for the whole program, ticks
// every 2000 ms so device monitors can look for added or removed devices, and turns
// requests of the platform to open a file or URL into the same message a second
// instance would send ("QEventFileOpen|" + path or URL).
class QtGenericApplication : public QtSingleApplication
{
    Q_OBJECT

public:
    static constexpr int kDeviceCheckIntervalMs = 2000;

    QtGenericApplication(int& argc, char** argv, bool gui = true);
    ~QtGenericApplication() override;

    // The latest file-open message, read by main after start-up.
    QString lastFileOpenMessage() const { return m_lastFileOpenMessage; }

    static QString menuStyleSheet();

signals:
    void deviceCheckDue();

protected:
    bool event(QEvent* event) override;

private:
    QTimer m_deviceTimer;
    QString m_lastFileOpenMessage;
};
