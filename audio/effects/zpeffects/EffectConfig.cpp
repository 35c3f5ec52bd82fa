#include "audio/effects/zpeffects/EffectConfig.h"

#include "audio/effects/EffectSettings.h"
#include "audio/effects/zpeffects/CAudioDoubleEffect.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "core/MessageBoxProvider.h"
#include "core/paths.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QSaveFile>

namespace dj::audio {
namespace {

constexpr int kPriorityLevel0 = 12000;
constexpr int kPriorityLevel1 = -4900;

EffectConfig::ErrorReporter& errorReporter()
{
    static EffectConfig::ErrorReporter reporter = [](const QString& text) {
        QMetaObject::invokeMethod(
            qApp, [text] { dj::MessageBoxProvider::instance().critical(QString(), text); }, Qt::QueuedConnection);
    };
    return reporter;
}

} // namespace

void EffectConfig::setErrorReporter(ErrorReporter reporter)
{
    errorReporter() = std::move(reporter);
}

EffectConfig::EffectConfig()
    : QObject(nullptr)
{
    load();
}

EffectConfig::~EffectConfig()
{
    if (effectConfigWriteAllowed())
        save();
    qDeleteAll(m_effects);
    qDeleteAll(m_hidden);
}

void EffectConfig::load()
{
    m_path = effectConfigPath(QStringLiteral("fx.xml"));
    QFile file(m_path);
    if (!file.exists())
        return;
    QDomDocument doc;
    QString message;
    int line = 0;
    int column = 0;
    if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file, &message, &line, &column)) {
        errorReporter()(QStringLiteral("The effects xml contains errors. ") + QStringLiteral("\nError: ") + message
            + QStringLiteral("\nLine: ") + QString::number(line) + QStringLiteral("\nColumn: ")
            + QString::number(column));
        return;
    }
    const QDomElement root = doc.documentElement().tagName() == QLatin1String("effects")
        ? doc.documentElement()
        : doc.firstChildElement(QStringLiteral("effects"));
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() == QLatin1String("effect")) {
            auto* effect = new CAudioEffectZPEffect(kPriorityLevel0, kPriorityLevel1, this);
            effect->LoadConfig(e, true);
            if (effect->getHidden())
                m_hidden.append(effect);
            else
                addEffect(effect);
        } else if (e.tagName() == QLatin1String("double-effect")) {
            auto* effect = new CAudioDoubleEffect(this, kPriorityLevel0, kPriorityLevel1);
            effect->LoadConfig(e, true);
            if (effect->leftEffect()->getHidden() || effect->rightEffect()->getHidden())
                m_hidden.append(effect);
            else
                addEffect(effect);
        }
    }
}

bool EffectConfig::save() const
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("effects"));
    doc.appendChild(root);
    for (IAudioEffect* e : m_effects)
        root.appendChild(e->SaveConfig(root));
    for (IAudioEffect* e : m_hidden)
        root.appendChild(e->SaveConfig(root));
    QSaveFile file(dj::get_user_directory() + QStringLiteral("/fx.xml"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(doc.toString(2).toUtf8());
    return file.commit();
}

void EffectConfig::addEffect(IAudioEffect* effect)
{
    if (!effect)
        return;
    if (effect->parent() != this && effect->thread() == thread())
        effect->setParent(this);
    m_effects.append(effect);
    emit customEffectListElementAdded(effect);
}

IAudioEffect* EffectConfig::getEffect(int index) const
{
    return index >= 0 && index < m_effects.size() ? m_effects[index] : nullptr;
}

int EffectConfig::getEffectIndex(const QString& name) const
{
    for (int i = 0; i < m_effects.size(); ++i) {
        if (m_effects[i]->GetName() == name)
            return i;
    }
    return -1;
}

QStringList EffectConfig::getEffectNames() const
{
    QStringList names;
    for (IAudioEffect* e : m_effects)
        names.append(e->GetName());
    return names;
}

QStringList EffectConfig::getDoubleEffectNames() const
{
    QStringList names;
    bool first = true;
    for (IAudioEffect* e : m_effects) {
        if (!qobject_cast<CAudioDoubleEffect*>(e))
            continue;
        if (first) {
            first = false; // the deck filter knob's own effect
            continue;
        }
        names.append(e->GetName());
    }
    return names;
}

void EffectConfig::elementEdit(int index)
{
    if (IAudioEffect* e = getEffect(index))
        emit customEffectEdit(e);
}

bool EffectConfig::removeEffect(IAudioEffect* effect)
{
    return m_effects.removeOne(effect);
}

void EffectConfig::removeEffect(int index)
{
    IAudioEffect* effect = getEffect(index);
    if (!effect)
        return;
    emit customEffectListElementAboutToBeRemoved(effect, effect->GetEffectId());
    m_effects.removeAt(index);
    delete effect;
}

} // namespace dj::audio
