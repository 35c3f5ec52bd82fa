#pragma once

#include "audio/effects/IBeatProgressSource.h"

#include <QDomElement>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointF>
#include <QRecursiveMutex>
#include <QString>

namespace dj {

// One deck command of a double effect: an action fired on the deck through a curve from
// knob position (0..1) to action value (0..1, sent scaled to 0..32766).
struct DeckEffectConfig
{
    int action = 0;
    QList<QPointF> points;
    int off = 0; // 0 snap to centre when switched off, 1 do nothing

    friend bool operator==(const DeckEffectConfig&, const DeckEffectConfig&) = default;
};

namespace audio {

// The ranges of an effect's six knobs: rows 0 minimum, 1 maximum, 2 default.
struct EffectKnobRanges
{
    static constexpr int kKnobs = 6;
    double min[kKnobs] = {};
    double max[kKnobs] = {};
    double def[kKnobs] = {};

    void restore(double minimum, double maximum, double defaultValue);
    // Knobs outside 0..5 read 100000 (minimum, maximum) and 0 (default).
    float minimum(int knob) const;
    float maximum(int knob) const;
    float defaultValue(int knob) const;
    void modify(int row, int knob, double value);
    static QString name(int knob);
};

// Abstract base of every effect a deck plays.
class IAudioEffect : public QObject
{
    Q_OBJECT
public:
    enum priorityLevel_t { PriorityBeforeVolume = 0, PriorityAfterVolume = 1 };

    explicit IAudioEffect(QObject* parent = nullptr);

    void SetPriorityLevel(priorityLevel_t level, int priority);
    int GetPriority(priorityLevel_t level) const { return m_priorities[level]; }
    int GetCurrentPriorityLevel() const { return m_currentLevel; }
    void SetName(const QString& name);
    // The name is read by the decks' threads while the effects page renames: both lock.
    QString GetName() const;
    int GetEffectId() const { return m_effectId; }
    int GetProfilerId() const { return m_profilerId; }
    bool GetActive() const { return m_active; }
    IBeatProgressSource* GetBeatSource() const { return m_beatSource; }

    // The deck commands, copied under the command lock.
    QList<DeckEffectConfig> GetDeckCommands() const;
    // Replaces the deck commands under the command lock (the settings page's editor).
    void SetDeckCommands(const QList<DeckEffectConfig>& commands);

    virtual IAudioEffect* Copy() = 0;
    virtual void SetChannel(unsigned int channel) = 0;
    virtual bool ActivateEffect(bool on) = 0;
    virtual int GetNumParams() = 0;
    virtual QString GetParamName(int knob) = 0;
    virtual float GetParamMin(int knob) = 0;
    virtual float GetParamMax(int knob) = 0;
    virtual float GetParamDefault(int knob) = 0;
    virtual QString GetFriendlyParamValue(int knob) = 0;
    virtual void ModifyParam(int knob, float value) = 0;
    virtual void ModifyDataValue(int row, int knob, float value) = 0;
    virtual void restoreDefaults() = 0;
    virtual bool SetSampleRate(int rate) = 0;
    virtual QDomElement SaveConfig(QDomElement& parent) = 0;
    virtual void LoadConfig(const QDomElement& element, bool settingsPanes) = 0;
    virtual void setBeatSource(IBeatProgressSource* source) = 0;

signals:
    void configChanged(dj::audio::IAudioEffect* effect);

protected:
    // A copy takes its source's id so decks find their copy of an edited factory effect.
    void adoptEffectId(int id) { m_effectId = id; }

    int m_priorities[2] = {0, 0};
    int m_currentLevel = PriorityAfterVolume;
    int m_effectId;
    int m_profilerId = 0;
    QString m_name; // guarded by m_nameLock
    mutable QMutex m_nameLock;
    bool m_settingsPanes = false;
    bool m_active = false;
    IBeatProgressSource* m_beatSource = nullptr;
    QList<DeckEffectConfig> m_deckCommands;
    mutable QRecursiveMutex m_commandLock;
};

} // namespace audio
} // namespace dj

Q_DECLARE_METATYPE(dj::DeckEffectConfig)
