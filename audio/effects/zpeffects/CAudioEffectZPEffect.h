#pragma once

#include "audio/effects/zpeffects/IAudioEffect.h"

#include <QList>
#include <atomic>
#include <mutex>
#include <vector>

namespace dj::audio {

class ZPFilterBase;

// Which filter parameter's value text describes an effect knob; (-1, -1) for none.
struct EffectText
{
    int filter = -1;
    int param = -1;
    friend bool operator==(const EffectText&, const EffectText&) = default;
};

// An effect made of an ordered chain of filters, run as a DSP function on a deck channel,
// cross-faded with the dry signal when switched and with optional knob smoothing.
class CAudioEffectZPEffect : public IAudioEffect
{
    Q_OBJECT
public:
    static constexpr int kKnobs = 6;

    CAudioEffectZPEffect(int priorityLevel0, int priorityLevel1, QObject* parent = nullptr);
    // A copy follows every later edit of `source` through signals. It has no parent: the
    // caller owns it (it may live on another thread than the source).
    CAudioEffectZPEffect(CAudioEffectZPEffect& source, QObject* parent);
    ~CAudioEffectZPEffect() override;

    IAudioEffect* Copy() override;
    void SetChannel(unsigned int channel) override;
    bool ActivateEffect(bool on) override;
    int GetNumParams() override { return kKnobs; }
    QString GetParamName(int knob) override;
    float GetParamMin(int knob) override;
    float GetParamMax(int knob) override;
    float GetParamDefault(int knob) override;
    QString GetFriendlyParamValue(int knob) override;
    void ModifyParam(int knob, float value) override;
    void ModifyDataValue(int row, int knob, float value) override;
    void restoreDefaults() override;
    bool SetSampleRate(int rate) override;
    QDomElement SaveConfig(QDomElement& parent) override;
    void LoadConfig(const QDomElement& element, bool settingsPanes) override;
    void setBeatSource(IBeatProgressSource* source) override;

    float GetParamValue(int knob) const;
    // The knob value last handed to the filters (moves towards the target while smoothing).
    double getKnobValue(int knob) const { return knob >= 0 && knob < kKnobs ? m_values[knob] : 0.0; }
    QList<ZPFilterBase*> getFilterList() const { return m_filters; }
    bool getAllwayEnabled() const { return m_alwaysEnabled.load(); }
    bool getHidden() const { return m_hidden; }
    int getPriority() const { return m_priorities[m_currentLevel]; }
    int getOnTransitionTime() const { return m_onTime; }
    int getOffTransitionTime() const { return m_offTime; }
    bool getSmoothingEnabled() const { return m_smoothingEnabled.load(); }
    float getSmoothFactor() const { return float(m_smoothFactor); }
    EffectText getEffectText(int knob) const;
    bool isCopy() const { return m_isCopy; }
    unsigned int channel() const { return m_channel; }
    double mixLevel() const { return m_mixLevel; }
    // Whether the channel skips this effect's DSP: while it is off and its fade-out is over
    // it would only pass the audio through.
    bool isBypassed() const { return m_bypassed; }
    // Blocks the DSP has been called for since the effect was made (any thread).
    unsigned long long processedBlocks() const { return m_processedBlocks.load(std::memory_order_relaxed); }
    double onStep() const { return m_onStep.load(); }

    // audio thread: BASS DSP function; `user` is the effect.
    static void ZPDSPProc(unsigned int handle, unsigned int channel, void* buffer, unsigned int length, void* user);
    // audio thread: processes `bytes` of interleaved float samples in place.
    void processBlock(float* buffer, unsigned int bytes);

    static QString effectTextToString(const EffectText& text);
    static EffectText effectTextFromString(const QString& text);

public slots:
    bool addFilter(dj::audio::ZPFilterBase* filter);
    bool removeFilter(int index);
    bool swapFilters(int a, int b);
    void setAllwayEnabled(bool on);
    void setHidden(bool on);
    void setPriorityLevel(int level);
    void setOnTransitionTime(int ms);
    void setOffTransitionTime(int ms);
    void setSmoothingEnabled(bool on);
    void setSmoothFactor(float factor);
    void setCurrentEffectText(int knob, const dj::audio::EffectText& text);

signals:
    void notifyAddFilter(dj::audio::ZPFilterBase* filter);
    void notifyRemoveFilter(int index);
    void notifySwapFilters(int a, int b);
    void notifySetAllwayEnabled(bool on);
    void notifySetHidden(bool on);
    void notifySetPriority(int level);
    void notifySetOnTransitionTime(int ms);
    void notifySetOffTransitionTime(int ms);
    void notifySetSmoothingEnabled(bool on);
    void notifySetSmoothFactor(float factor);
    void notifyTextParamChanged(int knob, const dj::audio::EffectText& text);
    // Sent just before the channel starts running the effect again, and just after it stops.
    void bypassChanged(bool bypassed);

private:
    void relinkLocked();
    void allocateWorkBuffer();
    static double stepFor(double rate, int ms);
    void runChain(float* work, int frames, bool pending);
    void updateBypass();

    bool m_isCopy = false;
    std::atomic<bool> m_alwaysEnabled {true};
    bool m_hidden = false;
    double m_mixLevel = 0.0; // audio thread only
    std::atomic<bool> m_smoothingEnabled {true};
    std::atomic<double> m_smoothFactor {0.0};
    std::atomic<double> m_smoothStep {0.01};
    double m_sampleRate;
    std::atomic<double> m_onStep {1.0};
    std::atomic<double> m_offStep {1.0};
    int m_onTime = 1000;
    int m_offTime = 1000;
    unsigned int m_dsp = 0;
    unsigned int m_channel = 0;
    std::atomic<double> m_targets[kKnobs] = {};
    double m_values[kKnobs] = {}; // audio thread only once a DSP runs
    EffectKnobRanges m_ranges;
    QList<ZPFilterBase*> m_filters;
    ZPFilterBase* m_head = nullptr; // guarded by m_effectLock
    std::vector<float> m_work;
    int m_workLength;
    std::mutex m_effectLock;
    // Held while the list's effect changes its chain and announces it, and while a deck copies
    // the effect on its own thread and connects to the announcements: a change is either in
    // the copy or reaches it afterwards, never lost between the two.
    std::mutex m_chainLock;
    std::atomic<bool> m_activeFlag {false};
    // Set by the audio thread at the end of every block: off, and the wet share faded to 0.
    std::atomic<bool> m_fadedOut {true};
    std::atomic<unsigned long long> m_processedBlocks {0};
    bool m_bypassed = false;
    bool m_bypassCheckPending = false;
    int m_bypassChecks = 0;
    EffectText m_texts[kKnobs];
};

} // namespace dj::audio

Q_DECLARE_METATYPE(dj::audio::EffectText)
