// Dragging the loaded track away from a deck's top bar.
#include "view/main/deck/SongInfoDragzone.h"

#include "core/DragAndDrop.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Simulates mouse drags on a zone built for deck 2 and records what would be dragged. The replaced
// drag runner decodes the drag's mime data into a member and counts the call, so no blocking drag
// loop starts.
class SongInfoDragZoneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SongInfoDragzone::dragRunner() = [this](QDrag* drag) {
            dj::getDNDDataFromMime(dragged, drag->mimeData());
            ++drags;
        };
        zone.resize(300, 40);
    }
    void TearDown() override
    {
        // The runner is shared beyond this fixture and the one from SetUp() captures this, so it
        // must be replaced before the fixture is destroyed. The new one executes the drag for
        // real.
        SongInfoDragzone::dragRunner() = [](QDrag* drag) { drag->exec(Qt::MoveAction); };
    }
    void drag(Qt::MouseButton button, int distance)
    {
        QTest::mousePress(&zone, button, Qt::NoModifier, QPoint(10, 10));
        // A move event carries no button of its own; the held button goes into the buttons state,
        // which is the argument after it.
        QMouseEvent move(QEvent::MouseMove, QPointF(10 + distance, 10), zone.mapToGlobal(QPointF(10 + distance, 10)),
            Qt::NoButton, button, Qt::NoModifier);
        QApplication::sendEvent(&zone, &move);
        QTest::mouseRelease(&zone, button, Qt::NoModifier, QPoint(10 + distance, 10));
    }

    SongInfoDragzone zone {2, nullptr};
    DragAndDropData dragged;
    int drags = 0;
};

TEST_F(SongInfoDragZoneTest, OnlyALongLeftDragOfATrackStartsADrag)
{
    // Two pixels past the threshold here and two short of it below: with a start distance of 10,
    // the drags cover 12 and 8 pixels.
    const int far = QApplication::startDragDistance() + 2;
    drag(Qt::LeftButton, far); // no track yet
    EXPECT_EQ(drags, 0);
    zone.setTrackID(QStringLiteral("/music/a.mp3"));
    drag(Qt::RightButton, far);
    drag(Qt::LeftButton, QApplication::startDragDistance() - 2);
    EXPECT_EQ(drags, 0);
    EXPECT_FALSE(zone.isDragArmed());
    drag(Qt::LeftButton, far);
    ASSERT_EQ(drags, 1);
    EXPECT_EQ(dragged.source, 2);
    EXPECT_EQ(dragged.path, QStringLiteral("/music/a.mp3"));
    EXPECT_FALSE(zone.isDragArmed());
}

} // namespace
