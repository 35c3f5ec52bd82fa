/*
 * Follows deck settings between the page's controls, the live dj::global_settings.deck and the
 * stored texts. Building the page reads the texts, repairs those it can't use and stores defaults
 * for missing ones. Moving a control changes the live value at once and sends a notice, whereas
 * the text changes only on apply. Cancel brings controls and live values back to the stored texts.
 */
#include "settings/settingsDeck.h"

#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "view/widgets/SvgButton.h"
#include "view/widgets/SvgCheckBox.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <gtest/gtest.h>

using dj::settings_manager;
using dj::settingsDeck;

namespace {

class DeckPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings_manager::release();
        store = settings_manager::instance();
        // The live configuration survives the release of the manager, so it is reset here as well.
        dj::global_settings.deck.set(dj::cfg_deck {});
    }
    void TearDown() override { settings_manager::release(); }

    // The page keeps its keys in SETTINGS_GENERAL, although its notices carry SETTINGS_DECK.
    QString key(const char* name) const { return store->get_property(dj::SETTINGS_GENERAL, name); }
    template<typename W> static W* find(settingsDeck& page, const char* name) { return page.findChild<W*>(name); }
    // Reduces the recorded signals to their first argument, the notice number, in the order sent.
    static QList<int> notices(const QSignalSpy& spy)
    {
        QList<int> out;
        for (const QList<QVariant>& call : spy)
            out << call.at(0).toInt();
        return out;
    }

    settings_manager* store = nullptr;
};

TEST_F(DeckPageTest, FirstStartStoresTheFifteenDefaultsAndAnnouncesDeck)
{
    QSignalSpy changed(&dj::global_settings, &dj::app_settings::settings_changed);
    settingsDeck page;
    const std::pair<const char*, const char*> expected[] = {{"scratch-sensitivity", "50"},
        {"cue-sensitivity", "50"}, {"break-start-time", "0"}, {"break-stop-time", "640"}, {"auto_pitch_range", "1"},
        {"lock-cue-on-scratch", "0"}, {"software_takeover_enabled", "1"}, {"lock-playing-deck", "1"},
        {"deactivate-SYNC-when-loaded", "0"}, {"go-to-to-first-cue-on-load", "1"}, {"stop_rewind", "1"},
        {"beat_sync", "1"}, {"hot_cue_mode", "1"}, {"fader_start", "0"}, {"slip-cooldown", "0"}};
    for (const auto& [name, value] : expected)
        EXPECT_EQ(key(name), value) << name;
    EXPECT_TRUE(store->get_property(dj::SETTINGS_DECK, "scratch-sensitivity").isEmpty());
    const QList<int> announced = notices(changed);
    EXPECT_FALSE(announced.isEmpty());
    // Equal counts mean that no other kind of notice was sent while the page was built.
    EXPECT_EQ(announced.count(dj::SETTINGS_DECK), announced.size());
    EXPECT_EQ(dj::global_settings.deck.get(), dj::cfg_deck {});
}

TEST_F(DeckPageTest, StoredTextsAreReadOrRepaired)
{
    // One unusable text per row, with the text expected once the page is built; the loop never
    // calls apply_settings. A null slider skips the position and label checks.
    struct Case
    {
        const char* key;
        const char* stored;
        const char* storedAfterOk;
        const char* slider; // null: none checked
        int position;
        const char* label;
    };
    // The break sliders count in steps of 80. "abc" is no number and falls back to 640, which is
    // position 8; "100" is cut down to position 1 and stored as 80. Numbers outside the choices,
    // or too large for a 32-bit int, are replaced by the default.
    const Case cases[] = {
        {"break-stop-time", "abc", "640", "_slider_breaking_end_time", 8, "_label_breaking_end_time"},
        {"break-start-time", "100", "80", "_slider_breaking_start_time", 1, "_label_breaking_start_time"},
        {"slip-cooldown", "9", "0", nullptr, 0, nullptr},
        {"auto_pitch_range", "5", "1", nullptr, 0, nullptr},
        {"fader_start", "99999999999", "0", nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
        settings_manager::release();
        store = settings_manager::instance();
        // The text has to be stored before the page is built, as the constructor does the reading
        // and repairing.
        store->set_property(dj::SETTINGS_GENERAL, c.key, c.stored);
        settingsDeck page;
        EXPECT_EQ(key(c.key), c.storedAfterOk);
        if (c.slider) {
            EXPECT_EQ(find<QSlider>(page, c.slider)->value(), c.position);
            EXPECT_EQ(find<QLabel>(page, c.label)->text(), QString::number(c.position) + " %");
        }
    }
    EXPECT_EQ(find<QComboBox>(*std::make_unique<settingsDeck>(), "combobox_slip_cooldown")->currentText(), "OFF");
}

TEST_F(DeckPageTest, LiveChangesAnnounceTheirNoticeAndCancelRestores)
{
    settingsDeck page;
    QSignalSpy changed(&dj::global_settings, &dj::app_settings::settings_changed);

    find<QSlider>(page, "_slider_breaking_end_time")->setValue(29);
    EXPECT_EQ(find<QLabel>(page, "_label_breaking_end_time")->text(), "29 %");
    // Position 29 times 80 gives 2320.
    EXPECT_EQ(dj::global_settings.deck.get().breakStopTime, 2320);

    changed.clear();
    auto* slip = find<QComboBox>(page, "combobox_slip_cooldown");
    slip->setCurrentIndex(slip->findText("1 Beat"));
    EXPECT_EQ(dj::global_settings.deck.get().slipCooldown, 2);
    // The slip choice sends one notice of its own kind and no general deck notice. The spy was
    // cleared above so that the slider's notices don't count here.
    EXPECT_EQ(notices(changed), QList<int>({dj::SETTINGS_SLIP_COOLDOWN_CHANGED}));

    auto* smart = find<SvgCheckBox>(page, "boxBeatSync");
    auto* simple = find<SvgCheckBox>(page, "boxBPMSync");
    // The two sync boxes exclude each other and share one live flag, which is true for
    // boxBeatSync.
    simple->getIcon()->setChecked(true);
    EXPECT_FALSE(smart->isChecked());
    EXPECT_FALSE(dj::global_settings.deck.get().beatSync);
    simple->getIcon()->setChecked(false); // the selected one stays selected
    EXPECT_TRUE(simple->isChecked());

    find<QSlider>(page, "slider_scratch_sensitivity")->setValue(70);
    EXPECT_EQ(dj::global_settings.deck.get().scratchSensitivity, 70);
    changed.clear();
    // Reverts slider, slip and sync changes together. The stored text was never touched, so there
    // is nothing to undo in the store.
    page.cancel_settings();
    page.close_settings();
    EXPECT_EQ(find<QSlider>(page, "slider_scratch_sensitivity")->value(), 50);
    EXPECT_EQ(dj::global_settings.deck.get(), dj::cfg_deck {});
    EXPECT_TRUE(notices(changed).contains(dj::SETTINGS_DECK));
    EXPECT_EQ(key("break-stop-time"), "640");

    find<QSlider>(page, "_slider_breaking_end_time")->setValue(29);
    EXPECT_TRUE(page.apply_settings());
    page.close_settings();
    // Only apply moves the live 2320 into the store, and that becomes the value the last cancel
    // returns to: 2320 / 80 = 29.
    EXPECT_EQ(key("break-stop-time"), "2320");
    EXPECT_EQ(find<QSlider>(page, "_slider_breaking_end_time")->value(), 29);

    // Default puts the defaults in force without storing them; Cancel brings the stored back.
    page.default_settings();
    EXPECT_EQ(find<QSlider>(page, "_slider_breaking_end_time")->value(), 8);
    EXPECT_EQ(dj::global_settings.deck.get(), dj::cfg_deck {});
    EXPECT_EQ(key("break-stop-time"), "2320");
    page.cancel_settings();
    page.close_settings();
    EXPECT_EQ(find<QSlider>(page, "_slider_breaking_end_time")->value(), 29);
    EXPECT_EQ(dj::global_settings.deck.get().breakStopTime, 2320);
}

} // namespace
