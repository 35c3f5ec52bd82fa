#pragma once

// Usage tracking hook: the application installs one receiver (the usage tracker); the
// subsystems report their events through it. Nothing is sent while no receiver is
// installed. Any thread may report, except the audio thread (the receiver is called on the
// reporting thread).
#include <QString>
#include <functional>

namespace dj {

// Event code, deck, a number (a position, a count), a label and a second text.
using UsageEventSink = std::function<void(unsigned int, unsigned char, unsigned int, const QString&, const QString&)>;

void setUsageEventSink(UsageEventSink sink);
void trackUsageEvent(unsigned int code, unsigned char deck, unsigned int value, const QString& label,
    const QString& text);

// The short form: an event number and a label (such as 86 "demo_download"), no deck.
using UsageRecorder = std::function<void(int event, const QString& label)>;
// Installs a receiver of the short form (an empty function removes the receiver).
void setUsageRecorder(UsageRecorder recorder);
void reportUsageEvent(int event, const QString& label);

// Event codes reported here.
inline constexpr unsigned int kUsageEventLayout = 1; // label: the layout's name
inline constexpr unsigned int kUsageEventDeckCount = 2; // label: "2", "2+2" or "4"
inline constexpr unsigned int kUsageEventCueStored = 60;

} // namespace dj
