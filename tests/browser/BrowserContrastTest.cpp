// Every text of the browser panel reads against what it is drawn on, in both themes and
// after the theme is switched back and forth: the panel is rendered offscreen and the
// glyph and background pixels of its rows are measured.
#include "BrowserFixture.h"

#include "browser/CategoryItem.h"
#include "browser/CategoryList.h"
#include "browser/ExplorerTreeView.h"
#include "browser/browser_view.h"
#include "core/TextContrast.h"
#include "core/global_settings.h"
#include "dbase/SqlConnections.h"
#include "dbase/models/BrowserModel.h"
#include "support/GlyphContrast.h"
#include "view/widgets/invertWidget.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTest>


namespace {

using namespace dj;
using namespace dj::dbase;
using dj::view::browser_view;
using dj::view::CategoryItem;
using dj::view::ExplorerTreeView;
using dj::view::TrackListView;

quvara::test::GlyphContrast measure(const QImage& image, const QRect& rect)
{
    return quvara::test::glyphContrast(
        image, rect, [](QRgb a, QRgb b) { return contrastRatio(QColor(a), QColor(b)); });
}

class BrowserContrast : public quvara::test::BrowserFixture
{
protected:
    void SetUp() override
    {
        BrowserFixture::SetUp();
        QStringList titles;
        for (int n = 0; n < 8; ++n)
            titles << QStringLiteral("Readable %1").arg(n);
        list = tracks(titles);
        // Rows 3 and 6 lost their files: they are drawn greyed.
        QFile::remove(list[3]->getTag(ColAbsolutePath));
        QFile::remove(list[6]->getTag(ColAbsolutePath));
    }
    void TearDown() override
    {
        panel.reset();
        // What the closed panels stored is not the next test's first start.
        setBrowser(QStringLiteral("browser-sizes"), QString());
        global_settings.lightTheme = false;
        SqlConnections::watchThread(nullptr);
        BrowserFixture::TearDown();
    }

    void build()
    {
        panel = shownPanel(list, 1);
        // A click on the table turns the alternating rows on, as a person's first click does.
        panel->table()->setAlternatingRowColors(true);
        panel->table()->updateIfNeeded();
        QTest::qWait(20);
    }

    // The theme button's press, as the main window then inverts its style sheets.
    void switchTheme()
    {
        panel->toggleLightTheme();
        dj::view::invertWidget(panel.get());
        panel->updateMode();
        panel->table()->updateIfNeeded();
        QTest::qWait(20);
    }

    // Every text area of the panel that shows text, with what it is.
    void expectReadable(const char* when)
    {
        const QImage image = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
        struct Area
        {
            QString what;
            QRect rect;
        };
        QList<Area> areas;
        TrackListView* table = panel->table();
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QRect cell = table->visualRect(table->model()->index(row, ColTitle));
            areas.append({QStringLiteral("table row %1").arg(row),
                QRect(table->viewport()->mapTo(panel.get(), cell.topLeft()), cell.size()).adjusted(0, 0, -1, -2)});
        }
        ExplorerTreeView* tree = panel->tree();
        for (QModelIndex index = tree->model()->index(0, 0); index.isValid(); index = tree->indexBelow(index)) {
            if (index.data().toString().isEmpty())
                continue;
            const QRect row = tree->visualRect(index);
            if (!tree->viewport()->rect().intersects(row))
                continue;
            areas.append({"tree \"" + index.data().toString() + "\"",
                QRect(tree->viewport()->mapTo(panel.get(), row.topLeft()), row.size())});
        }
        for (const QLabel* label : panel->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().trimmed().isEmpty() || !qobject_cast<CategoryItem*>(label->parentWidget()))
                continue;
            areas.append({"category \"" + label->text() + "\"",
                QRect(label->mapTo(panel.get(), QPoint(0, 0)), label->size())});
        }
        ASSERT_GE(areas.size(), 10) << when;
        double worst = 100.0;
        QString worstWhat;
        for (const Area& area : areas) {
            const quvara::test::GlyphContrast m = measure(image, area.rect);
            if (m.ratio < worst) {
                worst = m.ratio;
                worstWhat = area.what;
            }
            EXPECT_GE(m.ratio, 4.5) << when << ": " << area.what.toStdString() << " on "
                                    << QColor(m.background).name().toStdString();
        }
        std::printf("[contrast] %s: lowest %.2f (%s) of %d texts, bound >= 4.5\n", when, worst,
            qPrintable(worstWhat), int(areas.size()));
    }

    QList<TrackPtr> list;
    std::unique_ptr<browser_view> panel;
};

TEST_F(BrowserContrast, EveryTextReadsInBothThemesAndAfterSwitchingBothWays)
{
    build();
    expectReadable("dark");
    switchTheme();
    expectReadable("dark, switched to light");
    switchTheme();
    expectReadable("switched back to dark");
    switchTheme();
    expectReadable("light again");
    panel.reset();
    global_settings.lightTheme = true;
    build();
    expectReadable("light from the start");
}

} // namespace
