/*
 * Drives the general settings page against a fresh settings store and checks what lands in the
 * store, in global_settings and in the widgets. The fixture swaps the page's restart prompt,
 * unsupported notice and screen ratio for hooks that count calls and give a scripted answer, so a
 * test can run without a person at a dialog. A test usually stores keys first, then builds the
 * page, because the constructor reads and repairs them. It then moves the combo boxes, found by
 * object name, and reads the keys back. The theme flag and the default locale lie outside the
 * fixture's reset, so the tests that change them put them back themselves.
 */
#include "settings/settings_general_ui.h"

#include "core/display_scale.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "core/settings_manager.h"
#include "support/UsageSpy.h"

#include <QComboBox>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using dj::settings_general_ui;
using dj::settings_manager;

namespace {

class GeneralPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Releasing before asking for the instance makes each test start from a newly created
        // store. The general record lives in global_settings rather than in the store, so it is
        // reset separately.
        settings_manager::release();
        store = settings_manager::instance();
        dj::global_settings.general.set(dj::cfg_gen {});
        // The hooks capture the fixture and belong to the page class, not to one page, so they
        // must be set before a page is built.
        settings_general_ui::setRestartPrompt([this](QWidget*) {
            ++prompts;
            return answer;
        });
        settings_general_ui::setUnsupportedNotice([this](const QString&) { ++notices; });
        // A fixed ratio of 1.0 keeps the results independent of the display the tests run on.
        settings_general_ui::setScreenRatio([] { return 1.0; });
    }
    void TearDown() override
    {
        // Without clearing the hooks, the class would keep lambdas that point to a destroyed
        // fixture, and a page built afterwards could call them.
        settings_general_ui::setRestartPrompt(nullptr);
        settings_general_ui::setUnsupportedNotice(nullptr);
        settings_general_ui::setScreenRatio(nullptr);
        settings_manager::release();
    }

    // Tests tell a key that was never stored (null string) from one stored with a text, so compare
    // with isNull() where absence matters.
    QString key(const char* name) const { return store->get_property(dj::SETTINGS_GENERAL, name); }
    void setKey(const char* name, const QString& value) { store->set_property(dj::SETTINGS_GENERAL, name, value); }
    // Gives null when the page has no combo box of that object name; most callers use the result
    // directly.
    static QComboBox* list(settings_general_ui& page, const char* name) { return page.findChild<QComboBox*>(name); }
    // A file that cannot be opened yields a null string, so a missing scale file fails the
    // comparison instead of stopping the test.
    static QString scaleFile()
    {
        QFile file(dj::get_user_directory() + "/scale.txt");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }
    // The pointer has to be fetched again, since the one held before the release no longer belongs
    // to the current store.
    void restart()
    {
        settings_manager::release();
        store = settings_manager::instance();
    }

    settings_manager* store = nullptr;
    // By default the restart prompt is answered with saving; the language test changes this before
    // it moves the box.
    int answer = settings_general_ui::kRestartSave;
    int prompts = 0;
    int notices = 0;
};

TEST_F(GeneralPageTest, FirstStartWritesEveryKeyWithItsDefault)
{
    settings_general_ui page;
    const std::pair<const char*, const char*> expected[] = {{"max-file-size-decompression", "15"},
        {"skin-resizing-fast", "0"}, {"pitch-reset", "1"}, {"EQ-reset", "1"}, {"FX-reset", "0"},
        {"auto-pitch-matching", "0"}, {"auto-headphones", "1"}, {"cpu-optimization", "1"}, {"song-end-alert", "30"},
        {"tonality-standard-notation", "0"}, {"bpm-high-precision", "0"}, {"auto_cue_first_beat", "1"},
        {"stems_activation", "1"}, {"use_control_to_stems", "0"}, {"analyze_stems_on_load", "0"},
        {"instant_stems", "1"}, {"load_demo_songs", "1"}, {"bpm-range", "3"}, {"snap-size", "1"},
        {"stems_intraop_threads", "2"}, {"interface-color-theme", "1"}, {"light-color-theme", "0"},
        {"waveform-color-theme", "QUVARA"}, {"use_intro_outro", "1"}, {"waveforms-gain", "1"},
        {"segmented-vumeter", "0"}, {"show-notifications", "1"}, {"recursive-playlists", "1"},
        {"slip-display", "1"}, {"half_grid", "1"}};
    for (const auto& [name, value] : expected)
        EXPECT_EQ(key(name), value) << name;
    // These two keys get no default: they stay absent until a language or a display ratio is
    // chosen.
    EXPECT_TRUE(key("lang-file-sufix").isNull());
    EXPECT_TRUE(key("previous_ratio").isNull());
    EXPECT_EQ(prompts, 0);
    EXPECT_TRUE(QFile::exists(store->configPath()));
}

TEST_F(GeneralPageTest, StoredTextsAreReadOrRepaired)
{
    struct Case
    {
        const char* key;
        const char* stored;
        const char* storedAfter; // the constructor's own storing close included
    };
    // Repair depends on the kind of key. The flag "2" counts as on and becomes 1 although the
    // default is 0, while "7" for use_control_to_stems falls back to its default 0. "0.3" ends as
    // 0, not as the default 1. Unreadable, unknown or overflowing texts take the default, such as
    // 30 for 99999999999.
    const Case cases[] = {
        {"segmented-vumeter", "2", "1"},
        {"recursive-playlists", "yes", "1"},
        {"bpm-range", "9", "3"},
        {"snap-size", "0.3", "0"},
        {"use_control_to_stems", "7", "0"},
        {"song-end-alert", "99999999999", "30"},
        {"waveform-color-theme", "Mauve", "QUVARA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
        restart();
        setKey(c.key, c.stored);
        settings_general_ui page;
        EXPECT_EQ(key(c.key), c.storedAfter);
        // A second round of applying and closing must leave the repaired value alone, so that the
        // repair is stable.
        page.apply_settings();
        page.close_settings();
        EXPECT_EQ(key(c.key), c.storedAfter);
    }
}

TEST_F(GeneralPageTest, OceanShowsTheProThemeAndAnnouncesColourChanges)
{
    // The stored name differs from the shown one: "Ocean" selects entry 5 of the theme table,
    // listed as "QUVARA PRO".
    setKey("waveform-color-theme", "Ocean");
    settings_general_ui page;
    QComboBox* themes = list(page, "waveform_theme_combobox");
    EXPECT_EQ(themes->currentText(), "QUVARA PRO");
    EXPECT_EQ(page.record().waveformColors, QMatrix4x4(settings_general_ui::kWaveformThemes[5].matrix));

    QSignalSpy changed(&dj::global_settings, &dj::app_settings::settings_changed);
    list(page, "hInterfaceBox")->setCurrentIndex(1); // Standard leaves the Pro theme
    EXPECT_EQ(themes->currentIndex(), 0);
    bool colours = false;
    // Changing the interface theme may announce several categories, so all recorded calls are
    // searched instead of relying on the first.
    for (const QList<QVariant>& call : changed)
        colours = colours || call.at(0).toInt() == dj::SETTINGS_WAVEFORM_COLORS_CHANGED;
    EXPECT_TRUE(colours);
    // A default-constructed QMatrix4x4 is the identity, so theme 0 leaves the waveform colours
    // unchanged.
    EXPECT_EQ(dj::global_settings.general.get().waveformColors, QMatrix4x4());
}

TEST_F(GeneralPageTest, DisplayScalingAsksOnlyForChoicesTheScreenCarries)
{
    settings_general_ui page;
    QComboBox* ratio = list(page, "combo_displayRatio");
    // Each refused choice springs back to 100% and raises the notice instead of the prompt, hence
    // two notices and no prompt.
    for (const char* refused : {"50%", "75%"}) {
        ratio->setCurrentIndex(ratio->findText(refused));
        EXPECT_EQ(ratio->currentText(), "100%") << refused;
    }
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(prompts, 0);

    ratio->setCurrentIndex(ratio->findText("125%"));
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(scaleFile(), "#1.25");
    // previous_ratio holds the factor being left: 1 after going from 100% to 125%, then 1.25 after
    // going back.
    EXPECT_EQ(key("previous_ratio"), "1");

    ratio->setCurrentIndex(ratio->findText("100%"));
    EXPECT_EQ(scaleFile(), "1");
    EXPECT_EQ(key("previous_ratio"), "1.25");
}

TEST_F(GeneralPageTest, AFactorTheListDoesNotOfferIsKeptWithoutAPrompt)
{
    // The factor is set before the page exists, so both building and opening the page have to cope
    // with a value that has no list entry. Snapping to a neighbour would change the factor or
    // record a previous_ratio.
    dj::setCustomRatio(1.1f, false);
    settings_general_ui page;
    page.open_settings();
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(notices, 0);
    EXPECT_FLOAT_EQ(dj::getCustomRatio(), 1.1f);
    EXPECT_TRUE(key("previous_ratio").isNull());
}

TEST_F(GeneralPageTest, LanguageChangeRestartsOrIsTakenBack)
{
    setKey("lang-file-sufix", "fr");
    settings_general_ui page;
    QComboBox* languages = list(page, "comboBox");
    ASSERT_EQ(languages->currentIndex(), 1);

    // Cancelling puts the box back to index 1 and leaves "fr" stored.
    answer = settings_general_ui::kRestartCancel;
    languages->setCurrentIndex(2);
    EXPECT_EQ(languages->currentIndex(), 1);
    EXPECT_EQ(key("lang-file-sufix"), "fr");

    answer = settings_general_ui::kRestartNow;
    QSignalSpy action(store, &settings_manager::do_action);
    languages->setCurrentIndex(2);
    EXPECT_EQ(key("lang-file-sufix"), "it");
    ASSERT_EQ(action.count(), 1);
    EXPECT_EQ(action.at(0).at(0).value<dj::UIActionEnum>(), dj::UIActionEnum::close);
    EXPECT_EQ(action.at(0).at(2).value<dj::control_value>().number, 221133) << "the restart exit code";
    // One prompt for each of the two picks; putting the box back after the cancel must not ask
    // again.
    EXPECT_EQ(prompts, 2);
}

// The first-start wizard stores the language after the page was built: the page shows it
// when it opens, without a question, and a switch of the theme made elsewhere is the page's
// to store.
TEST_F(GeneralPageTest, OpeningShowsTheLanguageAndThemeStoredSinceItWasBuilt)
{
    setKey("lang-file-sufix", "de");
    settings_general_ui page;
    QComboBox* languages = list(page, "comboBox");
    ASSERT_EQ(languages->currentText(), "Deutsch");
    setKey("lang-file-sufix", "en");
    page.open_settings();
    EXPECT_EQ(languages->currentText(), "English");
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(key("lang-file-sufix"), "en");

    // The flag is global and not reset by the fixture, so its old value is kept and restored at
    // the end. Index 1 of the mode box is light: starting from false, the flag becomes true and
    // the box must show 1.
    const bool before = dj::global_settings.lightTheme;
    dj::global_settings.lightTheme = !before;
    page.updateTheme();
    EXPECT_EQ(page.record().lightColorTheme, !before);
    ASSERT_TRUE(list(page, "hModeBox"));
    EXPECT_EQ(list(page, "hModeBox")->currentIndex(), before ? 0 : 1);
    dj::global_settings.lightTheme = before;
}

// Nothing stored (English kept in the wizard) shows the language the interface runs in: the
// locale's when the table has it, English (untranslated) otherwise.
TEST_F(GeneralPageTest, WithoutAStoredLanguageTheBoxShowsTheOneInUse)
{
    struct Case
    {
        const char* locale;
        const char* shown;
    };
    const Case cases[] = {{"C", "English"}, {"sv_SE", "English"}, {"en_US", "English"}, {"pt_BR", "Português"}};
    // A default-constructed QLocale captures the current default, which is restored below so that
    // later tests are not affected. The page is built anew for each case, after the locale has
    // been set.
    const QLocale before;
    setKey("lang-file-sufix", "");
    for (const Case& c : cases) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        settings_general_ui page;
        EXPECT_EQ(list(page, "comboBox")->currentText(), QString::fromUtf8(c.shown)) << c.locale;
    }
    QLocale::setDefault(before);
    EXPECT_EQ(prompts, 0);
}

// The tracker knows the page by its label, analytics by its screen name.
TEST_F(GeneralPageTest, ShowingThePageReportsItsLabelAndItsScreen)
{
    // The spy is created before the page is shown, so that it is there when the reports are made.
    quvara::test::UsageSpy usage;
    settings_general_ui page;
    page.show();
    EXPECT_EQ(usage.tracked, QStringList {"1 0 0 settings_general []"});
    EXPECT_EQ(usage.screens, QStringList {"settings_general_ui"});
}

} // namespace
