#include "core/QtSingleApplication.h"

QtSingleApplication::QtSingleApplication(int& argc, char** argv, bool gui)
    : QApplication(argc, argv)
{
    Q_UNUSED(gui); // a widget application either way: the video child shows windows too
    QString id = qEnvironmentVariable("QUVARA_INSTANCE_ID");
    if (id.isEmpty())
        id = QStringLiteral("quvara");
    m_instance = new dj::SingleInstance(id, this);
    connect(m_instance, &dj::SingleInstance::messageReceived, this, &QtSingleApplication::messageReceived);
}

QtSingleApplication::~QtSingleApplication() = default;

bool QtSingleApplication::isRunning() const
{
    return m_instance->isRunning();
}

bool QtSingleApplication::sendMessage(const QString& message, int timeoutMs)
{
    return m_instance->sendMessage(message, timeoutMs);
}

void QtSingleApplication::setActivationWindow(QWidget* window, bool activateOnMessage)
{
    m_window = window;
    if (m_activateOnMessage)
        disconnect(m_instance, &dj::SingleInstance::messageReceived, this, &QtSingleApplication::activateWindow);
    m_activateOnMessage = activateOnMessage;
    if (m_activateOnMessage)
        connect(m_instance, &dj::SingleInstance::messageReceived, this, &QtSingleApplication::activateWindow);
}

void QtSingleApplication::activateWindow()
{
    if (!m_window)
        return;
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->raise();
    m_window->activateWindow();
}
