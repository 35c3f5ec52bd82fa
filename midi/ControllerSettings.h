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
        ConsoleColorTable colors;
        ConsoleControlTable controls;
        QString picture;
        QString identityReply;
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
    const QList<dj::console_id>& knownControllers() const { return m_known; }
    QString getOutput() const { return {}; }

signals:
    void consoleConnected(QString name, QString picture, dj::console_id* id);
    void updateOutput(QString name);

private:
    void readMappingFolders();
    void loadMasterMapping();

    QStringList m_modelNames;
    QStringList m_patterns;
    QList<dj::console_id> m_known;
    QList<QPair<dj::console_id, QString>> m_mapPairs;
    QList<InUse> m_inUse;
    // Identities announced already: a controller greets once per run.
    QList<dj::console_id> m_announced;
};

} // namespace dj::midi
