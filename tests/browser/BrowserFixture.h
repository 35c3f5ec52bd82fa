#pragma once

// A library in the test's private HOME and browser settings that start empty.
#include "browser/TrackListView.h"
#include "browser/browser_view.h"
#include "core/ConstantsTables.h"
#include "core/settings_manager.h"
#include "dbase/models/ModelsFixture.h"

#include <QTest>
#include <QThreadPool>
#include <memory>

namespace quvara::test {

class BrowserFixture : public ModelsFixture
{
protected:
    void SetUp() override
    {
        ModelsFixture::SetUp();
        db();
        for (int n = 0; n < dj::TRACK_COLUMN_COUNT; ++n)
            setBrowser(QStringLiteral("SHOWCOL%1").arg(n), QString());
        for (const char* key : dj::searchByKeys)
            setBrowser(QString::fromLatin1(key), QString());
        setBrowser(QStringLiteral("sorted_column"), QString());
        setBrowser(QStringLiteral("sort_order"), QString());
        setBrowser(QStringLiteral("REPEAT"), QString());
        db()->SetPlaylist(QString(), false);
    }
    void TearDown() override
    {
        // The tree's folder checks and the panel's reset of the played marks run on the
        // global pool: none may outlive the test or the library it reads.
        QThreadPool::globalInstance()->waitForDone();
        ModelsFixture::TearDown();
    }

    static void setBrowser(const QString& key, const QString& value)
    {
        dj::settings_manager::instance()->set_property(dj::SETTINGS_BROWSER, key, value);
    }
    static QString browser(const QString& key)
    {
        return dj::settings_manager::instance()->get_property(dj::SETTINGS_BROWSER, key);
    }
    static QString column(int n) { return browser(QStringLiteral("SHOWCOL%1").arg(n)); }

    // Tracks with existing files, titled "t0", "t1", ... in the given order.
    QList<dj::dbase::TrackPtr> tracks(const QStringList& titles)
    {
        QList<dj::dbase::TrackPtr> list;
        for (const QString& title : titles)
            list << track(makeFile(musicFolder() + "/" + title + ".wav"), {title, "artist " + title});
        return list;
    }

    // The panel as the pictures and contrast tests see it: 1400 x 520, the list in its table,
    // shown, one row selected.
    static std::unique_ptr<dj::view::browser_view> shownPanel(const QList<dj::dbase::TrackPtr>& list, int selectedRow)
    {
        auto panel = std::make_unique<dj::view::browser_view>(
            nullptr, QStringLiteral("default;Roboto,9,-1,5,50,0,0,0,0,0;#000000"));
        panel->resize(1400, 520);
        panel->table()->UpdateView(QString(), dj::dbase::CATEGORY(5), QVariant::fromValue(list));
        panel->show();
        QTest::qWait(50);
        panel->table()->selectRow(selectedRow);
        panel->table()->updateIfNeeded();
        QTest::qWait(20);
        return panel;
    }

    static void show(dj::view::TrackListView& table, QList<dj::dbase::TrackPtr> list)
    {
        table.UpdateView(QString(), dj::dbase::CATEGORY(178), QVariant::fromValue(list));
    }
    static QStringList shownTitles(const dj::view::TrackListView& table)
    {
        QStringList out;
        for (int r = 0; r < table.model()->rowCount(); ++r)
            out << table.model()->index(r, dj::dbase::ColTitle).data(dj::dbase::kTrackRole)
                       .value<dj::dbase::TrackPtr>()->getTag(dj::dbase::ColTitle);
        return out;
    }
};

} // namespace quvara::test
