#pragma once

#include "core/DJErrorEnum.h"

#include <QString>

namespace dj::dbase {

// One notice to the user through the library's send_error.
void sendImportNotice(dj::DJErrorEnum kind, const QString& text);

// The text with the characters XML 1.0 does not allow dropped.
QString xmlSafe(const QString& text);

} // namespace dj::dbase
