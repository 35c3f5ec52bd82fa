#pragma once

// What the two name dialogs share: their row of label, field and buttons, the line under it
// that says why a name was refused, and the tests of a name.
#include <QString>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace dj::names {

struct NameRow
{
    QLineEdit* edit;
    QPushButton* ok;
    QPushButton* cancel;
    QLabel* label; // "Name:", the field's buddy
    QLabel* message; // hidden until a name is refused; object name "nameMessage"
};
// Lays out "Name:", the field (of the given width), "Cancel" and the default "Ok" in the
// dialog, the buttons with the dark look, and the refusal line under them.
NameRow makeNameRow(QDialog* dialog, int editWidth);

// Shows why the name was refused in the dialog itself, which stays open and keeps what was
// typed; the next edit hides it.
void showRefusal(QLabel* message, const QString& text);

// Why a non-empty name cannot name a playlist or folder (too long, a path separator in it);
// empty when it can, and for an empty name (each dialog words that refusal itself).
QString refusalOf(const QString& name);

// True when the library holds an item of that name in the playlist-tree folder parentPath
// (names compare exactly).
bool nameTaken(const QString& parentPath, const QString& name);

} // namespace dj::names
