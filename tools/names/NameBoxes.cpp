/*
 * Builds the widgets and makes the name tests that both name dialogs use. A dialog calls
 * makeNameRow once while it is set up and keeps the returned pointers; on OK it asks refusalOf and
 * then nameTaken, and passes a reason to showRefusal, which reveals the line that makeNameRow left
 * hidden.
 */
#include "tools/names/NameBoxes.h"

#include "core/QFNameValidator.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/InternalPlaylist.h"
#include "view/widgets/NameDialogStyle.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace dj::names {

NameRow makeNameRow(QDialog* dialog, int editWidth)
{
    // The button and label texts are translated in the context of the dialog's own class. Called
    // from a constructor, metaObject() answers for the class whose constructor is running.
    const char* context = dialog->metaObject()->className();
    NameRow row {new QLineEdit, new QPushButton(QCoreApplication::translate(context, "Ok"), dialog),
        new QPushButton(QCoreApplication::translate(context, "Cancel"), dialog),
        new QLabel(QCoreApplication::translate(context, "Name:"), dialog), new QLabel(dialog)};
    const QString buttons = namestyle::buttonSheet("height: 20px; width: 75px;");
    row.ok->setStyleSheet(buttons);
    row.cancel->setStyleSheet(buttons);
    row.label->setBuddy(row.edit);
    row.message->setObjectName(QStringLiteral("nameMessage"));
    row.message->setWordWrap(true);
    row.message->hide();
    auto* column = new QVBoxLayout(dialog);
    auto* line = new QHBoxLayout;
    row.edit->setFixedWidth(editWidth);
    line->addWidget(row.label);
    line->addWidget(row.edit);
    line->addWidget(row.cancel);
    line->addWidget(row.ok);
    // The field was created without a parent; joining the dialog's layout here makes it a child of
    // the dialog, which then deletes it.
    column->addLayout(line);
    column->addWidget(row.message);
    row.ok->setDefault(true);
    // Typing again takes the refusal away.
    QObject::connect(row.edit, &QLineEdit::textEdited, row.message, &QLabel::hide);
    return row;
}

void showRefusal(QLabel* message, const QString& text)
{
    message->setText(text);
    message->show();
}

QString refusalOf(const QString& name)
{
    if (name.trimmed().isEmpty())
        return {};
    // size() counts UTF-16 units, so an emoji outside the basic plane uses up two.
    if (name.size() > QFNameValidator::kMaxLength)
        return QCoreApplication::translate("NameBoxes", "A name may hold at most %1 characters.")
            .arg(QFNameValidator::kMaxLength);
    if (name.contains(u'/') || name.contains(u'\\'))
        return QCoreApplication::translate("NameBoxes", "A name may not hold \"/\" or \"\\\".");
    return {};
}

bool nameTaken(const QString& parentPath, const QString& name)
{
    using namespace dj::dbase;
    // This temporary record only composes the path. Its type is the playlist one for folders too,
    // since the lookup is given nothing but the path.
    const QString fullPath = InternalPlaylist(PLAYLIST_TYPE_PLAYLIST, parentPath, name, QString()).getFullPath();
    return bool(FPlaylistDatabase::getInstance()->getPlaylistByFullPath(fullPath));
}

} // namespace dj::names
