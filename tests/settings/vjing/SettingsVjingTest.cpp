/*
 * Works the visuals page through its own widgets and compares three things: what the widgets show,
 * the values in force in global_settings, and the keys in the store. Stored values are read while
 * the page is built, so a test writes its keys before calling make. A mode click takes effect at
 * once but is stored only by ok, and cancel restores the earlier state. The last test saves
 * pictures and checks nothing.
 */
#include "VjingPageFixture.h"

#include "settings/vjing/ListingDelegate.h"
#include "settings/vjing/ListingView.h"
#include "settings/vjing/SelectionView.h"
#include "settings/vjing/VjingDialog.h"
#include "support/Gallery.h"
#include "view/widgets/SvgCheckBox.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace quvara::test;
using quvara::test::saveToGallery;

TEST_F(VjingPageTest, AFirstStartSelectsOffWithTheDefaultsAndStoresThem)
{
    // The spy has to exist before make, because building the page already announces the settings.
    QSignalSpy changed(&dj::global_settings, &dj::app_settings::settings_changed);
    make();
    EXPECT_TRUE(ui().offButton->isChecked());
    EXPECT_EQ(ui().mixBox->currentText(), "Off");
    EXPECT_EQ(ui().lengthBox->value(), 16);
    EXPECT_EQ(ui().lengthBox->suffix(), " bars");
    EXPECT_EQ(ui().qualityBox->currentText(), "Low");
    EXPECT_EQ(ui().fontBox->currentIndex(), 0);
    EXPECT_TRUE(ui().randomize->isChecked());
    for (dj::VjingItem* item : page->effectItems())
        EXPECT_TRUE(item->getChecked());
    for (dj::VjingItem* item : page->animationItems())
        EXPECT_TRUE(item->getChecked());
    ASSERT_EQ(page->backgroundItems().size(), 3);
    EXPECT_TRUE(page->backgroundItems().at(0)->getChecked());
    EXPECT_FALSE(page->backgroundItems().at(1)->getChecked());

    // These keys are expected without any call to ok: a first start writes its defaults while the
    // page is being built.
    const std::pair<const char*, const char*> stored[] = {{"enable", "0"}, {"mode", "0"}, {"mix", "0"}, {"font", "0"},
        {"length", "16"}, {"fxaa", "0"}, {"msaa", "1"}, {"vsync", "1"}, {"quality", "2"}, {"randomize", "1"},
        {"effects", "-2,-1,3,6,15,18,36,37,40,43"}, {"animations", "0,1,2"}, {"background", "0"}};
    for (const auto& [name, value] : stored) {
        SCOPED_TRACE(name);
        EXPECT_EQ(key(name), value);
    }
    EXPECT_EQ(dj::global_settings.vjing.get(), page->current());
    EXPECT_EQ(dj::global_settings.vjing.get().enable, 0);
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last().at(0).toInt(), int(dj::SETTINGS_VJING));
    // The hidden sections: only the mode row shows while Off is chosen.
    page->show();
    // isVisible is false for every child of an unshown page, so these checks mean something only
    // after the page has been shown.
    EXPECT_FALSE(ui().videosWidget->isVisible());
    EXPECT_FALSE(ui().lyricsWidget->isVisible());
    EXPECT_FALSE(ui().effectsWidget->isVisible());
}

TEST_F(VjingPageTest, VideoLoopsIsInForceAtOnceAndCancelTakesItBack)
{
    make();
    page->show();
    QSignalSpy changed(&dj::global_settings, &dj::app_settings::settings_changed);
    // The video button gives enable 1 and mode 2, and further down the lyrics button gives mode 1.
    ui().videoButton->click();
    EXPECT_EQ(dj::global_settings.vjing.get().enable, 1);
    EXPECT_EQ(dj::global_settings.vjing.get().mode, 2);
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_TRUE(ui().videosWidget->isVisible());
    EXPECT_TRUE(ui().mixBox->isVisible());
    EXPECT_EQ(key("enable"), "0") << "nothing is stored before OK";

    page->hide();
    // The click was never stored, so cancelling brings back enable 0 and the Off button along with
    // it.
    cancel();
    EXPECT_EQ(dj::global_settings.vjing.get().enable, 0);
    EXPECT_TRUE(ui().offButton->isChecked());
    page->show();
    EXPECT_FALSE(ui().videosWidget->isVisible());

    // Lyrics and OK: stored and in force; Off and OK keeps the last mode.
    ui().lyricsButton->click();
    EXPECT_TRUE(ui().lyricsWidget->isVisible());
    EXPECT_TRUE(ui().fontBox->isVisible());
    EXPECT_FALSE(ui().videosWidget->isVisible());
    ok();
    EXPECT_EQ(key("enable"), "1");
    EXPECT_EQ(key("mode"), "1");
    // Off changes only enable. The stored mode stays at 1.
    ui().offButton->click();
    ok();
    EXPECT_EQ(key("enable"), "0");
    EXPECT_EQ(key("mode"), "1");
}

// The presets show while the visuals are on and no mode is chosen: a press on the chosen
// mode (Off too) releases it, and OK stores that.
TEST_F(VjingPageTest, PressingTheChosenModeAgainChoosesNoMode)
{
    make();
    page->show();
    const auto noneChecked = [&] {
        return !ui().offButton->isChecked() && !ui().videoButton->isChecked() && !ui().lyricsButton->isChecked();
    };
    for (QPushButton* button : {ui().offButton, ui().videoButton, ui().lyricsButton}) {
        SCOPED_TRACE(button->objectName().toStdString());
        // Off is already chosen on a first start, and a click would release it. Later rounds begin
        // with no mode chosen and need the click.
        if (!button->isChecked())
            button->click();
        ASSERT_TRUE(button->isChecked());
        // Created after the choosing click, so it records only what the release announces.
        QSignalSpy changed(&dj::global_settings, &dj::app_settings::settings_changed);
        button->click();
        EXPECT_TRUE(noneChecked());
        // No mode is not the same as Off: enable is 1 with mode 0, even when the button released
        // was Off itself.
        EXPECT_EQ(dj::global_settings.vjing.get().enable, 1);
        EXPECT_EQ(dj::global_settings.vjing.get().mode, 0);
        EXPECT_FALSE(changed.isEmpty()) << "the visuals were not told";
        EXPECT_FALSE(ui().videosWidget->isVisible());
        EXPECT_FALSE(ui().lyricsWidget->isVisible());
        // Another press chooses it again: the group stays exclusive.
        ui().videoButton->click();
        EXPECT_TRUE(ui().videoButton->isChecked());
        // The check is skipped when the button under test is the video button, which has just been
        // chosen again.
        EXPECT_FALSE(button != ui().videoButton && button->isChecked());
        // Releases the mode again, so that the next round and the final ok start from no mode.
        ui().videoButton->click();
        EXPECT_TRUE(noneChecked());
    }
    ok();
    EXPECT_EQ(key("enable"), "1");
    EXPECT_EQ(key("mode"), "0");
    // The old page goes before a new one is built from the stored keys, which shows that enable 1
    // with mode 0 survives a reload.
    page.reset();
    make();
    EXPECT_TRUE(noneChecked()) << "the stored choice of no mode came back as a mode";
    EXPECT_EQ(dj::global_settings.vjing.get().enable, 1);
    EXPECT_EQ(dj::global_settings.vjing.get().mode, 0);
}

TEST_F(VjingPageTest, StoredValuesAreRepairedOrKept)
{
    struct Case
    {
        const char* key;
        const char* stored;
        const char* after;
    };
    // Values out of range, not whole, blank or not numeric fall back to the defaults of a first
    // start: length 16.5 becomes 16, and quality 1099511627776, which is 2 to the power 40 and too
    // big for 32 bits, becomes 2. The last two cases are valid and must be kept.
    const Case cases[] = {{"mode", "3", "0"}, {"length", "16.5", "16"}, {"length", " ", "16"}, {"mix", "x", "0"},
        {"quality", "1099511627776", "2"}, {"background", "7", "0"}, {"font", "5", "0"}, {"msaa", "3", "1"},
        {"length", "8", "8"}, {"font", "1", "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
        dj::settings_manager::release();
        store = dj::settings_manager::instance();
        setKey(c.key, c.stored);
        make();
        // Read without calling ok, so the repaired value must have been written back by building
        // the page.
        EXPECT_EQ(key(c.key), c.after);
        page.reset();
    }
}

TEST_F(VjingPageTest, AStoredEnableOfTwoSurvivesAModeButNotOff)
{
    setKey("enable", "2");
    setKey("mode", "2");
    make();
    page->show();
    EXPECT_TRUE(ui().videoButton->isChecked());
    // A stored enable of 2 must not be reduced to 1 just because a mode is chosen. Only choosing
    // Off replaces it, with 0.
    EXPECT_EQ(dj::global_settings.vjing.get().enable, 2);
    ok();
    EXPECT_EQ(key("enable"), "2");
    ui().offButton->click();
    ok();
    EXPECT_EQ(key("enable"), "0");
}

TEST_F(VjingPageTest, LengthSuffixAndTheBackgroundChoice)
{
    make();
    page->show();
    ui().lyricsButton->click();
    ui().lengthBox->setValue(1);
    EXPECT_EQ(ui().lengthBox->suffix(), " bar");
    EXPECT_EQ(dj::global_settings.vjing.get().length, 1);
    ui().lengthBox->setValue(16);
    EXPECT_EQ(ui().lengthBox->suffix(), " bars");

    QSignalSpy changed(&dj::global_settings, &dj::app_settings::settings_changed);
    // Unlike the mode, a background is stored without waiting for ok, and checking one unchecks
    // the others.
    page->backgroundItems().at(2)->checkBox()->setChecked(true);
    EXPECT_EQ(key("background"), "2") << "stored at once";
    EXPECT_EQ(dj::global_settings.vjing.get().background, 2);
    EXPECT_FALSE(page->backgroundItems().at(0)->getChecked()) << "the backgrounds are exclusive";
    EXPECT_FALSE(changed.isEmpty());
}

TEST_F(VjingPageTest, StoredEmptyListsReadAsTheirFirstItem)
{
    // The outcome fits a blank list being read as the single id 0: the animations have an item 0,
    // which is checked, while no effect has that id.
    setKey("effects", " ");
    setKey("animations", " ");
    make();
    for (dj::VjingItem* item : page->effectItems())
        EXPECT_FALSE(item->getChecked());
    EXPECT_TRUE(page->animationItems().at(0)->getChecked());
    EXPECT_FALSE(page->animationItems().at(1)->getChecked());
}

TEST_F(VjingPageTest, TheEffectGridFillsFourCardsPerRowInIdOrder)
{
    make();
    QStringList firstRow;
    auto* grid = ui().effectsLayout;
    // The cards start in grid row 1, and the first four ids, -2, -1, 3 and 6, fill its four
    // columns.
    for (int column = 0; column < 4; ++column) {
        auto* card = qobject_cast<dj::VjingItem*>(grid->itemAtPosition(1, column)->widget());
        ASSERT_NE(card, nullptr);
        firstRow << card->findChild<QLabel*>()->text();
    }
    EXPECT_EQ(firstRow, (QStringList {"Effect List", "Color Map", "Fadeout", "Blur"}));
    EXPECT_EQ(page->effectItems().keys(), (QList<int> {-2, -1, 3, 6, 15, 18, 36, 37, 40, 43}));
    // Ten cards fill rows 1 and 2 and leave two for row 3, so column 1 is taken and column 2 is
    // empty.
    ASSERT_NE(grid->itemAtPosition(3, 1), nullptr);
    EXPECT_EQ(grid->itemAtPosition(3, 2), nullptr);
}

// The page in each mode, dark and light, with a listing and selection filled from loops in
// the profile's Videos folder; and the import dialog.
TEST_F(VjingPageTest, ShotsOfEachModeAndTheDialog)
{
    // Pictures are made only on request, so an ordinary run skips the test before it touches any
    // files or the theme.
    if (qEnvironmentVariableIsEmpty("QUVARA_GALLERY"))
        GTEST_SKIP() << "QUVARA_GALLERY is not set";
    for (int id : {1, 2, 3})
        writeFile(videos() + QString("/%1.mp4").arg(id));
    QString downloads;
    for (int id : {1, 2, 3})
        downloads += QString("<video name=\"Loop %1\" path=\"%2/%1.mp4\"/>").arg(id).arg(videos());
    // The download list is XML stored percent-encoded, while the selection below is a plain list
    // of paths with one on each line, here loops 1 and 3.
    setKey("downloads", QString::fromLatin1(("<folder name=\"Neon\">" + downloads + "</folder>").toUtf8().toPercentEncoding()));
    setKey("videos", videos() + "/1.mp4\n" + videos() + "/3.mp4");
    for (bool light : {false, true}) {
        // The theme is set before make, so the page is built under it, and the page is dropped
        // before the next round.
        dj::global_settings.lightTheme = light;
        make();
        page->show();
        // Emitting the delegate's signal opens the folder row without having to paint and click
        // its arrow.
        emit page->listingDelegate()->setVisible(page->listingModel()->index(0, 0), true);
        const QString theme = light ? "light" : "dark";
        for (QPushButton* mode : {ui().offButton, ui().videoButton, ui().lyricsButton}) {
            mode->click();
            // Lets the pending layout work for the new mode finish before the page is grabbed.
            QApplication::processEvents();
            saveToGallery(page->grab().toImage(), "vjing_page_" + mode->objectName() + "_" + theme);
        }
        page.reset();
    }
    // The flag is global and would otherwise leave later tests in the light theme.
    dj::global_settings.lightTheme = false;
    QString title = "clip";
    QString folder;
    dj::VjingDialog dialog(title, folder, {"MY CLIPS"}, nullptr);
    dialog.resize(360, 120);
    saveToGallery(dialog.grab().toImage(), "vjing_import_dialog");
}
