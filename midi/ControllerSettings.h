#pragma once

#include "core/ConsoleMapping.h"
#include "core/console_id.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

namespace dj {

// Parses a "midi-devices" key text into id (default-initialised by the caller); false when
// it has fewer than four parts or an id above 0xffff.
bool get_console_id_from_string(const QString& text, console_id& id);

} // namespace dj

namespace dj::midi {

// The settings side of the controllers in use, without widgets: which enumerated
// controllers are in use (at most four), their mapping files loaded into the
// per-controller lists, and the three midi settings keys. The controller pages build their
// forms on this one object.
class ControllerSettings : public QObject
{
    Q_OBJECT

public:
    // What the refresh keeps per controller in use: what the mapping reader filled, so an
    // editor works on it instead of reading the file again.
    struct InUse
    {
        dj::console_id id;
        QString path; // resolved mapping file; empty without one
        bool loaded = false;
        int serial = 0; // tells two entries of equal identities apart
        ConsoleColorTable colors;
        ConsoleControlTable controls;
        QString picture;
        QString identityReply;
        QString output; // the output name the last load's reader handed back
    };

    explicit ControllerSettings(QObject* parent = nullptr);
    ~ControllerSettings() override;

    // Key formats.
    static void readActiveDevices(const QString& text, QList<QPair<QString, bool>>& active);
    static QString writeActiveDevices(const QList<QPair<QString, bool>>& active);
    static QList<QPair<dj::console_id, QString>> readMapPairs(const QString& stored);
    static QString writeMapPairs(const QList<QPair<dj::console_id, QString>>& pairs);
    static QStringList readKeyTexts(const QString& stored);
    static QString writeKeyTexts(const QStringList& keys);

    void load_settings(bool init);
    // Brings the in-use list in line with the enumerated controllers; a running enumeration
    // calls it again when it ends.
    void update_midi_device_list();
    // Reads a mapping into the per-controller lists of the controller in use (Part of the
    // device editor's load): false when the file cannot be read.
    bool load(InUse& entry, const QString& path, bool header, int firstDeck, int secondDeck, bool announce);

    const QList<InUse>& inUse() const { return m_inUse; }
    // The entry of that serial, null when it went.
    InUse* entry(int serial);
    const QList<dj::console_id>& knownControllers() const { return m_known; }
    const QList<dj::console_id>& enumeratedControllers() const { return m_enumerated; }
    QString getOutput() const { return {}; }

    // Known-controller list edits of the Controllers page; each refreshes.
    void addKnown(const dj::console_id& id);
    // Takes the controller off the known list and rebuilds its entry (a closed tab): its
    // actions are removed before the new entry loads them again.
    void removeKnown(int serial);
    // The mapping file paired with a controller ("midi-device-map-pairs").
    void setMapPath(const dj::console_id& id, const QString& path);
    // Writes "midi-devices" and "midi-device-map-pairs" and has the store write its file.
    void save_settings();

signals:
    // The in-use entries changed (added or removed); the Controllers page follows.
    void inUseChanged();
    void consoleConnected(QString name, QString picture, dj::console_id* id);
    void updateOutput(QString name);

private:
    void readMappingFolders();
    void loadMasterMapping();
    // Two entries never share one file: a later one works on a numbered copy in the user
    // "midi" folder.
    QString uniquePath(const QString& path, const QStringList& used) const;

    QStringList m_modelNames;
    QStringList m_patterns;
    QList<dj::console_id> m_known;
    QList<QPair<dj::console_id, QString>> m_mapPairs;
    QList<InUse> m_inUse;
    QList<dj::console_id> m_enumerated;
    int m_nextSerial = 1;
    // Identities announced already: a controller greets once per run.
    QList<dj::console_id> m_announced;
};

} // namespace dj::midi
