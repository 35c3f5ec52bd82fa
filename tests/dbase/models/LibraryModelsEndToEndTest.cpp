/*
 * Takes a library from a database file to painted pixels: tracks are saved, loaded again after a
 * restart, then sorted, searched and drawn through the table model, header and delegate. Each
 * stage works on the result of the one before, so the expected rows depend on the generated values
 * and on the sort staying in force during the search.
 */
#include "ModelsFixture.h"

#include "core/ConstantsTables.h"
#include "core/TextContrast.h"
#include "dbase/models/TrackHeaderView.h"
#include "dbase/models/TrackItemDelegate.h"

#include <QTableView>

using namespace dj::dbase;
using quvara::test::ModelsFixture;

namespace {
class LibraryModelsEndToEnd : public ModelsFixture
{ };
} // namespace

TEST_F(LibraryModelsEndToEnd, StoredLibrarySortedSearchedAndDrawn)
{
    // A real library file with 30 generated tracks, loaded as a new session would.
    db()->CheckDatabase(db()->GetDatabasePath());
    TrackList generated;
    // The tempos run from 120 to 124 in turn, six tracks each, so the title has to settle the
    // order within a tempo.
    for (int i = 0; i < 30; ++i) {
        auto t = TrackPtr::create(QFileInfo(makeFile(musicFolder() + QString("/track%1.mp3").arg(i))), false, false);
        // Padded to two digits so that text order matches number order and "Song 1" is not a
        // prefix of "Song 01".
        t->setTag(ColTitle, QString("Song %1").arg(i, 2, 10, QChar('0')));
        t->setTag(ColArtist, "Artist");
        t->setTag(ColBpm, QString::number(120 + i % 5));
        t->setTag(ColKey, QString::number(i % 24));
        t->setTag(ColLength, "200");
        generated << t;
    }
    db()->SaveTracksToDB(generated);
    restart();
    db()->LoadDatabase(mainFile());
    db()->LoadTracksFromDb(nullptr, nullptr);
    QList<TrackPtr> loaded;
    for (const QString& path : db()->m_allTracksKeys())
        loaded << db()->m_allTracksValue(path);
    ASSERT_EQ(loaded.size(), 30);

    QTableView view;
    auto* header = new TrackHeaderView(&view, false);
    view.setHorizontalHeader(header);
    auto* delegate = new TrackItemDelegate(&view, -1, Qt::transparent, 0, false);
    view.setItemDelegate(delegate);
    auto* model = new SearchTableModel(&view, 0);
    view.setModel(model);
    model->ReplaceTracks(loaded, false);
    // The first indicator is the main key; the second orders rows with equal tempo.
    const SortIndicators indicators {{ColBpm, Qt::DescendingOrder}, {ColTitle, Qt::AscendingOrder}};
    model->sortTable(indicators);
    // The model does the sorting; the header is given the same indicators separately so that it
    // can show them.
    header->setSortIndicators(indicators);
    header->setSortIndicatorShown(true);
    ASSERT_EQ(model->rowCount(), 30);
    // 124 BPM first, titles ascending among them.
    EXPECT_EQ(model->data(model->index(0, ColTitle)).toString(), "Song 04");
    // A tempo of 124 needs i % 5 to be 4, so the order begins 04, 09, 14.
    EXPECT_EQ(model->data(model->index(1, ColTitle)).toString(), "Song 09");
    // 30 tracks of 200 seconds make 6000 seconds, which is 1:40:00.
    EXPECT_EQ(model->GetTotalTimeString(), "30 songs, 1:40:00");

    model->SearchTrack("Song 1", SEARCHBY_TITLE);
    // Matches Song 10 to Song 19. Of these only 14 and 19 have 124 BPM, so 14 leads if the sort
    // order is kept.
    ASSERT_EQ(model->rowCount(), 10);
    EXPECT_EQ(model->data(model->index(0, ColTitle)).toString(), "Song 14");

    // The Key cell of the first row is drawn in the key's colour.
    for (int c = 0; c < 39; ++c)
        view.setColumnHidden(c, c != ColTitle && c != ColKey);
    // Only the title and key columns are left visible, which brings the key cell into the grabbed
    // area.
    view.resize(600, 300);
    view.show();
    const QImage image = view.viewport()->grab().toImage();
    const QRect cell = view.visualRect(model->index(0, ColKey));
    const TrackPtr first = model->data(model->index(0, 0), kTrackRole).value<TrackPtr>();
    // The key's colour, held to a readable contrast on the row (a dark blue is lightened).
    const QColor keyColour = dj::colourWithContrast(
        QColor::fromString(QLatin1String(dj::openKeyColors[size_t(first->getKey())])), QColor(0x11, 0x11, 0x11), 5.5, true);
    int coloured = 0;
    // The cell rectangle is in logical pixels and the image in device pixels, so on a display with
    // ratio 2 the bounds must be doubled.
    const qreal ratio = image.devicePixelRatio();
    for (int y = int(cell.top() * ratio); y < int(cell.bottom() * ratio); ++y)
        for (int x = int(cell.left() * ratio); x < int(cell.right() * ratio); ++x)
        {
            // Glyph edges are blended with the background; their cores carry the colour.
            const QColor c(image.pixel(x, y));
            // A pixel counts when its three channel differences add up to less than 60: 15 off in
            // each channel (45) passes, 20 in each (60) does not.
            coloured += std::abs(c.red() - keyColour.red()) + std::abs(c.green() - keyColour.green())
                    + std::abs(c.blue() - keyColour.blue()) < 60;
        }
    EXPECT_GT(coloured, 5) << "key colour " << keyColour.name().toStdString();
}
