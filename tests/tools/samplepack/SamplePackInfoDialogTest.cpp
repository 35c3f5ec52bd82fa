/*
 * Tests the pack editor against a loaded library: what its lists show, what Ok stores in the
 * library's track and what it tells the sampler through send_ui_action. It also covers making a
 * new empty pack. Messages to the user are not answered here but read from the message boxes
 * waiting among the top-level widgets, so boxes from one step have to be deleted before the next
 * step counts them.
 */
#include "tools/samplepack/SamplePackInfoDialog.h"

#include "PackFixture.h"
#include "core/MetaTypes.h"
#include "core/SamplePackDescription.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "dbase/LoadedLibraryFixture.h"
#include "view/widgets/ModalDialogManager.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

using namespace dj::dbase;

namespace {

class SamplePackInfoDialogTest : public quvara::test::LoadedLibraryFixture
{
protected:
    void SetUp() override
    {
        LoadedLibraryFixture::SetUp();
        dj::registerCoreMetaTypes();
        pack.mode = dj::SAMPLE_PACK_SAVE_INFO;
        pack.pack.title = "Drums";
        pack.pack.bpm = 120.0f;
        pack.pack.key = 0;
        // The dialog finds the library's track by this path, so a test that wants the tags saved
        // has to insert a track under it.
        pack.pack.path = dj::get_sample_pack_directory() + "/Drums/default.djs";
        pack.quantizationSize = 2.0f;
        pack.quantization = true;
        pack.defaultType = dj::SAMPLE_GATE;
    }
    // Message boxes left by the test are deleted first, so the next test does not count them. The
    // general settings go back to their saved state before the base class takes the library down.
    void TearDown() override
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(widget))
                delete widget;
        ModalDialogManager::release();
        dj::global_settings.general.set(m_general);
        LoadedLibraryFixture::TearDown();
    }
    // Collects the text of each message box that exists at the moment, whether or not it is on
    // screen.
    static QStringList queuedPopups()
    {
        QStringList texts;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget))
                texts << box->text();
        return texts;
    }
    // Changes a copy of the settings and sets it back as a whole, so the other general options
    // stay as they are.
    void setNotation(bool standard)
    {
        auto general = dj::global_settings.general.get();
        general.tonalityStandardNotation = standard;
        dj::global_settings.general.set(general);
    }
    static QComboBox* combo(QDialog& d, const char* name) { return d.findChild<QComboBox*>(name); }

    dj::AUDIOPackInfo pack;
    // Read while the fixture is constructed, before SetUp or a test can change the settings, so
    // TearDown restores the state from before the test.
    dj::cfg_gen m_general = dj::global_settings.general.get();
};

} // namespace

TEST_F(SamplePackInfoDialogTest, ListsShowThePacksQuantisationKeyAndDefaultType)
{
    struct Case
    {
        bool on;
        float size;
        const char* shown;
        float read;
    };
    // Only an enabled size that the list offers is shown. 2 with quantisation off reads as OFF and
    // 0, and so does 3, which is switched on but is not among the choices.
    const Case cases[] = {{true, 2.0f, "2", 2.0f}, {false, 2.0f, "OFF", 0.0f}, {true, 3.0f, "OFF", 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        pack.quantization = c.on;
        pack.quantizationSize = c.size;
        SamplePackInfoDialog dialog(pack, {}, 1, nullptr);
        EXPECT_EQ(combo(dialog, "quantizationList")->currentText(), c.shown);
        EXPECT_EQ(dialog.getQuantizationSize(), c.read);
        EXPECT_EQ(combo(dialog, "defaultTypeList")->currentData().toInt(), int(dj::SAMPLE_GATE));
    }
    // Key 0 is shown as "A  Maj" in standard notation and as "4D" otherwise. Each dialog is built
    // after the switch so that its list uses the new notation.
    for (const auto& [standard, name] : {std::pair {true, "A  Maj"}, std::pair {false, "4D"}}) {
        setNotation(standard);
        SamplePackInfoDialog dialog(pack, {}, 1, nullptr);
        EXPECT_EQ(combo(dialog, "keyList")->currentText(), name);
    }
    // A key number outside the known ones falls back to "None" instead of selecting some other
    // key.
    pack.pack.key = 30;
    SamplePackInfoDialog outOfRange(pack, {}, 1, nullptr);
    EXPECT_EQ(combo(outOfRange, "keyList")->currentText(), "None");
}

TEST_F(SamplePackInfoDialogTest, OkStoresTagsButNoUnfinishedBpm)
{
    const QString path = makeFile(pack.pack.path);
    auto track = TrackPtr::create(QFileInfo(path), true, false);
    // This is the tempo that has to survive the first pass below.
    track->setTag(ColBpm, "120");
    db()->m_allTracksInsert(path, track);

    // The unfinished "4" goes first, while the track still holds "120"; the second pass then
    // replaces it with "128". The other way round, the first expectation would meet the wrong
    // value.
    for (const auto& [typed, stored] : {std::pair {"4", "120"}, std::pair {"128", "128"}}) {
        SCOPED_TRACE(typed);
        SamplePackInfoDialog dialog(pack, {}, 2, nullptr);
        QSignalSpy sent(&dialog, &SamplePackInfoDialog::send_ui_action);
        auto* bpm = dialog.findChild<QLineEdit*>("bpmEdit");
        bpm->clear();
        QTest::keyClicks(bpm, typed);
        combo(dialog, "defaultTypeList")->setCurrentIndex(4);
        // A press without a release is enough, since the button acts when it is pressed.
        QTest::mousePress(dialog.findChild<QPushButton*>("apply"), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(track->getTag(ColBpm), stored);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0][0].value<dj::UIActionEnum>(), dj::UIActionEnum::sampler_default_type);
        EXPECT_EQ(sent[0][1].toInt(), 2);
        // Row 4, chosen above, travels to the sampler in the extra field; the 2 before it is the
        // number given to the dialog's constructor.
        EXPECT_EQ(sent[0][2].value<dj::control_value>().extra.toInt(), 4);
    }
    EXPECT_EQ(track->getTag(ColTitle), "Drums");
    EXPECT_EQ(track->getTag(ColKey), "0");
    EXPECT_TRUE(queuedPopups().isEmpty());

    // A pack the library does not hold: the user is told, the sampler still hears of it.
    pack.pack.path = dj::get_sample_pack_directory() + "/Other/default.djs";
    SamplePackInfoDialog unknown(pack, {}, 2, nullptr);
    QSignalSpy sent(&unknown, &SamplePackInfoDialog::send_ui_action);
    QTest::mousePress(unknown.findChild<QPushButton*>("apply"), Qt::LeftButton);
    EXPECT_EQ(sent.size(), 1);
    EXPECT_EQ(queuedPopups(),
        QStringList({"The sample pack is not in the library: its title, tags and cover were not saved."}));

    // Samples put on the pads one by one make no pack: Ok tells of a loss only once a title
    // was typed.
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed);
        // The message from the unknown pack, or from the previous pass, would otherwise be counted
        // again.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(widget))
                delete widget;
        // A default record has no path and no title, like pads that were filled one by one.
        dj::AUDIOPackInfo loose;
        SamplePackInfoDialog dialog(loose, {}, 2, nullptr);
        // The title is an item of the first table nested inside songInfo, at row 1, column 0.
        if (typed)
            dialog.findChild<QTableWidget*>("songInfo")->findChildren<QTableWidget*>().value(0)->item(1, 0)->setText("Mine");
        QTest::mousePress(dialog.findChild<QPushButton*>("apply"), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(queuedPopups().size(), typed ? 1 : 0);
    }
}

// A pack without tempo or cover (a new one): the tempo field is empty, not "0", and the
// cover place shows the no-cover picture on the table, not a white button face.
TEST_F(SamplePackInfoDialogTest, APackWithoutTempoOrCoverShowsNeither)
{
    pack.pack.bpm = 0.0f;
    pack.coverPath.clear();
    SamplePackInfoDialog dialog(pack, {}, 1, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.findChild<QLineEdit*>("bpmEdit")->text(), "");
    auto* cover = dialog.findChild<QPushButton*>("coverButton");
    ASSERT_TRUE(cover);
    EXPECT_FALSE(cover->icon().isNull());
    const QImage face = cover->grab().toImage();
    // Samples every fourth pixel in both directions and counts those with a lightness above 230 of
    // 255. A face of 100 by 100 pixels gives 25 by 25, or 625 samples, so a white button would far
    // exceed the limit of 10, while a few bright spots in the picture are tolerated.
    int white = 0;
    for (int y = 0; y < face.height(); y += 4)
        for (int x = 0; x < face.width(); x += 4)
            white += QColor(face.pixel(x, y)).lightness() > 230;
    EXPECT_LT(white, 10) << "white samples of the cover place";
}

TEST_F(SamplePackInfoDialogTest, NewSamplePackTakesTheNextFreeName)
{
    const QString packs = dj::get_sample_pack_directory();
    // The plain name and "_1" are taken, so the search has to end at "_2".
    QDir().mkpath(packs + "/New sample pack");
    QDir().mkpath(packs + "/New sample pack_1");
    SamplePackInfoDialog dialog(pack, {}, 3, nullptr);
    QSignalSpy sent(&dialog, &SamplePackInfoDialog::send_ui_action);
    QTest::mousePress(dialog.findChild<QPushButton*>("butonNewEmpty"), Qt::LeftButton);
    // Making a new pack closes the dialog as rejected, as the edits to the current pack are not
    // applied; the load action carries the new pack instead.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    const QString description = packs + "/New sample pack_2/default.djs";
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0][0].value<dj::UIActionEnum>(), dj::UIActionEnum::load);
    EXPECT_EQ(sent[0][1].toInt(), 3);
    EXPECT_EQ(sent[0][2].value<dj::control_value>().text, description);
    dj::AudioMediaInfo info;
    float size = 0;
    bool on = false;
    // The null pointers stand for values this test does not ask for.
    ASSERT_TRUE(dj::getDJSFromXML(description, &info, nullptr, &size, &on, nullptr));
    EXPECT_EQ(info.title, "New sample pack_2");
    EXPECT_TRUE(on);
    QList<QList<dj::SampleInfo>> cells;
    ASSERT_TRUE(dj::getDJSSampleListFromXML(description, cells));
    // The new pack holds four pages of four empty cells.
    EXPECT_EQ(cells, QList<QList<dj::SampleInfo>>(4, QList<dj::SampleInfo>(4)));

    // A folder that cannot be made (a file holds the sample-pack folder's name) is reported
    // and nothing is loaded.
    ASSERT_TRUE(QDir(packs).removeRecursively());
    // A plain file in place of the folder makes creating anything below it fail.
    ASSERT_TRUE(packtest::writeFile(packs, "not a folder"));
    SamplePackInfoDialog refused(pack, {}, 3, nullptr);
    QSignalSpy nothing(&refused, &SamplePackInfoDialog::send_ui_action);
    QTest::mousePress(refused.findChild<QPushButton*>("butonNewEmpty"), Qt::LeftButton);
    // Removed before the checks, so the path is free again for later tests whatever the outcome.
    QFile::remove(packs);
    EXPECT_TRUE(nothing.isEmpty());
    EXPECT_EQ(queuedPopups().size(), 1);
}
