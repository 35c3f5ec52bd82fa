#pragma once

#include <QByteArray>
#include <QString>

namespace dj {

// Writes a user's file in one step (QSaveFile): completely or not at all, the former file
// kept on failure, readable by others (0644). On failure error (when given) says why.
bool saveUserFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace dj
