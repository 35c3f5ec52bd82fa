/*
 * Drives the tempo dialog by calling its slots and accept directly on a track built in memory. One
 * track is used throughout, so each step starts from the tempo the step before it stored.
 */
#include "dbase/models/EditBPMDialog.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using namespace dj::dbase;

TEST(EditBPMDialog, ButtonsNudgeTheFieldAndOkStoresOnlyATempo)
{
    auto track = TrackPtr::create(true);
    track->setTag(ColBpm, "120");
    EditBPMDialog dialog(track, nullptr);
    EXPECT_EQ(dialog.size(), QSize(320, 94));
    QLineEdit* field = dialog.bpmField();
    EXPECT_EQ(field->text(), "120");

    struct Case
    {
        const char* start;
        void (EditBPMDialog::*slot)();
        const char* expected;
    };
    // The nudge is 0.04: 120 becomes 120.04, while 0.02 stops at 0.00 instead of going negative.
    // Text that is no number counts as zero, so "word" goes up to 0.04.
    const Case cases[] = {{"120", &EditBPMDialog::IncreaseBPM, "120.04"}, {"120", &EditBPMDialog::HalfBPM, "60.00"},
        {"120", &EditBPMDialog::DoubleBPM, "240.00"}, {"0.02", &EditBPMDialog::DecreaseBPM, "0.00"},
        {"word", &EditBPMDialog::IncreaseBPM, "0.04"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        field->setText(c.start);
        (dialog.*c.slot)();
        EXPECT_EQ(field->text(), c.expected);
    }

    // A word is refused and the dialog stays open.
    dialog.show();
    field->setText("fast");
    dialog.accept();
    EXPECT_EQ(track->getTag(ColBpm), "120");
    EXPECT_TRUE(dialog.isVisible());
    field->setText("128.375");
    dialog.accept();
    EXPECT_EQ(track->getTag(ColBpm), "128.375");
    EXPECT_FALSE(dialog.isVisible());

    // Ok on an unchanged field marks nothing.
    track->m_modified = false;
    EditBPMDialog again(track, nullptr);
    again.accept();
    EXPECT_FALSE(track->m_modified.load());
}
