/*
 * Builds the deck's tempo field from a fixed descriptor and enables its editor according to the
 * grid type.
 */
#include "view/main/skin/skin_element_classes.h"

#include "core/global_settings.h"

#include <QLineEdit>

namespace dj::view {

textzone_bpm_editable_deck::textzone_bpm_editable_deck(QWidget* parent)
    : skin_textzones(parent, QStringLiteral("1;1;0;%Pbpm;#00ff00;Open Sans,-1,12,5,70,0,0,0,0,0;1;1;center;65;30;0;0"))
{ }

void textzone_bpm_editable_deck::updateMode(int bpmType)
{
    QLineEdit* editor = lineEditor();
    if (!editor)
        return;
    // The block is read at this moment, so a later change shows at the next updateMode call.
    editor->setEnabled(bpmType == 1 && !global_settings.tempoEditBlocked.load());
}

} // namespace dj::view
