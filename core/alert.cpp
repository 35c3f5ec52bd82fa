#include "core/alert.h"

#include <QMutex>

namespace dj {
namespace {

QMutex g_alertLock;
UIDJError g_alert;

} // namespace

std::atomic<double> g_test_control_latency {0.0};

UIDJError getAlert()
{
    QMutexLocker lock(&g_alertLock);
    return g_alert;
}

void setAlert(const UIDJError& alert)
{
    QMutexLocker lock(&g_alertLock);
    g_alert = alert;
}

void clearAlert()
{
    setAlert(UIDJError {});
}

} // namespace dj
