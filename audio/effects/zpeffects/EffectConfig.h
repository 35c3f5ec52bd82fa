#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace dj::audio {

class IAudioEffect;

// The effect list read from fx.xml: factory effects that decks copy and follow.
class EffectConfig : public QObject
{
    Q_OBJECT
public:
    // Receives the text of a load error; by default it is shown in a message box on the
    // GUI thread (the list is built on the engine thread, which must not open windows).
    using ErrorReporter = std::function<void(const QString&)>;
    static void setErrorReporter(ErrorReporter reporter);

    EffectConfig();
    ~EffectConfig() override;

    void addEffect(IAudioEffect* effect);
    IAudioEffect* getEffect(int index) const;
    int getEffectIndex(const QString& name) const;
    QStringList getEffectNames() const;
    QStringList getDoubleEffectNames() const;
    void elementEdit(int index);
    bool removeEffect(IAudioEffect* effect);
    void removeEffect(int index);

    QList<IAudioEffect*> hiddenEffects() const { return m_hidden; }
    QString path() const { return m_path; }
    // Writes the list to the user directory's fx.xml (same format, atomically).
    bool save() const;
    // The user directory's fx.xml, where save() writes.
    static QString userFilePath();

signals:
    void customEffectListElementAdded(dj::audio::IAudioEffect* effect);
    // The effect is deleted right after this signal: receivers on other threads must only
    // use the id (copies carry their source's id).
    void customEffectListElementAboutToBeRemoved(dj::audio::IAudioEffect* effect, int effectId);
    void customEffectEdit(dj::audio::IAudioEffect* effect);

private:
    void load();

    QString m_path;
    QList<IAudioEffect*> m_effects;
    QList<IAudioEffect*> m_hidden;
};

} // namespace dj::audio
