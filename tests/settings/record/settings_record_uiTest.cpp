/*
 * Checks the recording page against three places that hold the same values: its controls, the live
 * configuration in dj::global_settings.record and the stored keys of the settings manager.
 * Building a page on an empty store writes the defaults to both live and stored values. After that
 * some controls act on the live configuration at once, others wait for OK, and the stored keys
 * follow on OK. Cancel goes the other way and reloads live values and controls from the store. The
 * fixture renews manager and live configuration for each test and answers path questions from a
 * script.
 */
#include "settings/record/settings_record_ui.h"

#include "core/global_settings.h"
#include "core/paths.h"
#include "core/settings_manager.h"
#include "settings/settings_panel_group.h"
#include "settings/settings_window.h"
#include "support/Gallery.h"
#include "view/skin/GUIView.h"
#include "view/skin/SkinPrompt.h"
#include "view/skin/SkinServices.h"
#include "view/widgets/ModalDialogManager.h"
#include "view/widgets/SvgButton.h"
#include "view/widgets/SvgCheckBox.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <iostream>

using dj::settings_manager;
using dj::audio::settings_record_ui;

namespace {

// Stands in for the file dialogs, so a test sets the answer beforehand and nothing waits for a
// user. Only folder requests are logged, as title and start folder joined by "|".
class ScriptedPrompt : public dj::view::SkinPrompt
{
public:
    QString getExistingDirectory(QWidget*, const QString& title, const QString& folder) override
    {
        asked << title + "|" + folder;
        return folder_;
    }
    QString getSaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return file_; }

    QStringList asked;
    QString folder_;
    QString file_;
};

// The settings manager and the global settings are shared by the whole process, so what one test
// leaves there would reach the next. Both are therefore reset around each test.
class RecordPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Releasing first makes instance() create a new manager. The live configuration is not
        // part of it and has to be put back to its defaults separately.
        settings_manager::release();
        store = settings_manager::instance();
        dj::global_settings.record.set(dj::cfg_record::withDefaults());
        dj::view::SkinPrompt::install(&prompt);
    }
    void TearDown() override
    {
        // The installed prompt is a member of this fixture, so it is taken out again before the
        // fixture is destroyed; otherwise the global pointer would dangle.
        dj::view::SkinPrompt::install(nullptr);
        ModalDialogManager::release();
        settings_manager::release();
    }

    QString audioKey(const char* name) const { return store->get_property(dj::SETTINGS_AUDIO, name); }
    // Uses EXPECT because an ASSERT macro can't be used in a function that returns a value. A
    // wrong name is therefore reported, but the caller still gets null.
    template<typename W> static W* find(settings_record_ui& page, const char* name)
    {
        W* w = page.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void choose(settings_record_ui& page, const char* box)
    {
        // The click target is the icon inside the SvgCheckBox, so the change takes the same path
        // as one made by the user.
        find<SvgCheckBox>(page, box)->getIcon()->setChecked(true);
    }
    // The window's OK: apply, then close when every page agreed.
    static bool confirm(settings_record_ui& page)
    {
        if (!page.apply_settings())
            return false;
        page.close_settings();
        return true;
    }

    settings_manager* store = nullptr;
    ScriptedPrompt prompt;
};

TEST_F(RecordPageTest, AFirstStartPutsThePageDefaultsInForceAndStoresThem)
{
    // The spy must exist before the page, since the constructor already announces the change.
    QSignalSpy changed(&dj::global_settings, &dj::app_settings::settings_changed);
    settings_record_ui page;
    const dj::cfg_record r = dj::global_settings.record.get();
    EXPECT_FALSE(r.directMode);
    EXPECT_EQ(r.format, 1u);
    // No splitting is a non-finite size in the live configuration, but the key holds a plain
    // number for it: 9223372036854775808, which is 2 to the power of 63. Reading and writing have
    // to translate between the two.
    EXPECT_FALSE(std::isfinite(r.splitSizeKb));
    EXPECT_EQ(audioKey("record-file-size"), "9223372036854775808");
    EXPECT_EQ(audioKey("record-directory"), dj::get_records_directory() + "/Mix");
    EXPECT_EQ(audioKey("record-direct-mode"), "0");
    EXPECT_TRUE(find<SvgCheckBox>(page, "MP3_Radio")->isChecked());
    EXPECT_FALSE(find<SvgCheckBox>(page, "WAV_Radio")->isChecked());
    EXPECT_EQ(find<QComboBox>(page, "bitrate_combo")->currentIndex(), 4);
    EXPECT_EQ(find<QComboBox>(page, "splitFileCombo")->currentText(), "None");
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last().at(0).toInt(), dj::SETTINGS_RECORD);
}

TEST_F(RecordPageTest, FolderFieldRules)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    struct Case
    {
        QString text;
        bool valid;
    };
    // The rule looks at the text and does not need the folder to exist. A dot in the last part is
    // accepted only in the lower-case ending ".wav"; a trailing slash, the bare root and
    // characters such as "|" and "*" are refused, also when they are in a parent folder.
    const Case cases[] = {
        {root + "/Mix", true},
        {root + "/Mix.wav", true},
        {root + "/My.Mixes", false},
        {root + "/Mix.WAV", false},
        {root + "/Mix/", false},
        {root + "/Mix..a", false},
        {root + "/a|b/Mix", false},
        {root + "/Mi*x", false},
        {"/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(settings_record_ui::isValidFolderText(c.text), c.valid);
    }
}

TEST_F(RecordPageTest, AnInvalidFolderBlocksOkWithTheWarningAndShowsTheStoredFolder)
{
    QTemporaryDir dir;
    settings_record_ui page;
    // Read after the page is built, because it is the constructor that stores the default folder.
    const QString stored = audioKey("record-directory");
    auto* folder = find<QLineEdit>(page, "recordDirectoryEdit");
    folder->setText(dir.path() + "/My.Mixes");
    // A refused apply puts the stored folder back into the field and leaves the page open, since
    // confirm closes only after success.
    EXPECT_FALSE(confirm(page));
    EXPECT_EQ(folder->text(), stored);
    EXPECT_EQ(audioKey("record-directory"), stored);
    QMessageBox* warning = nullptr;
    // The warning is still open when apply_settings has returned, so it is found among the
    // top-level widgets by its object name. It is deleted by hand below so that it does not linger
    // into later tests.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "recordFolderWarning")
            warning = qobject_cast<QMessageBox*>(w);
    }
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->text().contains("Not a valid path or file."));
    delete warning;

    // An existing folder is taken and counts as changed.
    folder->setText(dir.path());
    EXPECT_TRUE(confirm(page));
    EXPECT_EQ(audioKey("record-directory"), dir.path());
    EXPECT_EQ(audioKey("record-directory-changed"), "1");
    EXPECT_EQ(dj::global_settings.record.get().directory, dir.path());
}

TEST_F(RecordPageTest, TheFormatGivesTheFolderItsExtensionAndIsStoredOnOk)
{
    settings_record_ui page;
    auto* folder = find<QLineEdit>(page, "recordDirectoryEdit");
    // MP3 is the default, so WAV is chosen first to make the later switch to MP3 a real change.
    choose(page, "WAV_Radio");
    // isHidden tells whether the box itself was hidden. isVisible would be false in any case,
    // because this page is never shown.
    EXPECT_TRUE(find<QComboBox>(page, "bitrate_combo")->isHidden());
    folder->setText("/tmp/x/Mix.wav");
    choose(page, "MP3_Radio");
    EXPECT_EQ(folder->text(), "/tmp/x/Mix.mp3");
    EXPECT_FALSE(find<QComboBox>(page, "bitrate_combo")->isHidden());
    // The two directions differ: MP3 turns "Mix.wav" into "Mix.mp3", while WAV removes the ending
    // and leaves "Mix".
    choose(page, "WAV_Radio");
    EXPECT_EQ(folder->text(), "/tmp/x/Mix");
    // The format waits for OK.
    EXPECT_EQ(dj::global_settings.record.get().format, 1u);
    // Puts a folder back that the page accepts, so that OK depends only on the format.
    folder->setText(audioKey("record-directory"));
    ASSERT_TRUE(confirm(page));
    EXPECT_EQ(audioKey("record-format"), "0");
    EXPECT_EQ(dj::global_settings.record.get().format, 0u);
}

TEST_F(RecordPageTest, SplitSizesAreLiveStoredExactlyAndNoneReopensAsNone)
{
    settings_record_ui page;
    auto* split = find<QComboBox>(page, "splitFileCombo");
    split->setCurrentIndex(split->findText("4 GB"));
    // The size is in KB and live before OK. 4 GB would be 4 * 1024 * 1024 = 4194304, and the entry
    // stands for one less. The key must hold every digit, without rounding or an exponent.
    EXPECT_EQ(dj::global_settings.record.get().splitSizeKb, 4194303.0);
    ASSERT_TRUE(confirm(page));
    EXPECT_EQ(audioKey("record-file-size"), "4194303");

    split->setCurrentIndex(split->findText("None"));
    ASSERT_TRUE(confirm(page));
    EXPECT_EQ(audioKey("record-file-size"), "9223372036854775808");
    // A second page has to recognise the stored number as "None" and must not turn it into a
    // finite size in the live configuration.
    settings_record_ui reopened;
    EXPECT_EQ(find<QComboBox>(reopened, "splitFileCombo")->currentText(), "None");
    EXPECT_FALSE(std::isfinite(dj::global_settings.record.get().splitSizeKb));
}

TEST_F(RecordPageTest, CancelPutsTheStoredValuesBackInForce)
{
    QTemporaryDir dir;
    settings_record_ui page;
    auto* split = find<QComboBox>(page, "splitFileCombo");
    // Size and folder are both changed live but never confirmed: 650 MB is 650 * 1024 = 665600 KB.
    // Cancel must undo them in the live configuration and in the controls, using the stored
    // values.
    split->setCurrentIndex(split->findText("650 MB"));
    prompt.folder_ = dir.path();
    find<SvgButton>(page, "recordDirectoryBrowse")->clicked();
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(prompt.asked[0].startsWith("Record Directory...|"));
    EXPECT_EQ(dj::global_settings.record.get().splitSizeKb, 665600.0);
    EXPECT_EQ(dj::global_settings.record.get().directory, dir.path());

    page.cancel_settings();
    page.close_settings();
    const dj::cfg_record r = dj::global_settings.record.get();
    EXPECT_FALSE(std::isfinite(r.splitSizeKb));
    EXPECT_EQ(r.directory, dj::get_records_directory() + "/Mix");
    EXPECT_EQ(split->currentText(), "None");
    EXPECT_EQ(audioKey("record-file-size"), "9223372036854775808");
}

TEST_F(RecordPageTest, NowPlayingControls)
{
    QTemporaryDir dir;
    settings_record_ui page;
    auto* output = find<SvgCheckBox>(page, "checkBoxOutput");
    EXPECT_TRUE(output->isChecked());
    output->getIcon()->setChecked(false);
    EXPECT_FALSE(dj::global_settings.record.get().outputEnabled);

    // A typed template is taken at the next press of Format or on OK, not on Enter.
    auto* format = find<QPushButton>(page, "formatPushButton");
    auto* editor = find<QLineEdit>(page, "lineEdit");
    // Opening the editor disables the button until editing ends, so a second press can't come in
    // between.
    format->click();
    EXPECT_FALSE(editor->isHidden());
    EXPECT_FALSE(format->isEnabled());
    editor->setText("%AR% - %TI%");
    emit editor->editingFinished();
    EXPECT_TRUE(editor->isHidden());
    EXPECT_TRUE(format->isEnabled());
    // Ending the edit hides the editor but keeps the typed text pending; the old template stays in
    // force until the press below takes it.
    EXPECT_EQ(dj::global_settings.record.get().outputFormat, "%TI% %DE% %AR% %AL%");
    format->click();
    EXPECT_EQ(dj::global_settings.record.get().outputFormat, "%AR% - %TI%");
    emit editor->editingFinished();

    prompt.file_ = dir.filePath("np.txt");
    find<QPushButton>(page, "filePushButton")->click();
    EXPECT_EQ(dj::global_settings.record.get().outputFile, dir.filePath("np.txt"));
    // An empty answer means that no file was chosen, and the earlier path has to survive it.
    prompt.file_.clear();
    find<QPushButton>(page, "filePushButton")->click();
    EXPECT_EQ(dj::global_settings.record.get().outputFile, dir.filePath("np.txt"));

    ASSERT_TRUE(confirm(page));
    // These keys are in the SETTINGS_CONNECT group, unlike the recording keys, which audioKey
    // reads from SETTINGS_AUDIO.
    EXPECT_EQ(store->get_property(dj::SETTINGS_CONNECT, "output-enabled"), "0");
    EXPECT_EQ(store->get_property(dj::SETTINGS_CONNECT, "output-format"), "%AR% - %TI%");
    EXPECT_EQ(store->get_property(dj::SETTINGS_CONNECT, "output-file"), dir.filePath("np.txt"));
    EXPECT_TRUE(editor->isHidden());

    page.default_settings();
    EXPECT_TRUE(output->isChecked());
    EXPECT_EQ(dj::global_settings.record.get().outputFormat, "%TI% %DE% %AR% %AL%");
    EXPECT_EQ(store->get_property(dj::SETTINGS_CONNECT, "output-format"), "%AR% - %TI%") << "defaults wait for OK";
}

TEST_F(RecordPageTest, ANewTemplateConfirmedOnThePageShapesTheNowPlayingLines)
{
    QTemporaryDir dir;
    settings_record_ui page;
    auto* editor = find<QLineEdit>(page, "lineEdit");
    find<QPushButton>(page, "formatPushButton")->click();
    editor->setText("%AR% - %TI%");
    emit editor->editingFinished();
    // The folder "now" does not exist in the temporary directory, so the file can be opened at the
    // end only if the folder was created on the way.
    prompt.file_ = dir.filePath("now/playing.txt");
    find<QPushButton>(page, "filePushButton")->click();
    ASSERT_TRUE(confirm(page));

    // Supplies title and artist for whatever path is asked for, so no audio file is needed. It
    // must be in place before the hub receives the path, and is cleared afterwards because
    // SkinServices is shared.
    dj::view::SkinServices::instance().mediaInfo = [](const QString& path) {
        dj::AudioMediaInfo media;
        media.path = path;
        media.title = "Blue";
        media.artist = "Nova";
        return media;
    };
    dj::view::GUIView hub;
    hub.received_audio_property_changed(dj::AUDIO_PROPERTY_8, 2, QVariant(QString("/music/blue.wav")));
    hub.received_audio_property_changed(dj::AUDIO_PROPERTY_62, 2, QVariant(true));
    dj::view::SkinServices::instance().mediaInfo = nullptr;
    QFile written(dir.filePath("now/playing.txt"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // "%AR% - %TI%" with artist "Nova" and title "Blue" gives "Nova - Blue", closed by a line
    // break.
    EXPECT_EQ(written.readAll(), "Nova - Blue\n");
}

TEST_F(RecordPageTest, RecordTabRendersDarkAndLight)
{
    double levels[2] = {};
    for (bool light : {false, true}) {
        // Each theme gets a new manager and window, so no style from the dark pass is left in the
        // light one. The theme is set both as a stored key and as the global flag before the
        // window is built.
        settings_manager::release();
        settings_manager::setWindowFactory([] { return new dj::settings_window; });
        store = settings_manager::instance();
        store->set_property(dj::SETTINGS_GENERAL, "light-color-theme", light ? "1" : "0");
        dj::global_settings.lightTheme = light;
        auto* group = new dj::settings_panel_group;
        group->add_element(new settings_record_ui);
        store->register_settings_panel(dj::SETTINGS_RECORD, group);
        store->show_settings_window(true);
        auto* window = qobject_cast<dj::settings_window*>(store->settingsWindow());
        ASSERT_NE(window, nullptr);
        window->resize(1280, 800);
        window->applyStyles();
        const QImage image = window->grab().toImage();
        quvara::test::saveToGallery(image, light ? "settings_record_light" : "settings_record_dark");
        // The bool serves as index: dark goes to levels[0], light to levels[1].
        levels[light] = quvara::test::meanGreyLevel(image);
        settings_manager::release();
        settings_manager::setWindowFactory(nullptr);
    }
    dj::global_settings.lightTheme = false;
    std::cout << "record tab mean grey dark " << levels[0] << " (> 1) light " << levels[1] << " (> dark)\n";
    // A picture that stayed black would have a mean of 0. The second check shows that the theme
    // really changed the rendering.
    EXPECT_GT(levels[0], 1.0);
    EXPECT_GT(levels[1], levels[0]);
}

} // namespace
