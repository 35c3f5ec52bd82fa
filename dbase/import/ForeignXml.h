#pragma once

// Reading XML written by other programs: only regular files within the size limit are opened,
// a document whose DTD declares entities is refused (nothing external is ever loaded), and
// elements nested deeper than the limit end the read with an error.
#include <QFile>
#include <QString>
#include <QXmlStreamReader>

namespace dj::dbase {

// Opens path for reading when it is a regular file of at most maxBytes; otherwise (or when
// it cannot be opened) false with the reason in error. Never blocks on a FIFO or device.
bool openForeignFile(QFile& file, const QString& path, qint64 maxBytes, QString& error);

class ForeignXmlReader
{
public:
    explicit ForeignXmlReader(QIODevice* device);

    QXmlStreamReader& xml() { return m_xml; }
    // The next token; false at the end of the document or on an error.
    bool next();
    // The next start or end element, skipping text, comments and instructions; false at the
    // end of the document or on an error.
    bool nextTag();
    // The text of the current start element, its end consumed; oversized is set (and the text
    // dropped) when it exceeds the value limit.
    QString readText(bool& oversized);
    // Skips the rest of the current start element.
    void skipElement();
    // Reads on to the end of the document; true when it was reached without an error.
    bool finish();
    bool failed() const { return m_xml.hasError(); }
    // "path: line L, column C: reason".
    QString errorText(const QString& path) const;
    void fail(const QString& reason) { m_xml.raiseError(reason); }
    int depth() const { return m_depth; }

private:
    QXmlStreamReader m_xml;
    int m_depth = 0;
};

} // namespace dj::dbase
