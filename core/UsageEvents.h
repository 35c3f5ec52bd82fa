#pragma once

// Usage events (an event number and a label, such as 86 "demo_download"). Nothing is sent
// until a tracker registers; tests install a recorder.
#include <QString>
#include <functional>

namespace dj {

using UsageRecorder = std::function<void(int event, const QString& label)>;

// Replaces the recorder (an empty function removes it). Any thread.
void setUsageRecorder(UsageRecorder recorder);
void reportUsageEvent(int event, const QString& label);

} // namespace dj
