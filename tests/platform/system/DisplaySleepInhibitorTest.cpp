#include "platform/system/DisplaySleepInhibitor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using quvara::platform::DisplaySleepInhibitor;

namespace {

// A screen saver that grants cookies and records what it was asked.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    std::mutex mutex;
    QString application, reason;
    QList<uint> released;
    uint granted = 0;

public slots:
    uint Inhibit(const QString& app, const QString& why)
    {
        std::lock_guard lock(mutex);
        application = app;
        reason = why;
        return granted = 4711;
    }
    void UnInhibit(uint cookie)
    {
        std::lock_guard lock(mutex);
        released.append(cookie);
    }
};

// A private session bus for the test; the inhibitor is pointed at it.
class PrivateBus
{
public:
    PrivateBus()
    {
        m_daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!m_daemon.waitForStarted(5000))
            return;
        QElapsedTimer timer;
        timer.start();
        while (!m_daemon.canReadLine() && timer.elapsed() < 5000)
            m_daemon.waitForReadyRead(100);
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(2000);
    }
    QString address;

private:
    QProcess m_daemon;
};

// Serves the fake on its own connection and thread, so the program's blocking calls from
// the test thread are answered.
class ServedFake
{
public:
    explicit ServedFake(const QString& address)
        : m_bus(QDBusConnection::connectToBus(address, "fake-screensaver"))
    {
        m_thread.start();
        fake.moveToThread(&m_thread);
        registered = m_bus.registerService("org.freedesktop.ScreenSaver")
            && m_bus.registerObject("/org/freedesktop/ScreenSaver", &fake, QDBusConnection::ExportAllSlots);
    }
    ~ServedFake()
    {
        m_bus.unregisterObject("/org/freedesktop/ScreenSaver");
        m_thread.quit();
        m_thread.wait();
        QDBusConnection::disconnectFromBus("fake-screensaver");
    }
    FakeScreenSaver fake;
    bool registered = false;

private:
    QDBusConnection m_bus;
    QThread m_thread;
};

} // namespace

TEST(DisplaySleepInhibitorTest, WithoutSessionBusNothingIsHeld)
{
    QElapsedTimer timer;
    timer.start();
    DisplaySleepInhibitor inhibitor(QStringLiteral("unix:path=/nonexistent/quvara-test-bus"));
    EXPECT_FALSE(inhibitor.inhibit("Quvara", "Playing"));
    EXPECT_FALSE(inhibitor.isActive());
    inhibitor.release();
    EXPECT_LT(timer.elapsed(), 1000);
}

TEST(DisplaySleepInhibitorTest, WithoutScreenSaverOnTheBusNothingIsHeld)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    DisplaySleepInhibitor inhibitor(bus.address);
    EXPECT_FALSE(inhibitor.inhibit("Quvara", "Playing"));
    EXPECT_FALSE(inhibitor.isActive());
}

TEST(DisplaySleepInhibitorTest, HoldsAndReleasesItsCookie)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    ASSERT_TRUE(DisplaySleepInhibitor::supported());
    ServedFake served(bus.address);
    ASSERT_TRUE(served.registered);
    {
        DisplaySleepInhibitor inhibitor(bus.address);
        ASSERT_TRUE(inhibitor.inhibit("Quvara", "Keeps the display awake"));
        EXPECT_TRUE(inhibitor.isActive());
        EXPECT_TRUE(inhibitor.inhibit("Quvara", "again")); // the first grant stays
        {
            std::lock_guard lock(served.fake.mutex);
            EXPECT_EQ(served.fake.application, "Quvara");
            EXPECT_EQ(served.fake.reason, "Keeps the display awake");
        }
        inhibitor.release();
        EXPECT_FALSE(inhibitor.isActive());
        inhibitor.release(); // nothing more is sent
        ASSERT_TRUE(inhibitor.inhibit("Quvara", "Keeps the display awake"));
        // Destroyed while held: released.
    }
    std::lock_guard lock(served.fake.mutex);
    EXPECT_EQ(served.fake.released, (QList<uint> {4711, 4711}));
}

#include "DisplaySleepInhibitorTest.moc"
