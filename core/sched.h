#pragma once

// Thread roles and thread start. Every worker declares its role once, at its start; the
// role maps to Linux scheduling:
//   0, 1 user-interactive  real-time (SCHED_FIFO, directly or through rtkit) where allowed, else nice 0
//   2    user-initiated    nice 0
//   3    default           nice 5
//   4    utility           nice 10 (SCHED_BATCH)
// An unprivileged thread can't raise its priority again, so a thread keeps one role for life.
#include <QThread>

namespace quvara::sched {

enum ThreadRole : int {
    ROLE_USER_INTERACTIVE = 0,
    ROLE_USER_INTERACTIVE_AUDIO = 1,
    ROLE_USER_INITIATED = 2,
    ROLE_DEFAULT = 3,
    ROLE_UTILITY = 4,
};

// Sets the calling thread's scheduling for the role. Never fails: a refused request
// leaves the thread as it was. Out-of-range roles count as the default role.
void setThreadRole(int role);

// The nice value a role asks for.
int niceValueForRole(int role);

// Starts the thread. The priority is not applied: the thread inherits its starter's
// scheduling and sets its own role. A null or running thread is left alone.
void startThread(QThread* thread, QThread::Priority priority = QThread::InheritPriority);

// Kept for callers; thread priorities come from roles on this platform.
void setThreadPriority(QThread* thread, QThread::Priority priority);

// Audio devices by name or id of the audio backend; 0 when there is none. The device
// list belongs to the audio platform layer, which registers the look-up at start-up.
using DeviceLookup = unsigned int (*)(const char* utf8);
void setAudioDeviceLookups(DeviceLookup byName, DeviceLookup byUid);
unsigned int findCoreAudioDeviceByName(const char* utf8Name);
unsigned int findCoreAudioDeviceByUid(const char* utf8Uid);

} // namespace quvara::sched
