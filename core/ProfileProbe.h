#pragma once

// Timing probes for the audio callbacks. A probe costs two clock reads and a few atomic
// operations: no allocation and no lock, so it may sit in any real-time callback.
#include <QString>
#include <cstdint>

// Fixed probe ids; getProfilerIDFromString hands out further ids from kFirstDynamicProbeId.
enum profileIds_enum : int {
    TrackFileStreamProc = 0,
    RecordingFileStreamProc = 1,
    BufferStreamProc = 2,
    EffectDSPProc = 3,
    EffectBankDryCopy = 6,
    EffectBankWetMix = 7,
    RecorderCaptureProc = 8,
    SamplerTempoClockDSP = 10,
    TimeShiftRecordingDSP = 11,
    HeadphoneStreamProc = 12,
    FilterProbeBase = 14, // 14 + filter type, up to 32
};

inline constexpr int kFirstDynamicProbeId = 64;
inline constexpr int kProbeCount = 256;

// Scoped probe: adds its lifetime to the id's running total. Ids outside 0-255 are ignored.
class ProfileProbe
{
public:
    explicit ProfileProbe(int id);
    ~ProfileProbe();
    ProfileProbe(const ProfileProbe&) = delete;
    ProfileProbe& operator=(const ProfileProbe&) = delete;

    // Seconds accumulated by an id since the last summary, and the largest such total.
    static double total(int id);
    static double peak(int id);
    static bool isActive(int id);
    static void resetAll();

private:
    int m_id;
    int64_t m_start;
};

// The id of a named probe: stable per name, new names get the next free id from 64.
// Allocates: call it once outside the callback and keep the id.
int getProfilerIDFromString(const QString& name);

// The process-wide audio probe: the output callback tells how much audio time it had,
// then generateSummary turns the probes' totals into a load figure (1 = the whole time
// spent in probed code) and starts the next period.
class SummaryProfileProbe
{
public:
    static SummaryProfileProbe& instance();

    void setAvailableTime(double seconds);
    void generateSummary();
    float load() const;

private:
    std::atomic<double> m_available {0.0};
    std::atomic<float> m_load {0.0f};
};
