/*
 * Builds a small modal-style form and links its two fields to strings that live with the caller.
 * The constructor does all the work: it prepares the style sheets, lays out the fields, attaches
 * the folder completer and finally makes the connections. From then on each change of a field is
 * written straight to the caller's string, and the button merely closes the dialog.
 */
#include "settings/vjing/VjingDialog.h"

#include "core/ConstantsTables.h"
#include "core/global_settings.h"
#include "settings/vjing/VjingEdit.h"
#include "settings/vjing/VjingStyle.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace dj {

// title and folder are kept by reference in the connections below, so both strings must outlive
// the dialog.
VjingDialog::VjingDialog(QString& title, QString& folder, QList<QString> folders, QWidget* parent)
    : QDialog(parent)
{
    auto* grid = new QGridLayout(this);
    setStyleSheet(global_settings.convertStyleSheetIfLightTheme(commonDialogStyleSheet()));
    const QString label = vjing_style::sheet(QStringLiteral(
        "QLabel { color: #b3b3b3; font-family: \"Roboto Bold\"; font-size: 11px; background: none; }"), true);
    // The QMenu rules are for the field's context menu, which is created as its child and so picks
    // up this sheet.
    const QString field = vjing_style::sheet(QStringLiteral(
        "QLineEdit { background: qradialgradient(cx:0.5, cy:0.5, radius:1, fx:0.5, fy:0.5, stop:0 #212121, "
        "stop:1 #121212); color: #b3b3b3; selection-color: #ffffff; selection-background-color: #60b1d6; "
        "border: 1px solid #333333; font-family: \"Roboto Bold\"; font-size: 11px; }"
        "QMenu::item { color: #ffffff; } QMenu::item:disabled { color: #a9a9a9; }"), true);
    const QString popup = vjing_style::sheet(QStringLiteral(
        "QListView { border: 1px solid #000000; background-color: #191919; color: #ffffff; }"
        "QListView::item:selected, QListView::item:hover { background-color: #2b2b2b; }"), true);
    const QString button = vjing_style::sheet(QStringLiteral(
        "QPushButton { background-color: #191919; border: 1px solid #60b1d6; border-radius: 1px; padding: 6px; "
        "font-family: roboto; font-weight: bold; font-size: 12px; color: #b3b3b3; }"
        "QPushButton:hover { background-color: #2b2b2b; color: #ffffff; }"
        "QPushButton:pressed { background-color: #141414; color: #4C4C4C; }"
        "QPushButton:disabled { border-color: #111111; color: #4C4C4C; }"), true);

    auto* titleLabel = new QLabel(tr("Title:"), this);
    auto* folderLabel = new QLabel(tr("Folder:"), this);
    titleLabel->setStyleSheet(label);
    folderLabel->setStyleSheet(label);
    // The title field starts with the caller's text. The folder field is given none here, so
    // folder keeps its incoming value until that field changes.
    m_title = new QLineEdit(title, this);
    m_folder = new VjingEdit(this);
    m_title->setStyleSheet(field);
    m_folder->setStyleSheet(field);
    m_ok = new QPushButton(tr("Ok"), this);
    m_ok->setStyleSheet(button);
    grid->addWidget(titleLabel, 0, 0, 1, 1);
    grid->addWidget(folderLabel, 1, 0, 1, 1);
    grid->addWidget(m_title, 0, 1, 1, 2);
    grid->addWidget(m_folder, 1, 1, 1, 2);
    grid->addWidget(m_ok, 2, 2, 1, 1);

    auto* completer = new QCompleter(folders, this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    // The suggestion list is a view of its own, so it is styled directly and not through the
    // field's sheet.
    completer->popup()->setStyleSheet(popup);
    m_folder->setCompleter(completer);

    connect(m_ok, &QPushButton::released, this, &QDialog::accept);
    // textChanged also fires for changes made by code, unlike textEdited. Typing "ab" stores "a"
    // and then "ab". Cancelling does not restore the old values, so the caller should use the
    // strings only after the dialog was accepted.
    connect(m_title, &QLineEdit::textChanged, this, [&title](const QString& text) { title = text; });
    connect(m_folder, &QLineEdit::textChanged, this, [&folder](const QString& text) { folder = text; });
}

VjingDialog::~VjingDialog() = default;

} // namespace dj
