#pragma once

#include <QDomDocument>
#include <QHash>
#include <QMap>
#include <QString>

namespace dj {

// The settings file in memory: a root element holding one element per settings category.
// A setting is a child element <key>text</key> of its category element; the attribute form
// key="text" written by hand or by older files is read as well, the child winning. Reads
// come from a table kept beside the document, so they cost a hash lookup.
//
// Not thread-safe: settings_manager guards it with its lock.
class SettingsDocument
{
public:
    enum class LoadResult {
        Loaded, // the file was read
        Missing, // no file yet: empty settings
        MovedAside, // the file was malformed; renamed to "<name>.corrupt-<time>", empty settings
        Unreadable, // the file exists but can't be read: empty settings, and it is never overwritten
    };

    SettingsDocument();

    LoadResult load(const QString& path);
    // Writes the whole document atomically (indent 2, UTF-8, owner-only permissions).
    // False, and the former file kept, when it can't be written or the file was unreadable
    // at load.
    bool save(const QString& path) const;
    QByteArray toXml() const;

    // Null when the category element, the attribute and the child are all missing.
    QString value(const QString& category, const QString& key) const;
    // Replaces every child and attribute named key by one child element. Refuses (false,
    // nothing changed) an empty category, a key that is no XML name, or a value holding
    // characters XML can't carry.
    bool setValue(const QString& category, const QString& key, const QString& value);
    // Removes every child and attribute named key (value() is null afterwards).
    void removeValue(const QString& category, const QString& key);

    // Attributes of the category's first child element called name; empty when missing.
    QMap<QString, QString> attributes(const QString& category, const QString& name) const;
    // Replaces the children called name by one element carrying the map as attributes.
    bool setAttributes(const QString& category, const QString& name, const QMap<QString, QString>& values);

    // The category's element (created on request; null when missing and not created).
    QDomElement categoryElement(const QString& category, bool create);
    QDomDocument& document() { return m_doc; }
    // Re-reads one key into the lookup table after the document was changed directly.
    void refresh(const QString& category, const QString& key);

    bool isWriteBlocked() const { return m_writeBlocked; }

    static bool isXmlName(const QString& name);
    static bool isXmlText(const QString& text);

private:
    void clear();
    void rebuildTable();
    static QString lookUp(const QDomElement& category, const QString& key);

    QDomDocument m_doc;
    QHash<QString, QHash<QString, QString>> m_table;
    bool m_writeBlocked = false;
};

} // namespace dj
