/*
 * Opens the completer's popup, filtered by the field's current text, before the line edit handles
 * the focus event itself.
 */
#include "settings/vjing/VjingEdit.h"

#include <QCompleter>

namespace dj {

VjingEdit::VjingEdit(QWidget* parent)
    : QLineEdit(parent)
{ }

VjingEdit::~VjingEdit() = default;

void VjingEdit::focusInEvent(QFocusEvent* event)
{
    if (QCompleter* c = completer()) {
        c->setCompletionPrefix(text());
        c->complete();
    }
    QLineEdit::focusInEvent(event);
}

} // namespace dj
