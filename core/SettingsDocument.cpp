#include "core/SettingsDocument.h"

#include "core/FileUtils.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QXmlStreamWriter>

namespace dj {
namespace {

Q_LOGGING_CATEGORY(lcSettings, "quvara.core.settings")

const QString kRootName = QStringLiteral("config");

// Beyond this the file is not ours; reading it would only waste memory.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

bool isNameStart(QChar c)
{
    return c.isLetter() || c == '_' || c == ':';
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || c.isDigit() || c == '-' || c == '.' || c.category() == QChar::Mark_NonSpacing;
}

} // namespace

SettingsDocument::SettingsDocument()
{
    clear();
}

void SettingsDocument::clear()
{
    m_doc = QDomDocument();
    m_doc.appendChild(m_doc.createProcessingInstruction("xml", "version=\"1.0\" encoding=\"UTF-8\""));
    m_doc.appendChild(m_doc.createElement(kRootName));
    m_table.clear();
}

SettingsDocument::LoadResult SettingsDocument::load(const QString& path)
{
    clear();
    m_writeBlocked = false;
    QFile file(path);
    if (!file.exists())
        return LoadResult::Missing;
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize) {
        qCWarning(lcSettings) << "settings file can't be read, it will not be overwritten:" << path;
        m_writeBlocked = true;
        return LoadResult::Unreadable;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    QDomDocument parsed;
    QString error;
    int line = 0;
    int column = 0;
    if (!parsed.setContent(bytes, &error, &line, &column) || parsed.documentElement().isNull()) {
        const QString aside = path + ".corrupt-" + QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss");
        qCWarning(lcSettings) << "malformed settings file" << path << "line" << line << "column" << column << error
                              << "- moved to" << aside;
        if (!QFile::rename(path, aside)) {
            qCWarning(lcSettings) << "could not move the malformed file aside; it will not be overwritten";
            m_writeBlocked = true;
            return LoadResult::Unreadable;
        }
        return LoadResult::MovedAside;
    }
    m_doc = parsed;
    rebuildTable();
    return LoadResult::Loaded;
}

namespace {

// Attributes in name order, so the same settings always give the same bytes (a DOM keeps
// them in hash order, which changes from run to run).
void writeNode(QXmlStreamWriter& out, const QDomNode& node)
{
    if (node.isElement()) {
        const QDomElement element = node.toElement();
        out.writeStartElement(element.tagName());
        const QDomNamedNodeMap attributes = element.attributes();
        QMap<QString, QString> sorted;
        for (int i = 0; i < attributes.count(); ++i) {
            const QDomAttr attribute = attributes.item(i).toAttr();
            sorted.insert(attribute.name(), attribute.value());
        }
        for (auto it = sorted.begin(); it != sorted.end(); ++it)
            out.writeAttribute(it.key(), it.value());
        for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
            writeNode(out, child);
        out.writeEndElement();
    } else if (node.isCDATASection()) {
        out.writeCDATA(node.toCDATASection().data());
    } else if (node.isText()) {
        out.writeCharacters(node.toText().data());
    } else if (node.isComment()) {
        out.writeComment(node.toComment().data());
    }
}

} // namespace

QByteArray SettingsDocument::toXml() const
{
    QByteArray bytes;
    QXmlStreamWriter out(&bytes);
    out.setAutoFormatting(true);
    out.setAutoFormattingIndent(2);
    out.writeStartDocument();
    writeNode(out, m_doc.documentElement());
    out.writeEndDocument();
    return bytes;
}

bool SettingsDocument::save(const QString& path) const
{
    if (m_writeBlocked)
        return false;
    return FileUtils::writeFileAtomically(path, toXml());
}

QDomElement SettingsDocument::categoryElement(const QString& category, bool create)
{
    QDomElement root = m_doc.documentElement();
    QDomElement element = root.firstChildElement(category);
    if (element.isNull() && create) {
        element = m_doc.createElement(category);
        root.appendChild(element);
    }
    return element;
}

QString SettingsDocument::lookUp(const QDomElement& category, const QString& key)
{
    const QDomElement child = category.firstChildElement(key);
    if (!child.isNull())
        return child.text();
    return category.hasAttribute(key) ? category.attribute(key) : QString();
}

void SettingsDocument::rebuildTable()
{
    m_table.clear();
    const QDomElement root = m_doc.documentElement();
    for (QDomElement category = root.firstChildElement(); !category.isNull();
         category = category.nextSiblingElement()) {
        if (m_table.contains(category.tagName()))
            continue; // a second element of the same category is ignored, as its reads would be
        QHash<QString, QString>& values = m_table[category.tagName()];
        const QDomNamedNodeMap attributes = category.attributes();
        for (int i = 0; i < attributes.count(); ++i) {
            const QDomAttr attribute = attributes.item(i).toAttr();
            values.insert(attribute.name(), attribute.value());
        }
        QSet<QString> seen;
        for (QDomElement child = category.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            if (!seen.contains(child.tagName())) {
                seen.insert(child.tagName());
                values.insert(child.tagName(), child.text());
            }
        }
    }
}

void SettingsDocument::refresh(const QString& category, const QString& key)
{
    const QDomElement element = m_doc.documentElement().firstChildElement(category);
    const QString value = element.isNull() ? QString() : lookUp(element, key);
    if (value.isNull())
        m_table[category].remove(key);
    else
        m_table[category].insert(key, value);
}

QString SettingsDocument::value(const QString& category, const QString& key) const
{
    const auto values = m_table.constFind(category);
    if (values == m_table.constEnd())
        return QString();
    return values->value(key);
}

bool SettingsDocument::setValue(const QString& category, const QString& key, const QString& value)
{
    if (!isXmlName(category) || !isXmlName(key) || !isXmlText(value)) {
        qCWarning(lcSettings) << "setting refused:" << category << key;
        return false;
    }
    QDomElement element = categoryElement(category, true);
    for (QDomElement old = element.firstChildElement(key); !old.isNull(); old = element.firstChildElement(key))
        element.removeChild(old);
    element.removeAttribute(key);
    QDomElement child = m_doc.createElement(key);
    child.appendChild(m_doc.createTextNode(value));
    element.appendChild(child);
    m_table[category].insert(key, value);
    return true;
}

void SettingsDocument::removeValue(const QString& category, const QString& key)
{
    QDomElement element = categoryElement(category, false);
    if (element.isNull())
        return;
    for (QDomElement old = element.firstChildElement(key); !old.isNull(); old = element.firstChildElement(key))
        element.removeChild(old);
    element.removeAttribute(key);
    m_table[category].remove(key);
}

QMap<QString, QString> SettingsDocument::attributes(const QString& category, const QString& name) const
{
    QMap<QString, QString> result;
    const QDomElement child = m_doc.documentElement().firstChildElement(category).firstChildElement(name);
    const QDomNamedNodeMap attributes = child.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr attribute = attributes.item(i).toAttr();
        result.insert(attribute.name(), attribute.value());
    }
    return result;
}

bool SettingsDocument::setAttributes(const QString& category, const QString& name, const QMap<QString, QString>& values)
{
    bool valid = isXmlName(category) && isXmlName(name);
    for (auto it = values.begin(); valid && it != values.end(); ++it)
        valid = isXmlName(it.key()) && isXmlText(it.value());
    if (!valid) {
        qCWarning(lcSettings) << "setting refused:" << category << name;
        return false;
    }
    QDomElement element = categoryElement(category, true);
    for (QDomElement old = element.firstChildElement(name); !old.isNull(); old = element.firstChildElement(name))
        element.removeChild(old);
    QDomElement child = m_doc.createElement(name);
    for (auto it = values.begin(); it != values.end(); ++it)
        child.setAttribute(it.key(), it.value());
    element.appendChild(child);
    refresh(category, name);
    return true;
}

bool SettingsDocument::isXmlName(const QString& name)
{
    if (name.isEmpty() || !isNameStart(name.front()))
        return false;
    return std::all_of(name.begin(), name.end(), isNameChar);
}

bool SettingsDocument::isXmlText(const QString& text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
            return false;
    }
    return true;
}

} // namespace dj
