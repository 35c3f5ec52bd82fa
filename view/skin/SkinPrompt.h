#pragma once

// Every nested event loop the skin opens (menus, file dialogs, message boxes) goes
// through this one object, so tests can install a fake that answers at once.
#include <QPoint>
#include <QString>

class QAbstractButton;
class QAction;
class QDialog;
class QMenu;
class QMessageBox;
class QWidget;

namespace dj::view {

class SkinPrompt
{
public:
    virtual ~SkinPrompt() = default;

    // The prompt in force: the installed one, else the real dialogs.
    static SkinPrompt& instance();
    // Installs a prompt (not owned); null puts the real dialogs back.
    static void install(SkinPrompt* prompt);

    virtual QAction* execMenu(QMenu& menu, const QPoint& globalPos);
    // The button the user clicked, or null when the box was escaped.
    virtual QAbstractButton* execMessageBox(QMessageBox& box);
    virtual int execDialog(QDialog& dialog);
    virtual QString getSaveFileName(
        QWidget* parent, const QString& title, const QString& proposal, const QString& filter);
    virtual QString getOpenFileName(
        QWidget* parent, const QString& title, const QString& folder, const QString& filter);
    // A folder, empty when cancelled.
    virtual QString getExistingDirectory(QWidget* parent, const QString& title, const QString& folder);
};

} // namespace dj::view
