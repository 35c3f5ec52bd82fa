#pragma once

#include "settings/effects/CustomSlider.h"
#include "settings/effects/FloatTripleSlider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QWidget>
#include <random>

namespace quvara::test {

// Moves every control of a filter pane as a user can: every row's three handles to both ends
// of the row's full range, every combo through all its entries and back to none, every check
// box both ways.
inline void moveEveryControl(QWidget* pane)
{
    for (FloatTripleSlider* row : pane->findChildren<FloatTripleSlider*>()) {
        CustomSlider* value = row->valueSlider();
        for (CustomSlider* handle : {row->minSlider(), row->maxSlider(), value}) {
            handle->setNewValue(value->minRangeValue());
            handle->setNewValue(value->maxRangeValue());
        }
    }
    for (QComboBox* combo : pane->findChildren<QComboBox*>()) {
        for (int i = combo->count() - 1; i >= -1; --i)
            combo->setCurrentIndex(i);
    }
    for (QCheckBox* box : pane->findChildren<QCheckBox*>()) {
        box->click();
        box->click();
    }
}

// Moves every control of a pane once, as a long seeded run can afford: one handle of each row
// to a random point of its full range, each combo to a random entry (or none), each check box
// clicked.
inline void moveEveryControlOnce(QWidget* pane, std::mt19937& random)
{
    std::uniform_real_distribution<float> where(-0.1f, 1.1f); // now and then past an end
    for (FloatTripleSlider* row : pane->findChildren<FloatTripleSlider*>()) {
        CustomSlider* value = row->valueSlider();
        const float low = value->minRangeValue();
        const float high = value->maxRangeValue();
        CustomSlider* handles[] = {row->minSlider(), row->maxSlider(), value};
        handles[random() % 3]->setNewValue(low + where(random) * (high - low));
    }
    for (QComboBox* combo : pane->findChildren<QComboBox*>())
        combo->setCurrentIndex(int(random() % unsigned(combo->count() + 1)) - 1);
    for (QCheckBox* box : pane->findChildren<QCheckBox*>())
        box->click();
}

} // namespace quvara::test
