#include "tools/names/NameBoxes.h"

#include "dbase/FPlaylistDatabase.h"
#include "dbase/InternalPlaylist.h"
#include "view/widgets/ModalDialogManager.h"
#include "view/widgets/NameDialogStyle.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace dj::names {

NameRow makeNameRow(QDialog* dialog, int editWidth)
{
    const char* context = dialog->metaObject()->className();
    NameRow row {new QLineEdit, new QPushButton(QCoreApplication::translate(context, "Ok"), dialog),
        new QPushButton(QCoreApplication::translate(context, "Cancel"), dialog)};
    const QString buttons = namestyle::buttonSheet("height: 20px; width: 75px;");
    row.ok->setStyleSheet(buttons);
    row.cancel->setStyleSheet(buttons);
    auto* layout = new QHBoxLayout(dialog);
    row.edit->setFixedWidth(editWidth);
    layout->addWidget(row.edit);
    layout->addWidget(row.cancel);
    layout->addWidget(row.ok);
    row.ok->setDefault(true);
    return row;
}

void queueRefusal(QWidget* dialog, const QString& title, const QString& text, const QString& sheet)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::NoButton, dialog);
    QPushButton* ok = box->addButton(QMessageBox::Ok);
    box->setEscapeButton(ok);
    box->setStyleSheet(sheet);
    ok->setStyleSheet(namestyle::buttonSheet("height: 23px;"));
    ModalDialogManager::instance()->addDialog(box);
}

bool nameTaken(const QString& parentPath, const QString& name)
{
    using namespace dj::dbase;
    const QString fullPath = InternalPlaylist(PLAYLIST_TYPE_PLAYLIST, parentPath, name, QString()).getFullPath();
    return bool(FPlaylistDatabase::getInstance()->getPlaylistByFullPath(fullPath));
}

} // namespace dj::names
