/*
 * Builds the effect list from an XML file, hands out its entries by index or name, and writes the
 * list back. Loading prefers the user's file, falls back to the built-in one, and sorts effects
 * into a visible list and a hidden one. Lookups, names and removal work on the visible list, while
 * saving and destruction cover both. Additions, edits and removals by index are announced through
 * signals, and an effect removed by index is retired rather than deleted on the spot.
 */
#include "audio/effects/zpeffects/EffectConfig.h"

#include "audio/effects/EffectSettings.h"
#include "audio/effects/zpeffects/CAudioDoubleEffect.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "audio/effects/zpeffects/EffectRetirement.h"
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
    // The text is captured by value because the queued call runs after the caller's string may be
    // gone.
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
    // Loading happens inside the constructor, before anyone can connect, so its added signals
    // reach no receiver: users must read the initial list themselves. A custom error reporter has
    // to be set before construction for the same reason.
    load();
}

EffectConfig::~EffectConfig()
{
    // Saving comes first because it calls into the effects deleted below. Deleting them here also
    // detaches them from this parent, so QObject does not delete them a second time.
    if (effectConfigWriteAllowed())
        save();
    qDeleteAll(m_effects);
    qDeleteAll(m_hidden);
}

namespace {

constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

// Reads and parses one effects file; on failure `error` says why.
bool parseEffectsFile(const QString& path, QDomDocument& doc, QString& error)
{
    QFile file(path);
    if (file.size() > kMaxFileBytes) {
        error = QStringLiteral("\nError: the file is larger than 16 MiB");
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("\nError: ") + file.errorString();
        return false;
    }
    // One byte more than the limit is requested, so a file that grew after the size check is still
    // caught: 16777216 bytes pass, 16777217 fail.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes) {
        error = QStringLiteral("\nError: the file is larger than 16 MiB");
        return false;
    }
    // An effects file declares no entities; refusing them keeps entity expansion out of reach
    // (external entities are never fetched).
    if (bytes.contains("<!ENTITY")) {
        error = QStringLiteral("\nError: entity declarations are not allowed");
        return false;
    }
    QString message;
    int line = 0;
    int column = 0;
    if (!doc.setContent(bytes, &message, &line, &column)) {
        error = QStringLiteral("\nError: ") + message + QStringLiteral("\nLine: ") + QString::number(line)
            + QStringLiteral("\nColumn: ") + QString::number(column);
        return false;
    }
    return true;
}

} // namespace

void EffectConfig::load()
{
    QDomDocument doc;
    QString error;
    // The user's own list, written by the effects page, wins over the built-in one.
    const QString user = userFilePath();
    if (QFile::exists(user)) {
        if (parseEffectsFile(user, doc, error)) {
            m_path = user;
        } else {
            // Kept aside, never overwritten: the next save writes a fresh fx.xml.
            const QString aside = user + QStringLiteral(".broken");
            // QFile::rename does not replace an existing file, so an earlier aside copy has to go
            // first.
            QFile::remove(aside);
            QFile::rename(user, aside);
            errorReporter()(QStringLiteral("The effects xml contains errors. ") + error + QStringLiteral("\nFile: ")
                + user + QStringLiteral("\nIt was renamed to ") + aside
                + QStringLiteral("; the built-in effects are loaded."));
            doc = QDomDocument();
        }
    }
    // The path is still empty when there was no user file or it failed to parse.
    if (m_path.isEmpty()) {
        m_path = effectConfigPath(QStringLiteral("fx.xml"));
        // With neither file present the list stays empty and no error is reported.
        if (!QFile::exists(m_path))
            return;
        if (!parseEffectsFile(m_path, doc, error)) {
            errorReporter()(
                QStringLiteral("The effects xml contains errors. ") + error + QStringLiteral("\nFile: ") + m_path);
            return;
        }
    }
    // Any other root element leaves this null, and the loop below then adds nothing.
    const QDomElement root = doc.documentElement().tagName() == QLatin1String("effects")
        ? doc.documentElement()
        : doc.firstChildElement(QStringLiteral("effects"));
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() == QLatin1String("effect")) {
            auto* effect = new CAudioEffectZPEffect(kPriorityLevel0, kPriorityLevel1, this);
            // The element is loaded before the hidden flag is read, since that flag picks the
            // list. Hidden effects are not announced and take up no index.
            effect->LoadConfig(e, true);
            if (effect->getHidden())
                m_hidden.append(effect);
            else
                addEffect(effect);
        } else if (e.tagName() == QLatin1String("double-effect")) {
            auto* effect = new CAudioDoubleEffect(this, kPriorityLevel0, kPriorityLevel1);
            effect->LoadConfig(e, true);
            // One hidden half is enough to hide the whole pair.
            if (effect->leftEffect()->getHidden() || effect->rightEffect()->getHidden())
                m_hidden.append(effect);
            else
                addEffect(effect);
        }
    }
}

// Visible effects are written before hidden ones, so a file that mixed them comes back regrouped,
// with the order inside each group kept. QSaveFile replaces the old file only on commit, which
// returns false if a write failed.
bool EffectConfig::save() const
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("effects"));
    doc.appendChild(root);
    for (IAudioEffect* e : m_effects)
        root.appendChild(e->SaveConfig(root));
    for (IAudioEffect* e : m_hidden)
        root.appendChild(e->SaveConfig(root));
    QSaveFile file(userFilePath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(doc.toString(2).toUtf8());
    return file.commit();
}

QString EffectConfig::userFilePath()
{
    return dj::get_user_directory() + QStringLiteral("/fx.xml");
}

void EffectConfig::addEffect(IAudioEffect* effect)
{
    if (!effect)
        return;
    // Qt cannot set a parent across threads, so an effect living elsewhere is only listed; the
    // destructor still deletes it through the list.
    if (effect->parent() != this && effect->thread() == thread())
        effect->setParent(this);
    // Appended before the signal, so a directly connected receiver already finds it by index.
    m_effects.append(effect);
    emit customEffectListElementAdded(effect);
}

IAudioEffect* EffectConfig::getEffect(int index) const
{
    // A null result for a bad index is what elementEdit and removeEffect(int) rely on to do
    // nothing.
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
    // Only the first visible double effect is left out: the order double A, single B, double C,
    // double D gives C and D.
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

// Only takes the effect out of the visible list: nothing is announced or deleted, and its parent
// stays as it was. Returns false when it is not listed.
bool EffectConfig::removeEffect(IAudioEffect* effect)
{
    return m_effects.removeOne(effect);
}

void EffectConfig::removeEffect(int index)
{
    IAudioEffect* effect = getEffect(index);
    if (!effect)
        return;
    // Announced while the effect is still listed and alive; the id goes along for receivers that
    // run later on their own thread.
    emit customEffectListElementAboutToBeRemoved(effect, effect->GetEffectId());
    m_effects.removeAt(index);
    // The decks may still be copying it from an announcement queued earlier.
    retireEffectObject(effect);
}

} // namespace dj::audio
