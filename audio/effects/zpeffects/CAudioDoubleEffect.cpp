#include "audio/effects/zpeffects/CAudioDoubleEffect.h"

#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "audio/effects/zpeffects/ZPFilterBase.h"
#include "core/UIActionEnum.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QMutexLocker>

namespace dj::audio {

CAudioDoubleEffect::CAudioDoubleEffect(QObject* parent, int priorityLevel0, int priorityLevel1)
    : IAudioEffect(parent)
    , m_left(new CAudioEffectZPEffect(priorityLevel0, priorityLevel1, this))
    , m_right(new CAudioEffectZPEffect(priorityLevel0, priorityLevel1, this))
{
    m_priorities[0] = priorityLevel0;
    m_priorities[1] = priorityLevel1;
    m_left->SetName(QCoreApplication::translate("dj::audio::CAudioDoubleEffect", "Left effect"));
    m_right->SetName(QCoreApplication::translate("dj::audio::CAudioDoubleEffect", "Right effect"));
    restoreDefaults();
}

CAudioDoubleEffect::CAudioDoubleEffect(CAudioDoubleEffect& source)
    : IAudioEffect(nullptr)
{
    m_isCopy = true;
    adoptEffectId(source.GetEffectId());
    SetName(source.GetName());
    m_ranges = source.m_ranges;
    m_priorities[0] = source.m_priorities[0];
    m_priorities[1] = source.m_priorities[1];
    for (int k = 0; k < kKnobs; ++k) {
        m_values[k] = source.m_values[k];
    }
    m_deckCommands = source.GetDeckCommands();
    m_left = static_cast<CAudioEffectZPEffect*>(source.m_left->Copy());
    m_right = static_cast<CAudioEffectZPEffect*>(source.m_right->Copy());
    m_left->setParent(this);
    m_right->setParent(this);
    connect(&source, &IAudioEffect::configChanged, this, &CAudioDoubleEffect::receiveConfigChanged);
}

CAudioDoubleEffect::~CAudioDoubleEffect()
{
    delete m_left;
    delete m_right;
}

IAudioEffect* CAudioDoubleEffect::Copy()
{
    return new CAudioDoubleEffect(*this);
}

void CAudioDoubleEffect::SetChannel(unsigned int channel)
{
    m_left->SetChannel(channel);
    m_right->SetChannel(channel);
}

bool CAudioDoubleEffect::ActivateEffect(bool on)
{
    if (!on) {
        m_left->ActivateEffect(false);
        m_right->ActivateEffect(false);
        m_active = false;
        return true;
    }
    m_active = true;
    if (m_values[0] < 0.0) {
        m_left->ActivateEffect(true);
        m_right->ActivateEffect(false);
    } else if (m_values[0] > 0.0) {
        m_left->ActivateEffect(false);
        m_right->ActivateEffect(true);
    }
    return true;
}

QString CAudioDoubleEffect::GetParamName(int knob)
{
    return EffectKnobRanges::name(knob);
}

float CAudioDoubleEffect::GetParamMin(int knob)
{
    return m_ranges.minimum(knob);
}

float CAudioDoubleEffect::GetParamMax(int knob)
{
    return m_ranges.maximum(knob);
}

float CAudioDoubleEffect::GetParamDefault(int knob)
{
    return m_ranges.defaultValue(knob);
}

float CAudioDoubleEffect::GetParamValue(int knob) const
{
    return knob >= 0 && knob < kKnobs ? float(m_values[knob]) : 0.0f;
}

QString CAudioDoubleEffect::GetFriendlyParamValue(int knob)
{
    return knob < kKnobs ? QStringLiteral("Filter param ") + QString::number(knob) : QString();
}

void CAudioDoubleEffect::ModifyParam(int knob, float value)
{
    if (knob < 0 || knob >= kKnobs)
        return;
    m_values[knob] = value;
    if (value == 0.0f) {
        if (m_active) {
            m_left->ActivateEffect(false);
            m_right->ActivateEffect(false);
        }
        return;
    }
    if (value < 0.0f) {
        if (m_active) {
            m_left->ActivateEffect(true);
            m_right->ActivateEffect(false);
        }
        m_left->ModifyParam(knob, (value + 1.0f) * 1000.0f);
    } else {
        if (m_active) {
            m_left->ActivateEffect(false);
            m_right->ActivateEffect(true);
        }
        m_right->ModifyParam(knob, value * 1000.0f);
    }
}

void CAudioDoubleEffect::ModifyDataValue(int row, int knob, float value)
{
    m_ranges.modify(row, knob, value);
}

void CAudioDoubleEffect::restoreDefaults()
{
    m_ranges.restore(-1.0, 1.0, 0.0);
}

bool CAudioDoubleEffect::SetSampleRate(int rate)
{
    const bool left = m_left->SetSampleRate(rate);
    const bool right = m_right->SetSampleRate(rate);
    return left && right;
}

void CAudioDoubleEffect::setBeatSource(IBeatProgressSource* source)
{
    m_beatSource = source;
    m_left->setBeatSource(source);
    m_right->setBeatSource(source);
}

void CAudioDoubleEffect::receiveConfigChanged(IAudioEffect* source)
{
    if (!source)
        return;
    SetDeckCommands(source->GetDeckCommands());
}

QString CAudioDoubleEffect::deckCommandToString(const DeckEffectConfig& command)
{
    QString text = dj::get_action_name(dj::UIActionEnum(command.action)) + QLatin1Char('|')
        + QString::number(command.off) + QLatin1Char(';');
    for (const QPointF& p : command.points)
        text += QString::number(p.x(), 'g', 6) + QLatin1Char('x') + QString::number(p.y(), 'g', 6) + QLatin1Char(';');
    return text;
}

DeckEffectConfig CAudioDoubleEffect::deckCommandFromString(const QString& text)
{
    DeckEffectConfig command;
    const QStringList parts = text.split(QLatin1Char(';'));
    const QStringList head = parts.value(0).split(QLatin1Char('|'));
    command.action = int(dj::get_action_id_by_name(head.value(0)));
    if (head.size() > 1) {
        bool ok = false;
        const int off = head[1].toInt(&ok, 10);
        command.off = ok ? off : 0;
    }
    QPointF point;
    for (int i = 1; i < parts.size(); ++i) {
        if (ZPFilterBase::pointFromString(parts[i], QLatin1Char('x'), point))
            command.points.append(point);
    }
    if (command.points.size() >= 2)
        command.off = 0;
    return command;
}

QDomElement CAudioDoubleEffect::SaveConfig(QDomElement& parent)
{
    QDomDocument doc = parent.ownerDocument();
    QDomElement e = doc.createElement(QStringLiteral("double-effect"));
    e.setAttribute(QStringLiteral("name"), GetName());
    const QList<DeckEffectConfig> commands = GetDeckCommands();
    for (int k = 0; k < commands.size(); ++k)
        e.setAttribute(QStringLiteral("deck-effect%1").arg(k + 1), deckCommandToString(commands[k]));
    e.appendChild(m_left->SaveConfig(e));
    e.appendChild(m_right->SaveConfig(e));
    return e;
}

void CAudioDoubleEffect::LoadConfig(const QDomElement& element, bool settingsPanes)
{
    m_settingsPanes = settingsPanes;
    SetName(element.attribute(QStringLiteral("name")));
    QList<DeckEffectConfig> commands;
    for (int k = 1;; ++k) {
        const QString text = element.attribute(QStringLiteral("deck-effect%1").arg(k));
        if (text.isEmpty())
            break;
        commands.append(deckCommandFromString(text));
    }
    SetDeckCommands(commands);
    // The halves are taken by position: the first "effect" child is the left half.
    int index = 0;
    for (QDomElement child = element.firstChildElement(QStringLiteral("effect")); !child.isNull() && index < 2;
         child = child.nextSiblingElement(QStringLiteral("effect")), ++index) {
        (index == 0 ? m_left : m_right)->LoadConfig(child, settingsPanes);
    }
}

} // namespace dj::audio
