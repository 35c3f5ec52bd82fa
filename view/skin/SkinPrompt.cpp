/*
 * Forwards each request to the matching Qt call, which blocks until the user answers. Callers go
 * through instance(), and the methods are virtual, so an installed subclass receives the requests
 * instead.
 */
#include "view/skin/SkinPrompt.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>

namespace dj::view {

namespace {

// Not owned: install null before destroying the installed prompt, or instance() returns a dangling
// reference.
SkinPrompt* g_installed = nullptr;

} // namespace

SkinPrompt& SkinPrompt::instance()
{
    static SkinPrompt real;
    // Decided on each call, so a reference kept from earlier misses a later install.
    return g_installed ? *g_installed : real;
}

void SkinPrompt::install(SkinPrompt* prompt)
{
    g_installed = prompt;
}

QAction* SkinPrompt::execMenu(QMenu& menu, const QPoint& globalPos)
{
    return menu.exec(globalPos);
}

QAbstractButton* SkinPrompt::execMessageBox(QMessageBox& box)
{
    box.exec();
    return box.clickedButton();
}

int SkinPrompt::execDialog(QDialog& dialog)
{
    return dialog.exec();
}

QString SkinPrompt::getSaveFileName(
    QWidget* parent, const QString& title, const QString& proposal, const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, title, proposal, filter);
}

QString SkinPrompt::getOpenFileName(QWidget* parent, const QString& title, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

QString SkinPrompt::getExistingDirectory(QWidget* parent, const QString& title, const QString& folder)
{
    return QFileDialog::getExistingDirectory(parent, title, folder, QFileDialog::ShowDirsOnly);
}

} // namespace dj::view
