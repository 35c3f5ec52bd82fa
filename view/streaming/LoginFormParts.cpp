/*
 * Prepares the shell of a login form: a caller hands its bare widget to buildLoginForm, lays out
 * its own controls in the hidden area it gets back and shows that area itself, using centredRow
 * for controls that keep to the middle.
 */
#include "view/streaming/LoginFormParts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace dj::view {

QWidget* buildLoginForm(QWidget* form, const QString& name, const QString& title)
{
    form->setObjectName(name);
    form->setWindowTitle(title);
    form->resize(430, 425);
    form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    form->setMinimumSize(340, 425);
    form->setStyleSheet(QStringLiteral("background-color: transparent;"));
    auto* layout = new QVBoxLayout(form);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    auto* after = new QWidget(form);
    after->setObjectName(QStringLiteral("_afterLoginWidget"));
    layout->addWidget(after);
    after->hide();
    return after;
}

QHBoxLayout* centredRow(QWidget* widget)
{
    auto* row = new QHBoxLayout;
    // -1 leaves a side to Qt's default margin; just the top is forced to 0.
    row->setContentsMargins(-1, 0, -1, -1);
    row->addStretch(1);
    row->addWidget(widget);
    row->addStretch(1);
    return row;
}

} // namespace dj::view
