#pragma once

#include <QByteArray>
#include <QString>

class QXmlStreamWriter;

namespace dj {

// Writes a user's file in one step (QSaveFile): completely or not at all, the former file
// kept on failure, readable by others (0644). On failure error (when given) says why.
bool saveUserFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Our XML files: no declaration, a document type, children indented by one blank.
void beginXmlFile(QXmlStreamWriter& out, const QString& documentType);
// The finished text as it goes to disk.
QByteArray xmlFileBytes(QByteArray written);

} // namespace dj
