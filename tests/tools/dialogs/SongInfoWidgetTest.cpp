/*
 * Tests the track information panel, first on its own and then inside the track browser. A test
 * hands a track to setCurrentTrack(), reads cells and fields by object name, and clicks Ok to have
 * the edits written back to that same track. In the browser tests the widget is registered before
 * the browser is built, and the browser then refills it on track news and settings messages. The
 * notation of keys is a global setting, which TearDown restores.
 */
#include "tools/dialogs/SongInfoWidget.h"

#include "browser/SidePanelTools.h"
#include "browser/TrackListView.h"
#include "browser/browser_view.h"
#include "core/AudioRecords.h"
#include "core/global_settings.h"
#include "dbase/LoadedLibraryFixture.h"
#include "dbase/models/EditBPMDialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTableWidget>

using namespace dj::dbase;

namespace {

class SongInfoWidgetTest : public quvara::test::LoadedLibraryFixture
{
protected:
    void TearDown() override
    {
        dj::global_settings.general.set(m_general);
        LoadedLibraryFixture::TearDown();
    }
    // The settings are read, changed and set as a whole, so the other general settings keep their
    // values. A panel already filled is refreshed by the test itself, through updateTables() or a
    // settings message.
    void setNotation(bool standard)
    {
        auto general = dj::global_settings.general.get();
        general.tonalityStandardNotation = standard;
        dj::global_settings.general.set(general);
    }
    // The key is the stored number as text, for instance "5", not a name in either notation. An
    // empty bpm makes a track without a tempo.
    TrackPtr addTrack(const QString& name, const QString& bpm, const QString& key)
    {
        const QString path = makeFile(musicFolder() + "/" + name + ".mp3");
        auto track = TrackPtr::create(QFileInfo(path), false, false);
        track->setTag(ColTitle, name);
        track->setTag(ColBpm, bpm);
        track->setTag(ColKey, key);
        track->setTag(ColLength, "200");
        db()->m_allTracksInsert(path, track);
        return track;
    }
    // Column 1 holds the values of the summary table. The title stands in column 0 of its own
    // table, so those calls pass 0. A cell without an item reads as an empty string, just like a
    // blank one.
    static QString cell(dj::SongInfoWidget& w, const char* table, int row, int column = 1)
    {
        const QTableWidgetItem* item = w.findChild<QTableWidget*>(table)->item(row, column);
        return item ? item->text() : QString();
    }

    dj::cfg_gen m_general = dj::global_settings.general.get();
};

} // namespace

TEST_F(SongInfoWidgetTest, ShowsTheTrackAndFollowsTheNotation)
{
    setNotation(true);
    const TrackPtr track = addTrack("Song", "124", "5");
    dj::SongInfoWidget info(nullptr);
    info.setCurrentTrack(track);
    auto* key = info.findChild<QComboBox*>("keyCombo");
    EXPECT_EQ(cell(info, "titleTable", 1, 0), "Song");
    EXPECT_EQ(key->currentText(), "D  Maj");
    EXPECT_EQ(info.findChild<QLineEdit*>("energyField")->text(), "");
    EXPECT_EQ(info.getCurrentTrackPath(), track->getTag(ColAbsolutePath));
    setNotation(false);
    // The stored key stays "5"; only its name changes, from "D  Maj" to "3D".
    info.updateTables();
    EXPECT_EQ(key->currentText(), "3D");

    // The same unchanged track again keeps what was typed.
    info.findChild<QTableWidget*>("titleTable")->item(1, 0)->setText("Typed");
    info.setCurrentTrack(track);
    EXPECT_EQ(cell(info, "titleTable", 1, 0), "Typed");

    struct Case
    {
        const char* key;
        const char* path;
        int index;
        const char* location;
    };
    // Key "99" is out of range and "x" is no number, so neither selects an entry, while "0"
    // selects the first. The location follows from the path's scheme, in lower or upper case.
    const Case cases[] = {
        {"99", "soundcloud://123", -1, "SoundCloud"},
        {"x", "TIDAL://9", -1, "Tidal"},
        {"0", "BEATPORT://5", 0, "Beatport"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // No such file is made and the track is not put in the library. Its path tag is replaced
        // next, so the panel sees a streaming address.
        auto other = TrackPtr::create(QFileInfo(musicFolder() + "/o.mp3"), false, false);
        other->setTag(ColAbsolutePath, c.path);
        other->setTag(ColKey, c.key);
        info.setCurrentTrack(other);
        EXPECT_EQ(key->currentIndex(), c.index);
        EXPECT_EQ(cell(info, "summaryTable", 11), c.location);
    }
}

TEST_F(SongInfoWidgetTest, OkWritesTheEditsButNotThePlaceholderBpm)
{
    const TrackPtr noBpm = addTrack("Loose", "", "3");
    dj::SongInfoWidget info(nullptr);
    // applyChanges has overloads, so the one carrying a control_value has to be picked by its
    // type.
    QSignalSpy applied(&info, qOverload<dj::control_value>(&dj::view::SongInfoTool::applyChanges));
    QSignalSpy cancelled(&info, &dj::view::SongInfoTool::cancelChanges);
    info.findChild<QPushButton*>("okButton")->click();
    EXPECT_EQ(cancelled.size(), 1); // no track yet

    info.setCurrentTrack(noBpm);
    // Filling the panel must not write to the track; otherwise the placeholder checks below would
    // start from a track that has a tempo.
    ASSERT_TRUE(noBpm->getTag(ColBpm).isEmpty());
    auto* bpm = info.findChild<QLineEdit*>("bpmField");
    // A track without a tempo is shown with 90.0, which is for display and must not be stored by
    // Ok.
    EXPECT_EQ(bpm->text(), "90.0");
    // Row 12 of the summary table is the comment.
    info.findChild<QTableWidget*>("summaryTable")->item(12, 1)->setText("nice");
    info.findChild<QPushButton*>("okButton")->click();
    EXPECT_EQ(noBpm->getComment(), "nice");
    EXPECT_TRUE(noBpm->getTag(ColBpm).isEmpty());
    // Neither a tempo nor a beat grid came from the placeholder, although the comment was written
    // by the same click.
    EXPECT_EQ(noBpm->beatCount(), 0);
    ASSERT_EQ(applied.size(), 1);
    const auto value = applied[0][0].value<dj::control_value>();
    // The message names the track by its absolute path, so the receiver can tell which one was
    // edited.
    EXPECT_EQ(value.text, QFileInfo(noBpm->getTag(ColAbsolutePath)).absoluteFilePath());
    EXPECT_EQ(value.extra.toInt(), 1);

    // A typed BPM is kept, and its grid built.
    bpm->clear();
    QTest::keyClicks(bpm, "128");
    info.findChild<QPushButton*>("okButton")->click();
    // The same field and button now do store the tempo, since 128 was typed and not filled in by
    // the panel.
    EXPECT_FLOAT_EQ(noBpm->getFloatBpm(), 128.0f);
    EXPECT_GT(noBpm->beatCount(), 0);
}

// A tempo typed in the Edit BPM dialog while the panel holds the track: given the track again,
// the panel shows the new tempo, and its OK keeps it rather than the one it showed before.
TEST_F(SongInfoWidgetTest, ATempoEditedElsewhereIsShownAndKept)
{
    const TrackPtr track = addTrack("Edited", "128", "5");
    dj::SongInfoWidget info(nullptr);
    info.setCurrentTrack(track);
    auto* bpm = info.findChild<QLineEdit*>("bpmField");
    EXPECT_EQ(bpm->text(), "128.0");

    EditBPMDialog dialog(track, nullptr);
    // The dialog writes to the same track object the panel holds, without telling the panel.
    dialog.bpmField()->setText("130");
    dialog.accept();
    ASSERT_EQ(track->getTag(ColBpm), "130");
    // This is the pointer the panel already has. An unchanged track would leave the fields alone
    // to protect typed text, so the panel has to notice that the tempo went from 128 to 130.
    info.setCurrentTrack(track);
    EXPECT_EQ(bpm->text(), "130.0");
    info.findChild<QPushButton*>("okButton")->click();
    EXPECT_FLOAT_EQ(track->getFloatBpm(), 130.0f);
}

// Each case changes the title on the track first and then sends three notices: for another track,
// for this path in upper case, and for this path as it is. Only the last may refill the panel, and
// only when the news is of a finished change.
TEST_F(SongInfoWidgetTest, TheBrowserRefillsItWhenItsTrackChanges)
{
    // Comes before the browser is built, because the browser gets its tool from the registry.
    dj::SongInfoWidget::registerWithBrowser();
    dj::view::browser_view panel(nullptr, "default;Roboto,9,-1,5,50,0,0,0,0,0;#000000");
    // Emptied again so that later tests do not inherit the tool. The panel made above already has
    // its own, as the cast below confirms.
    dj::view::SidePanelTools::registry() = dj::view::SidePanelTools();
    auto* info = qobject_cast<dj::SongInfoWidget*>(panel.songInfoTool());
    ASSERT_TRUE(info);
    const TrackPtr shown = addTrack("Shown", "124", "5");
    const TrackPtr other = addTrack("Other", "124", "5");
    info->setCurrentTrack(shown);

    // Makes a notifier for one kind of analysis message. The kind is copied into the inner
    // function, which is called long after this one has returned.
    const auto analysis = [&panel](int kind) {
        return [&panel, kind](const QString& path) {
            dj::AudioAnalyzeData message;
            message.kind = kind;
            message.path = path;
            panel.received_audio_property_changed(dj::AUDIO_ANALYZE_MESSAGE, 1, QVariant::fromValue(message));
        };
    };
    struct Case
    {
        const char* name;
        std::function<void(const QString&)> notify;
        bool refills;
    };
    const Case cases[] = {
        {"an edit finished in the track list", [&panel](const QString& path) { emit panel.table()->finishEdit(path); },
            true},
        {"an analysis finished", analysis(2), true},
        {"an analysis in progress", analysis(1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text left by the case before. The second case ends with "an analysis finished", and
        // the third, which does not refill, must still show that.
        const QString before = cell(*info, "titleTable", 1, 0);
        shown->setTag(ColTitle, QString::fromLatin1(c.name));
        c.notify(other->getTag(ColAbsolutePath));
        EXPECT_EQ(cell(*info, "titleTable", 1, 0), before); // another track's news
        c.notify(shown->getTag(ColAbsolutePath).toUpper());
        EXPECT_EQ(cell(*info, "titleTable", 1, 0), before); // paths compare exactly
        c.notify(shown->getTag(ColAbsolutePath));
        EXPECT_EQ(cell(*info, "titleTable", 1, 0), c.refills ? QString::fromLatin1(c.name) : before);
    }
}

// The panel's "Song Info" with the program's own tool: it shows the selected row, follows a
// notation change, and its Ok on a track without tempo stores the comment alone, closes the
// panel and tells the engine.
TEST_F(SongInfoWidgetTest, TheSongInfoButtonShowsTheSelectedRowAndItsOkClosesThePanel)
{
    setNotation(true);
    dj::SongInfoWidget::registerWithBrowser();
    dj::view::browser_view panel(nullptr, "default;Roboto,9,-1,5,50,0,0,0,0,0;#000000");
    dj::view::SidePanelTools::registry() = dj::view::SidePanelTools();
    panel.resize(1400, 700);
    panel.show();
    QList<TrackPtr> list;
    // Numbers are padded to two digits, t00 to t11, so that order by name and order in the list
    // agree. Row 3 is then t03, the one track without a tempo.
    for (int i = 0; i < 12; ++i)
        list << addTrack(
            QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')), i == 3 ? QString() : QStringLiteral("124"), "5");
    panel.table()->UpdateView(QString(), CATEGORY(178), QVariant::fromValue(list));
    panel.table()->selectRow(3);
    ASSERT_TRUE(panel.songInfoButton()->isEnabled());
    panel.songInfoButton()->setChecked(true);
    auto* info = qobject_cast<dj::SongInfoWidget*>(panel.songInfoTool());
    ASSERT_TRUE(info);
    // isVisible() means something here because the panel itself was shown; it needs each parent to
    // be visible too.
    EXPECT_TRUE(info->isVisible());
    EXPECT_EQ(cell(*info, "titleTable", 1, 0), "t03");
    // The table fits the side panel, its value column included, however long the path.
    QCoreApplication::processEvents();
    auto* summary = info->findChild<QTableWidget*>("summaryTable");
    // Both rectangles are mapped into the panel's coordinates, since the table and the side panel
    // have different parents and their own positions could not be compared.
    const QRect shown(summary->mapTo(&panel, QPoint(0, 0)), summary->size());
    const QRect side(panel.sidePanel()->mapTo(&panel, QPoint(0, 0)), panel.sidePanel()->size());
    std::printf("[song info] table %d px wide at %d, side panel %d px at %d; columns %d + %d in %d\n", shown.width(),
        shown.left(), side.width(), side.left(), summary->columnWidth(0), summary->columnWidth(1),
        summary->viewport()->width());
    EXPECT_LE(shown.right(), side.right());
    // Columns no wider than the viewport mean that the values can be read without scrolling
    // sideways.
    EXPECT_LE(summary->columnWidth(0) + summary->columnWidth(1), summary->viewport()->width());
    auto* key = info->findChild<QComboBox*>("keyCombo");
    EXPECT_EQ(key->currentText(), "D  Maj");
    setNotation(false);
    // Sent by hand, as setNotation() only stores the setting. The browser has to pass the news on
    // to its tool.
    panel.received_settings_changed(dj::SETTINGS_GENERAL);
    EXPECT_EQ(key->currentText(), "3D");

    // Attached just before the edit, so that actions sent while the panel was being set up do not
    // count towards the one expected.
    QSignalSpy actions(&panel, &dj::view::browser_view::do_action);
    info->findChild<QTableWidget*>("summaryTable")->item(12, 1)->setText("nice");
    info->findChild<QPushButton*>("okButton")->click();
    EXPECT_FALSE(panel.sidePanel()->isVisible());
    EXPECT_EQ(list[3]->getComment(), "nice");
    EXPECT_TRUE(list[3]->getTag(ColBpm).isEmpty());
    EXPECT_EQ(list[3]->beatCount(), 0);
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0][0].value<dj::UIActionEnum>(), dj::UIActionEnum::database);
    // Argument 0 says what kind of action it is and argument 2 carries the value, whose text is
    // the edited track's absolute path.
    EXPECT_EQ(actions[0][2].value<dj::control_value>().text,
        QFileInfo(list[3]->getTag(ColAbsolutePath)).absoluteFilePath());
}
