#include "core/sched.h"

#include "core/GetSeconds.h"
#include "core/ProfileProbe.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <string>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int niceOfThisThread()
{
    errno = 0;
    return ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)));
}

} // namespace

// A role's nice value counts from the program's own, so a program started with nice keeps its
// workers below its main thread. QUVARA_BACKGROUND_NICE replaces the background offsets.
TEST(Sched, RolesSetTheThreadsNiceValue)
{
    const QByteArray runnerValue = qgetenv("QUVARA_BACKGROUND_NICE");
    const int base = niceOfThisThread();
    struct Case
    {
        const char* setting; // nullptr: unset
        int role;
        int nice;
    } cases[] = {
        {nullptr, 4, 10}, {nullptr, 3, 5}, {"3", 4, 3}, {"0", 3, 0}, {"25", 4, 10}, {"low", 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting ? c.setting : "unset") + ", role " + std::to_string(c.role));
        if (c.setting)
            qputenv("QUVARA_BACKGROUND_NICE", c.setting);
        else
            qunsetenv("QUVARA_BACKGROUND_NICE");
        int seen = -100;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            quvara::sched::setThreadRole(c.role);
            seen = niceOfThisThread();
        }));
        thread->start();
        ASSERT_TRUE(thread->wait(5000));
        EXPECT_EQ(seen, std::min(base + c.nice, 19)) << "program's nice " << base;
    }
    qputenv("QUVARA_BACKGROUND_NICE", runnerValue);
    // The calling thread is untouched by another thread's role.
    EXPECT_EQ(niceOfThisThread(), base);
}

TEST(Sched, RealtimeRoleReturnsWhetherOrNotItIsAllowed)
{
    bool returned = false;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        quvara::sched::setThreadRole(1);
        quvara::sched::setThreadRole(99); // unknown role: default class
        returned = true;
    }));
    thread->start();
    ASSERT_TRUE(thread->wait(5000));
    EXPECT_TRUE(returned);
}

TEST(Sched, StartThreadIgnoresNullAndRunningThreads)
{
    quvara::sched::startThread(nullptr, QThread::HighPriority);
    std::atomic<int> runs {0};
    std::atomic<bool> release {false};
    std::unique_ptr<QThread> thread(QThread::create([&] {
        ++runs;
        while (!release)
            QThread::msleep(1);
    }));
    quvara::sched::startThread(thread.get(), QThread::TimeCriticalPriority);
    quvara::sched::startThread(thread.get(), QThread::TimeCriticalPriority);
    EXPECT_TRUE(thread->isRunning());
    release = true;
    ASSERT_TRUE(thread->wait(5000));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(quvara::sched::findCoreAudioDeviceByName(""), 0u);
    EXPECT_EQ(quvara::sched::findCoreAudioDeviceByName("Speakers"), 0u); // no backend registered
}

TEST(Timing, GetSecondsFollowsTheSteadyClock)
{
    const double start = dj::GetSeconds();
    QElapsedTimer timer;
    timer.start();
    double last = start;
    while (timer.elapsed() < 100) {
        const double now = dj::GetSeconds();
        ASSERT_GE(now, last);
        last = now;
    }
    EXPECT_NEAR(dj::GetSeconds() - start, timer.nsecsElapsed() / 1e9, 0.05);
}

TEST(Timing, ProbesAddUpAndFeedTheSummary)
{
    ProfileProbe::resetAll();
    SummaryProfileProbe::instance().generateSummary();
    for (int i = 0; i < 2; ++i) {
        ProfileProbe probe(EffectDSPProc);
        EXPECT_TRUE(ProfileProbe::isActive(EffectDSPProc));
        QThread::msleep(20);
    }
    EXPECT_FALSE(ProfileProbe::isActive(EffectDSPProc));
    EXPECT_GE(ProfileProbe::total(EffectDSPProc), 0.040);
    EXPECT_LT(ProfileProbe::total(EffectDSPProc), 0.5);
    EXPECT_GE(ProfileProbe::peak(EffectDSPProc), ProfileProbe::total(EffectDSPProc));
    {
        ProfileProbe ignored(-1);
    }
    {
        ProfileProbe ignored(kProbeCount);
    }

    SummaryProfileProbe& summary = SummaryProfileProbe::instance();
    summary.setAvailableTime(0.080);
    summary.generateSummary();
    EXPECT_GT(summary.load(), 0.4f);
    EXPECT_EQ(ProfileProbe::total(EffectDSPProc), 0.0); // the next period starts empty
    EXPECT_GE(ProfileProbe::peak(EffectDSPProc), 0.040);
}

TEST(Timing, NamedProbesGetStableIdsAboveTheFixedOnes)
{
    const int a = getProfilerIDFromString("named probe a");
    const int b = getProfilerIDFromString("named probe b");
    EXPECT_GE(a, kFirstDynamicProbeId);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(getProfilerIDFromString("named probe a"), a);
}
