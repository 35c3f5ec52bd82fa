// Deck 1's preparation panel: grid-mode caption and editable tempo follow the beat-grid
// kind, the hot-cue block and the fixed heights.
#include "view/main/sampler/Prepare.h"

#include "core/global_settings.h"
#include "view/main/deck/HotCueButton.h"
#include "view/main/skin/skin_element_classes.h"
#include "view/skin/SvgView.h"
#include "view/skin/textzone_view.h"
#include "view/widgets/SvgButton.h"

#include <QGridLayout>
#include <QImage>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace dj;
using namespace dj::view;

namespace {

// The settings are read as a whole copy, one entry is changed and the copy is written back, so the
// other general settings keep their values. Entry 0 of bpmType belongs to deck 1. The change is
// global and lasts beyond the calling test unless it is put back.
void setDeck1Kind(int kind)
{
    cfg_gen general = global_settings.general.get();
    general.bpmType[0] = kind;
    global_settings.general.set(general);
}

TEST(PrepareTest, GridModeAndTempoFieldFollowTheBeatGridKind)
{
    struct Case
    {
        int kind;
        bool blocked;
        const char* caption;
        bool editable;
    };
    // Only kind 1 with editing unblocked leaves the tempo editable. Kinds 2 and 0 share the
    // dynamic caption, so the caption depends on the kind being 1, not on it being nonzero.
    const Case cases[] = {
        {1, false, "Linear", true},
        {1, true, "Linear", false},
        {2, false, "Dynamic", false},
        {0, false, "Dynamic", false},
    };
    // One panel goes through all the rows, so updateMode() must also undo an earlier state: the
    // field enabled by the first row has to be disabled again by the second.
    Prepare panel(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        setDeck1Kind(c.kind);
        global_settings.tempoEditBlocked = c.blocked;
        panel.updateMode();
        auto* mode = panel.findChild<SvgView*>(QStringLiteral("mode"));
        ASSERT_TRUE(mode);
        EXPECT_EQ(mode->svgButton()->text(), QString::fromLatin1(c.caption));
        EXPECT_EQ(panel.tempoField()->lineEditor()->isEnabled(), c.editable);
    }
    // These settings outlive the panel, so deck 1 goes back to the linear, unblocked state for
    // later tests in the same process.
    setDeck1Kind(1);
    global_settings.tempoEditBlocked = false;
}

TEST(PrepareTest, HotCuesFormTwoRowsOfFourAndHeightsStayFixed)
{
    Prepare panel(nullptr);
    QList<HotCueButton*> pads;
    for (int i = 0; i < 8; ++i) {
        // The panel is the pads' parent and deletes them; the list only borrows the pointers.
        pads << new HotCueButton(&panel,
            QStringLiteral("#212121#333333#282828#373737#141414;1;hot_cue;1;%1;#ffffff;"
                           "Open Sans,-1,15,5,50,0,0,0,0,0;53;10;0;0;center")
                .arg(i + 1),
            1, i + 1);
        // Rows count from 1 and columns from 0: i = 5, the sixth pad, lands in row 2, column 1.
        panel.addButton(pads.last(), i / 4 + 1, i % 4);
    }
    // The height asked for is 300 at both widths, yet the panel must come out at 146, and its
    // parts must not grow with the width either.
    for (int width : {900, 1920}) {
        panel.resize(width, 300);
        panel.show();
        // Forces the layout to run now, so the geometry read below is current and not left to a
        // later layout event.
        panel.layout()->activate();
        EXPECT_EQ(panel.height(), 146);
        EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("hFulltrack"))->height(), 40);
        EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("play"))->height(), 47);
        EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("leftJump"))->height(), 33);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(pads[i]->height(), 32);
            // Integer division finds the first pad of the row: i = 6 gives 6 / 4 * 4 = 4, so pad 6
            // must share the y of pad 4.
            EXPECT_EQ(pads[i]->y(), pads[i / 4 * 4]->y()) << i;
            // The first pad of a row has no left neighbour in that row to be compared with.
            if (i % 4) {
                EXPECT_GT(pads[i]->x(), pads[i - 1]->x()) << i;
            }
        }
        EXPECT_GT(pads[4]->y(), pads[0]->y());
    }
    // The frame over the tempo cell lets clicks reach the field.
    EXPECT_TRUE(panel.findChild<QWidget*>(QStringLiteral("border"))->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(PrepareTest, TempoCellFollowsTheTheme)
{
    // The cell behind the editable tempo is light in the light theme, as the rest of the panel.
    for (bool light : {false, true}) {
        SCOPED_TRACE(light);
        // Set before the panel is built, and a new panel is made on each pass, so the colours come
        // from construction under that theme.
        global_settings.lightTheme = light;
        Prepare panel(nullptr);
        panel.resize(1280, 146);
        const QImage image = panel.grab().toImage();
        auto* cell = panel.findChild<QWidget*>(QStringLiteral("background"));
        ASSERT_TRUE(cell);
        const QPoint corner = cell->mapTo(&panel, QPoint(2, 2));
        // qGray gives 0 to 255, so 128 splits dark from light: a level of 40 passes only in the
        // dark pass, 220 only in the light one.
        const int level = qGray(image.pixel(corner));
        EXPECT_EQ(level > 128, light) << level;
    }
    global_settings.lightTheme = false;
}

} // namespace
