#include "core/QtGenericApplication.h"

#include "core/RepaintHints.h"

#include <QFileOpenEvent>

QtGenericApplication::QtGenericApplication(int& argc, char** argv, bool gui)
    : QtSingleApplication(argc, argv, gui)
{
    setStyleSheet(menuStyleSheet());
    m_deviceTimer.setInterval(kDeviceCheckIntervalMs);
    // The check changes nothing on screen unless a device came or went.
    m_deviceTimer.setProperty(dj::kQuietReceiverProperty, true);
    connect(&m_deviceTimer, &QTimer::timeout, this, &QtGenericApplication::deviceCheckDue);
    m_deviceTimer.start();
}

QtGenericApplication::~QtGenericApplication()
{
    m_deviceTimer.stop();
}

QString QtGenericApplication::menuStyleSheet()
{
    return QStringLiteral("QMenu { background-color: #191919; color: #ffffff; border: 1px solid #333333; }"
                          "QMenu::item { padding: 4px 20px 4px 20px; }"
                          "QMenu::item:selected { background-color: #60b1d6; color: #000000; }"
                          "QMenu::item:disabled { color: #666666; }"
                          "QMenu::separator { height: 1px; background: #333333; }");
}

bool QtGenericApplication::event(QEvent* event)
{
    if (event->type() == QEvent::FileOpen) {
        const auto* open = static_cast<QFileOpenEvent*>(event);
        const QString target = open->file().isEmpty() ? open->url().toString() : open->file();
        m_lastFileOpenMessage = QStringLiteral("QEventFileOpen|") + target;
        emit messageReceived(m_lastFileOpenMessage);
        return true;
    }
    return QtSingleApplication::event(event);
}
