#pragma once

#include "audio/effects/IBeatProgressSource.h"
#include "audio/effects/zpeffects/FilterPaneEdit.h"

#include <QDomElement>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace dj::audio {

enum ZPFilterBaseType_enum {
    ZPFilterType_BitCrush = 0,
    ZPFilterType_ChorusFlanger = 1,
    ZPFilterType_Delay = 2,
    ZPFilterType_Dynamics = 3,
    ZPFilterType_ParamEQ = 4,
    ZPFilterType_Phaser = 5,
    ZPFilterType_ResonanceLowPass = 6,
    ZPFilterType_ResonanceHighPass = 7,
    ZPFilterType_ReverbHighQuality = 8,
    ZPFilterType_ReverbQuality = 9,
    ZPFilterType_ReverbFast = 10,
    ZPFilterType_ReverbFastest = 11,
    ZPFilterType_AGC = 12,
    ZPFilterType_WahWah = 13,
    ZPFilterType_LoopRoll = 14,
    ZPFilterType_Gater = 15,
    ZPFilterType_Noise = 16,
    ZPFilterType_MDynamics = 18,
};

struct ZPFilterTypeRow
{
    ZPFilterBaseType_enum type;
    const char* name;
};
// The filter-type table, in menu order (18 rows; type 17 has no filter).
extern const ZPFilterTypeRow kZPFilterTypeTable[18];

enum Param_Type_Enum {
    Param_None = 0,
    Param_Number = 1,
    Param_Percent = 2,
    Param_Hz = 3,
    Param_dB = 4,
    Param_Seconds = 5,
    Param_Milliseconds = 6,
    Param_Bits = 7,
    Param_Beats = 8,
    Param_OnOff = 9,
};

struct ZPFilterParamInfo
{
    Param_Type_Enum unit = Param_None;
    QString valueText;
    QString name;
    QString description;
    float percent = 0.0f;
    float value = 0.0f;
};

// One row of a filter's parameter range table: the knob travel runs from minimum
// (position 0) to maximum (position 1000); minimum may exceed maximum.
struct ZPFilter_minmax_struct
{
    int param;
    float min;
    float value;
    float max;
    bool whole;
};

struct ZPFilterParamDescription
{
    int param;
    Param_Type_Enum unit;
    const char* name;
    const char* description;
};

// Base of every effect filter: a link in an effect's chain, with the knob-to-parameter
// mapping shared by all filter classes.
//
// Threads: the sound state (components, coefficients, delay lines, envelopes) belongs to the
// thread that processes the filter. An edit from any other thread is handed over as a small
// value task (`soundEdit`), run by the processing thread at the start of its next block; a
// filter no other thread is processing is edited in place. The ranges, curves and the effect
// parameter map are the editors' (under the filter lock, which the audio thread never takes)
// and reach the processing thread as a published copy it picks up at the start of a block.
class ZPFilterBase : public QObject
{
    Q_OBJECT
public:
    static constexpr int kUiMax = 1000;
    static constexpr int kMaxKnobs = 7;

    ZPFilterBase();
    ~ZPFilterBase() override;

    // audio thread
    virtual int Process(float** in, float** out, int frames) = 0;
    virtual float GetParam(int param) = 0;
    virtual int SetParam(int param, float value);
    virtual ZPFilterParamInfo GetParamInfo(int param, int knobPosition);
    virtual void SaveConfig(QDomElement& element);
    virtual void LoadConfig(const QDomElement& element);
    virtual int SetBypass(bool bypass) = 0;
    virtual bool GetBypass() = 0;
    virtual int Reset() = 0;
    // GUI thread: the filter's settings pane, built once by its type's registered maker and
    // owned by the filter; null for a copy or a type without a maker.
    virtual QWidget* GetSettingsUi(QWidget* parent);
    // Builds the pane of a filter; the pane fills itself from the filter before it connects.
    using SettingsPaneMaker = std::function<QWidget*(ZPFilterBase& filter, QWidget* parent)>;
    // GUI thread, at start-up: the settings library registers one maker per filter type (an
    // empty maker removes the type's).
    static void registerSettingsPaneMaker(ZPFilterBaseType_enum type, SettingsPaneMaker maker);
    static bool hasSettingsPaneMaker(ZPFilterBaseType_enum type);
    QWidget* settingsPane() const { return m_pane; }
    virtual QString GetFilterName() const = 0;
    virtual ZPFilterBaseType_enum GetFilterType() const = 0;
    virtual int setParamFromUI(int param, int knobPosition);
    virtual bool SetSampleRate(int rate) = 0;
    virtual void Activate() { }
    virtual void effectWasTurnedOff();

    static ZPFilterBase* CreateFilterInstance(const QString& name, float sampleRate, int channels);
    static ZPFilterBase* CreateFilterInstance(ZPFilterBaseType_enum type, float sampleRate, int channels);
    static ZPFilterBase* DuplicateFilterInstance(ZPFilterBase* filter);
    static QString GetParamInfoString(Param_Type_Enum unit, float value);

    static float computeValueFromUI(
        int knobPosition, float minimum, float centre, float maximum, bool round, const QList<QPointF>& curve);
    static float computeBpmFromUI(int knobPosition, float minimum, float centre, float maximum, bool round);
    static QString stringFromIntVector(const QList<int>& list);
    static QList<int> intVectorFromString(const QString& text);
    static QString stringFromQPointFVector(const QList<QPointF>& points);
    static QList<QPointF> QPointFVectorFromString(const QString& text);
    // A knob curve as the mapping needs it: points with a coordinate that is not finite
    // dropped, x clamped into 0 to 1, ascending x (stable), the first of equal x kept.
    static QList<QPointF> sanitizedCurve(const QList<QPointF>& points);
    // One point "x<separator>y" of a curve or command text; false when it is not two numbers.
    static bool pointFromString(const QString& part, QChar separator, QPointF& point);

    // audio thread: applies effect knob `knob` (0-based) here and down the chain; returns the
    // number of parameters set.
    int SetEffectParam(int knob, float value);
    void updateParamMap(int knob, int param);
    QList<int> getEffectMapingsForFilterParam(int param);
    QList<int> getParamMapingsForFilter(int knob);
    void setBeatSource(IBeatProgressSource* source) { m_beatSource = source; }
    IBeatProgressSource* beatSource() const { return m_beatSource; }

    void setNextFilter(ZPFilterBase* next) { m_next = next; }
    ZPFilterBase* nextFilter() const { return m_next; }
    int lastResult() const { return m_lastResult.load(std::memory_order_relaxed); }
    int channelCount() const { return int(m_channels); }
    float sampleRate() const
    {
        settleSound();
        return m_sampleRate;
    }
    bool isCopy() const { return m_isCopy; }
    int paramCount() const { return int(m_ranges.size()); }

    // The parameter range table and curves (the editors' copies, taken under the filter lock).
    std::vector<ZPFilter_minmax_struct> ranges();
    // The class's built-in row of `param` (its factory minimum, value and maximum).
    ZPFilter_minmax_struct builtInRange(int param) const;
    // The parameter's name and unit from the class's description table.
    ZPFilterParamDescription paramDescription(int param) const;
    QList<QPointF> curve(int param);
    void copyMinMaxRangeFrom(const ZPFilter_minmax_struct* rows, int count);
    int paramToUI(int param);
    // The work of a settings-pane slider: value, range and curve of one parameter.
    virtual void changeParam(
        int param, float value, float min, float max, int beatIndex, const QList<QPointF>& points);

    // GUI thread: a pane's change, applied here and then handed to every copy of this filter
    // (each applies it on its own thread, in the order given).
    void paneEdit(const FilterPaneEdit& edit);

public slots:
    void receiveEnableFilter(bool enabled);
    void receiveResetFilter(bool);
    void receiveParamMappingChanged(int param, int index);

signals:
    void paneEdited(const dj::audio::FilterPaneEdit& edit);

protected:
    // What the processing thread maps knobs with: the editors' ranges, curves and parameter
    // map as last published.
    struct KnobSettings
    {
        std::vector<ZPFilter_minmax_struct> ranges;
        QList<QList<QPointF>> curves;
        // Per knob (index 0 = knob 1), bit p set when parameter p is mapped to it.
        std::uint32_t knobParams[kMaxKnobs] = {};
    };

    // Runs `edit` (a small lambda capturing values only) on the sound state: here and now when
    // no other thread is processing the filter, otherwise on the processing thread before its
    // next block. Returns the lambda's code when run here, 0 when handed over (the processing
    // thread's code then lands in lastResult()).
    template <class F>
    int soundEdit(F edit);
    // Runs `read` on the sound state here when no other thread is processing the filter;
    // false, with nothing run, otherwise.
    template <class F>
    bool soundRead(F&& read)
    {
        const SoundAccess access = editorAccess();
        if (access == kHandOver)
            return false;
        read();
        if (access == kInPlace)
            leaveSound();
        return true;
    }
    // Waits until every handed-over edit has run (a filter no longer processed is caught up
    // here), so that a getter returns what was set and an editor may free what an edit
    // replaced. Nothing to wait for on the holder of the sound state.
    void settleSound() const;
    // audio thread: takes the sound state for a block and catches up with the editors; false
    // when an editor is changing it in place (only a filter no thread had processed for a
    // while, or at all), and the block then passes through.
    bool enterSound();
    void leaveSound();
    // The knob settings as the holder of the sound state sees them.
    const KnobSettings& soundSettings() const { return m_knobSlots[m_frontSlot]; }
    // With the filter lock held: hands the current ranges, curves and map to the processing
    // thread.
    void publishKnobSettingsLocked();
    // A sample-rate change: `fresh` (built by the editor) takes the place of `*slot` on the
    // sound state, after `prepare(old, fresh)` has copied the settings there; returns the old
    // component once the swap has run, for the editor to free.
    template <class T, class Prepare>
    T* replaceSoundComponent(T** slot, T* fresh, float rate, Prepare prepare)
    {
        soundEdit([this, slot, fresh, rate, prepare] {
            if (*slot)
                prepare(**slot, *fresh);
            m_replacedComponent = *slot;
            *slot = fresh;
            m_sampleRate = rate;
        });
        settleSound();
        return static_cast<T*>(std::exchange(m_replacedComponent, nullptr));
    }

    // One pane edit on this filter alone; classes with controls of their own add their kinds.
    virtual void applyPaneEdit(const FilterPaneEdit& edit);
    // The class's own parameter set, with the sound state held.
    virtual int setParamLocked(int param, float value) = 0;
    virtual float defaultMin(int param) const;
    virtual float defaultMax(int param) const;
    virtual const ZPFilterParamDescription* description(int param) const;
    // Class attributes of the filter element, written after "enabled" and read before the
    // parameters; reading returns false when the parameters are not to be read at all.
    virtual void saveAttributes(QDomElement& element) { }
    virtual bool loadAttributes(const QDomElement& element) { return true; }
    // Whether `param` is written, and whether it is read from `element` (types or modes that
    // do not use a parameter skip it).
    virtual bool paramSaved(int param) const { return true; }
    virtual bool paramLoaded(int param, const QDomElement& element) const { return paramSaved(param); }
    virtual QString paramElementName(int param) const;

    // Sets up the range table and curves from the class's default rows.
    void initRanges(const ZPFilter_minmax_struct* defaults, const ZPFilterParamDescription* descriptions, int count);
    // Copy construction: rate, channels, ranges, curves and every saved setting of `source`.
    void copyFrom(ZPFilterBase& source);
    // A knob position applied to one parameter, with the sound state held; returns the knob
    // position of the value now in force (0 when nothing changed).
    virtual int applyKnobLocked(int param, int knobPosition);
    // Whether knob positions on whole-number rows are rounded before they are set.
    virtual bool knobRoundsWhole() const { return true; }
    // audio thread, with the sound state held: knobs that arrived while an editor held it.
    void applyPendingKnobsLocked();
    // audio thread: the rest of the chain after this filter's block.
    int processNext(float** in, float** out, int frames);
    void saveParamElement(QDomElement& element, int param);
    void loadParamElement(const QDomElement& element, int param);
    // Range, curve and mappings of a parameter element; returns the element (null when missing).
    QDomElement loadParamShape(const QDomElement& element, int param);
    void setLastResult(int code) { m_lastResult.store(code, std::memory_order_relaxed); }

    ZPFilterBase* m_next = nullptr;
    std::atomic<int> m_lastResult {0};
    float m_sampleRate = 44100.0f;
    unsigned int m_channels = 2;
    bool m_isCopy = false;
    QList<QList<QPointF>> m_curves;
    QMap<int, QList<int>> m_paramMap;
    IBeatProgressSource* m_beatSource = nullptr;
    float m_syncedPeriod = 90.0f;
    int m_syncedIndex = 0;
    // The editors' lock over the ranges, curves and map; never taken on the audio thread.
    std::mutex m_filterLock;

    std::vector<ZPFilter_minmax_struct> m_ranges;
    const ZPFilter_minmax_struct* m_defaultRows = nullptr;
    const ZPFilterParamDescription* m_descriptions = nullptr;

private:
    // A copy applies its source's pane edit and hands it on to its own copies.
    void followEdit(const FilterPaneEdit& edit);
    static ZPFilterBase* duplicateOf(ZPFilterBase* filter);

    // A handed-over edit: the lambda stored by value and the function that runs it.
    struct SoundTask
    {
        void (*run)(SoundTask& task) = nullptr;
        alignas(std::max_align_t) unsigned char data[48];
    };
    static constexpr unsigned kSoundTasks = 128;
    enum SoundAccess { kHandOver, kInPlace, kHeldHere };
    template <class F>
    static int runSoundEdit(F& edit)
    {
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
            edit();
            return 0;
        } else {
            return int(edit());
        }
    }
    // An editor's access to the sound state: in place (taken; release with leaveSound), held
    // already by this thread, or to be handed over.
    SoundAccess editorAccess();
    // With the post lock held: a free task slot, or null when the queue is full and the sound
    // state was taken in place instead (release with leaveSound).
    SoundTask* reserveSoundTaskLocked();
    // The holder of the sound state: the newest knob settings, then the queued edits in order.
    void catchUpLocked();
    bool takeSound(int as);
    bool processedElsewhere() const;

    static constexpr int kSoundFree = 0;
    static constexpr int kSoundInBlock = 1;
    static constexpr int kSoundInPlace = 2;
    std::atomic<int> m_soundOwner {kSoundFree};
    std::atomic<std::uintptr_t> m_soundHolder {0};
    // The thread that last processed a block and its count of blocks; the editors note when
    // they last saw the count move (steady clock, nanoseconds).
    std::atomic<std::uintptr_t> m_soundThread {0};
    std::atomic<unsigned> m_soundBlocks {0};
    mutable std::atomic<unsigned> m_seenBlocks {~0u};
    mutable std::atomic<std::int64_t> m_seenAt {0};
    SoundTask m_soundTasks[kSoundTasks];
    void* m_replacedComponent = nullptr;
    std::atomic<unsigned> m_taskHead {0};
    std::atomic<unsigned> m_taskTail {0};
    std::mutex m_postLock;

    // Triple buffer of knob settings: the editors fill the back slot and swap it with the
    // middle one; the holder of the sound state swaps the middle one with its front.
    KnobSettings m_knobSlots[3];
    unsigned m_frontSlot = 0;
    unsigned m_backSlot = 2;
    static constexpr unsigned kFreshSlot = 4;
    std::atomic<unsigned> m_middleSlot {1};

    // The tab widget may delete the pane first.
    QPointer<QWidget> m_pane;
    std::atomic<float> m_pendingKnob[kMaxKnobs] = {};
    std::atomic<unsigned> m_pendingMask {0};
};

template <class F>
int ZPFilterBase::soundEdit(F edit)
{
    static_assert(std::is_trivially_copyable_v<F> && std::is_trivially_destructible_v<F>
            && sizeof(F) <= sizeof(SoundTask::data) && alignof(F) <= alignof(std::max_align_t),
        "a handed-over edit captures small values only");
    const SoundAccess access = editorAccess();
    if (access != kHandOver) {
        const int code = runSoundEdit(edit);
        if (access == kInPlace)
            leaveSound();
        return code;
    }
    std::scoped_lock post(m_postLock);
    SoundTask* task = reserveSoundTaskLocked();
    if (!task) {
        const int code = runSoundEdit(edit);
        leaveSound();
        return code;
    }
    ::new (static_cast<void*>(task->data)) F(edit);
    task->run = [](SoundTask& t) { runSoundEdit(*std::launder(reinterpret_cast<F*>(t.data))); };
    m_taskTail.store(m_taskTail.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    return 0;
}

} // namespace dj::audio
