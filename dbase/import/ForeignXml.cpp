/*
 * Opens XML written by other programs under size checks and walks it token by token with a running
 * element depth. next() is the one place here that advances the stream, counts depth and raises
 * the depth and entity errors. nextTag(), readText(), skipElement() and finish() are loops over
 * it, so advancing xml() directly would put m_depth out of step. Once an error is raised, next()
 * keeps returning false.
 */
#include "dbase/import/ForeignXml.h"

#include "dbase/import/ImportLimits.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace dj::dbase {

bool openForeignFile(QFile& file, const QString& path, qint64 maxBytes, QString& error)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        error = QCoreApplication::translate("dj::dbase::Import", "%1: the file does not exist").arg(path);
        return false;
    }
    if (!info.isFile()) {
        error = QCoreApplication::translate("dj::dbase::Import", "%1: not a regular file").arg(path);
        return false;
    }
    // Checked before the open, so a file over the limit is never opened; one of exactly maxBytes
    // passes.
    if (info.size() > maxBytes) {
        error = QCoreApplication::translate("dj::dbase::Import", "%1: the file is larger than %2 bytes")
                    .arg(path)
                    .arg(maxBytes);
        return false;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QCoreApplication::translate("dj::dbase::Import", "%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

ForeignXmlReader::ForeignXmlReader(QIODevice* device)
    : m_xml(device)
{
}

bool ForeignXmlReader::next()
{
    if (m_xml.atEnd() || m_xml.hasError())
        return false;
    switch (m_xml.readNext()) {
    case QXmlStreamReader::StartElement:
        // The count includes the element just opened: with a limit of 3, the fourth nested start
        // raises the error.
        if (++m_depth > ImportLimits::current().maxElementDepth) {
            m_xml.raiseError(QStringLiteral("elements nested too deeply"));
            return false;
        }
        break;
    case QXmlStreamReader::EndElement:
        --m_depth;
        break;
    case QXmlStreamReader::DTD:
        if (!m_xml.entityDeclarations().isEmpty()) {
            m_xml.raiseError(QStringLiteral("entity declarations are not accepted"));
            return false;
        }
        break;
    case QXmlStreamReader::Invalid:
        return false;
    default:
        break;
    }
    return !m_xml.hasError();
}

bool ForeignXmlReader::nextTag()
{
    while (next())
        if (m_xml.isStartElement() || m_xml.isEndElement())
            return true;
    return false;
}

QString ForeignXmlReader::readText(bool& oversized)
{
    QString text;
    // For an element at depth 3, its own text arrives at 3 and a child's text at 4, which is
    // ignored. Its end tag has already lowered m_depth to 2, which ends the loop.
    const int depth = m_depth;
    const qsizetype limit = ImportLimits::current().maxValueChars;
    while (next()) {
        if (m_xml.isEndElement() && m_depth < depth)
            break;
        // The flag is also an input: once true, later values read with it are consumed but not
        // collected.
        if (m_xml.isCharacters() && m_depth == depth && !oversized) {
            if (text.size() + m_xml.text().size() > limit) {
                oversized = true;
                text.clear();
            } else {
                text += m_xml.text();
            }
        }
    }
    return text;
}

void ForeignXmlReader::skipElement()
{
    const int depth = m_depth;
    while (next())
        if (m_xml.isEndElement() && m_depth < depth)
            return;
}

bool ForeignXmlReader::finish()
{
    while (next()) {
    }
    return !m_xml.hasError() && m_xml.tokenType() == QXmlStreamReader::EndDocument;
}

QString ForeignXmlReader::errorText(const QString& path) const
{
    return QCoreApplication::translate("dj::dbase::Import", "%1: line %2, column %3: %4")
        .arg(path)
        .arg(m_xml.lineNumber())
        .arg(m_xml.columnNumber())
        .arg(m_xml.errorString());
}

} // namespace dj::dbase
