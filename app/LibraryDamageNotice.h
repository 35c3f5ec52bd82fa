#pragma once

// Tells the person at the window about a library file found damaged: the notice in the
// window's alert line, and a popup that gives it and offers the backup when one can take the
// file's place (the program restarts to put it in place before the library opens).
#include "dbase/FPlaylistDatabase.h"

#include <functional>

class QMainWindow;
class QWidget;

namespace dj::main {

// The popup that gives the report's notice and offers its backup when it has one. Restore
// asks the next start to put the backup in place and calls restart.
QWidget* makeDamagePopup(const dj::dbase::FPlaylistDatabase::DamageReport& report, const std::function<void()>& restart);

// Sends each report's notice to the window and queues its popup over it.
void tellOfDamagedLibraries(QMainWindow* window, const QList<dj::dbase::FPlaylistDatabase::DamageReport>& reports);

} // namespace dj::main
