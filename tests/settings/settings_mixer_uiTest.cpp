/*
 * Checks the mixer settings page: stored defaults and repairs, equaliser types read from a file,
 * crossfader curves, messages from the engine, and the filter effect slots. The values live in
 * three places: the page's record, the copy in force in global_settings.mixer, and the keys in the
 * store. A choice in a list comes into force at once but is stored only through apply_settings()
 * and close_settings(), while messages from the engine or hardware are stored right away. The
 * curve polygons are static members of the page class, so the latest change to a slider shows in
 * them.
 */
#include "settings/settings_mixer_ui.h"

#include "audio/control/CrossfaderCurves.h"
#include "audio/effects/zpeffects/EffectConfig.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "core/settings_manager.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSlider>
#include <gtest/gtest.h>

using dj::settings_manager;
using dj::settings_mixer_ui;

namespace {

class MixerPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old store is dropped first so that each test gets a new one; the mixer values in
        // force are kept outside it and need their own reset.
        settings_manager::release();
        store = settings_manager::instance();
        dj::global_settings.mixer.set(dj::cfg_mixer {});
    }
    void TearDown() override { settings_manager::release(); }

    QString mixerKey(const char* key) const { return store->get_property(dj::SETTINGS_MIXER, key); }
    void setMixerKey(const char* key, const QString& value) { store->set_property(dj::SETTINGS_MIXER, key, value); }
    static QSlider* slider(settings_mixer_ui& page) { return page.findChild<QSlider*>("crossfaderCurveSlider"); }
    static QComboBox* combo(settings_mixer_ui& page, const char* name) { return page.findChild<QComboBox*>(name); }

    settings_manager* store = nullptr;
};

// The tolerance allows for single-precision arithmetic against expected values written with at
// most six decimals.
void expectPoint(const QPointF& p, double x, double y)
{
    EXPECT_NEAR(p.x(), x, 5e-6) << "x of (" << p.x() << ", " << p.y() << ")";
    EXPECT_NEAR(p.y(), y, 5e-6) << "y of (" << p.x() << ", " << p.y() << ")";
}

TEST_F(MixerPageTest, FirstStartStoresEveryKeyWithTheSliderRoundedSlope)
{
    settings_mixer_ui page;
    // The slope follows from the slider as (100 - position) * 0.006, so the starting position 16
    // gives 84 * 0.006 = 0.504.
    const std::pair<const char*, const char*> expected[] = {{"crossfader_curve", "0"}, {"crossfader_enabled", "1"},
        {"crossfader_slope", "0.504"}, {"hamster_enabled", "0"}, {"automix_fader_duration", "16"}, {"eq_type", "0"},
        {"master_headroom", "0"}, {"master_limiter", "1"}, {"gain_lower_limit", "90"}, {"gain_upper_limit", "80"}};
    for (const auto& [key, value] : expected)
        EXPECT_EQ(mixerKey(key), value) << key;
    // This key belongs to the page but is kept in the general category, so the mixer helper would
    // not find it.
    EXPECT_EQ(store->get_property(dj::SETTINGS_GENERAL, "magic_fade_pitch_reset"), "1");
    // No effects configuration has been given to this page, and the slot key stays absent.
    EXPECT_TRUE(mixerKey("effects_slots").isNull());
    EXPECT_EQ(slider(page)->value(), 16);
}

TEST_F(MixerPageTest, StoredValuesAreReadOrRepaired)
{
    struct Case
    {
        const char* key;
        const char* stored;
        const char* storedAfter;
        int headroomIndex; // -1: not checked
    };
    // Values outside their list or range, such as 7 or 99999999999, and unreadable texts fall back
    // to the default. A flag of "2" counts as on. The headroom is cut towards zero rather than
    // rounded, so "-6.9" becomes -6, the third entry of its list.
    const Case cases[] = {
        {"eq_type", "7", "0", -1},
        {"eq_type", "1", "1", -1},
        {"crossfader_curve", "5", "0", -1},
        {"master_limiter", "yes", "1", -1},
        {"master_limiter", "2", "1", -1},
        {"hamster_enabled", "99999999999", "0", -1},
        {"master_headroom", "-6.9", "-6", 2},
        {"master_headroom", "x", "0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
        // Each case gets its own store, so a key repaired in one case cannot influence the next.
        settings_manager::release();
        store = settings_manager::instance();
        setMixerKey(c.key, c.stored);
        settings_mixer_ui page;
        EXPECT_EQ(mixerKey(c.key), c.storedAfter);
        if (c.headroomIndex >= 0) {
            EXPECT_EQ(combo(page, "_comboHeadRoomValue")->currentIndex(), c.headroomIndex);
        }
    }
}

TEST_F(MixerPageTest, AUserEqFileIsListedAndAnUnusableOneListsNothingWithoutHarm)
{
    // Both flags are switched on before the check; if the program still refuses files from the
    // user directory, the test stops here, as the cases below would prove nothing.
    dj::global_settings.loadConfigFromFile = true;
    dj::global_settings.internalFeatures = true;
    ASSERT_TRUE(dj::LoadConfigFromFile());
    QDir().mkpath(dj::get_user_directory());
    const QString user = dj::get_user_directory() + "/eq.xml";
    // Of the four entries only two are usable: one of the others has an id that is not a number,
    // and one has an empty name.
    const QByteArray valid = "<!DOCTYPE eqc.xml><eqtypes><eq id=\"0\" name=\"FLAT\"/><eq id=\"4\" name=\"MINE\"/>"
                             "<eq id=\"x\" name=\"NO ID\"/><eq id=\"5\" name=\"\"/></eqtypes>";
    QByteArray huge = "<eqtypes><eq id=\"4\" name=\"MINE\"/>";
    // The padding brings the text to 1,048,577 bytes before the closing tag, just over 1 MB. The
    // XML is otherwise well formed, so the size alone must cause the refusal.
    huge += QByteArray((1 << 20) + 1 - huge.size(), ' ');
    huge += "</eqtypes>";
    struct Case
    {
        const char* name;
        QByteArray content;
        QStringList listed;
        const char* storedAfter; // "eq_type" was "4"
    };
    const Case cases[] = {
        {"a valid user file", valid, {"FLAT", "MINE"}, "4"},
        {"malformed", "<eqtypes><eq id=\"4\" name=\"MINE\"", {}, "0"},
        {"empty", "", {}, "0"},
        {"over 1 MB", huge, {}, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(user);
        // The file has to be complete before the page is built. Truncating removes the rest of a
        // longer text from the case before.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        settings_manager::release();
        store = settings_manager::instance();
        setMixerKey("eq_type", "4");
        settings_mixer_ui page;
        QComboBox* eq = combo(page, "_eqTypeComboBox");
        QStringList listed;
        for (int i = 0; i < eq->count(); ++i)
            listed << eq->itemText(i);
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(mixerKey("eq_type"), c.storedAfter);
        // An empty combo box has the current index -1. Applying must not carry that into the store
        // or into the values in force, which both stay at 0.
        page.apply_settings();
        EXPECT_EQ(mixerKey("eq_type"), c.storedAfter);
        EXPECT_EQ(dj::global_settings.mixer.get().eq_type, QByteArray(c.storedAfter).toInt());
    }
    // The fixture does not reset these flags, so they are switched off here to keep later tests
    // away from the user's file.
    dj::global_settings.loadConfigFromFile = false;
    dj::global_settings.internalFeatures = false;
}

TEST_F(MixerPageTest, SliderShapesThePageCurvesAsTheEngineDoes)
{
    settings_mixer_ui page;
    slider(page)->setValue(50);
    EXPECT_FLOAT_EQ(page.record().crossfader_slope, 0.3f);
    // These references follow the static polygons. At 50 the slope is 0.3 and the second point of
    // side A lies at 0.5 - 0.3 / 2 = 0.35. Side B mirrors side A around the middle in reverse
    // order: 1 - 0.35 = 0.65 and 1 - 0.955 = 0.045.
    const QPolygonF& a = settings_mixer_ui::crosfaderDeckA[0];
    const QPolygonF& b = settings_mixer_ui::crosfaderDeckB[0];
    expectPoint(a[1], 0.35, 0);
    expectPoint(a[2], 0.955, 0.03726);
    expectPoint(b[1], 0.045, 0.03726);
    expectPoint(b[2], 0.65, 0);

    // The engine, given the page's record, holds exactly the same points.
    dj::audio::CrossfaderCurves engine;
    engine.reshape(page.record().crossfader_curve, page.record().crossfader_slope);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(engine.sideA(0)[i], a[i]) << i;
        EXPECT_EQ(engine.sideB(0)[i], b[i]) << i;
    }

    // At position 1 the slope is 0.594, which puts the point at 0.5 - 0.297 = 0.203.
    slider(page)->setValue(1);
    expectPoint(settings_mixer_ui::crosfaderDeckA[0][1], 0.203, 0);
    expectPoint(settings_mixer_ui::crosfaderDeckA[0][2], 0.823582, 0.146074);
    slider(page)->setValue(99);
    // This must be a copy: a reference would follow the next move, and the polygon would be
    // compared with itself. Position 100 gives the same curve as 99, so the slope does not reach
    // zero.
    const QPolygonF at99 = settings_mixer_ui::crosfaderDeckA[0];
    slider(page)->setValue(100);
    EXPECT_EQ(settings_mixer_ui::crosfaderDeckA[0], at99);
}

TEST_F(MixerPageTest, EngineMessagesMoveTheSlider)
{
    settings_mixer_ui page;
    // The message carries a position from 0 to 1, so 0.5 becomes slider position 50 and the slope
    // 0.3.
    page.received_audio_property_changed(dj::AUDIO_PROPERTY_158, 0, 0.5f);
    EXPECT_EQ(slider(page)->value(), 50);
    EXPECT_EQ(mixerKey("crossfader_slope"), "0.3");

    dj::cfg_mixer cut;
    cut.crossfader_curve = dj::cfg_mixer::CROSSFADER_CUT;
    page.UpdateCrossFaderTypeHardware(cut);
    // The cut curve puts the slider at its upper end, where the slope is that of position 99. The
    // stored text is the single-precision result, just under 0.006. A default record puts it at
    // the lower end, with 99 * 0.006 = 0.594.
    EXPECT_EQ(slider(page)->value(), 100);
    EXPECT_EQ(mixerKey("crossfader_slope"), "0.00599999");
    page.UpdateCrossFaderTypeHardware(dj::cfg_mixer {});
    EXPECT_EQ(slider(page)->value(), 1);
    EXPECT_EQ(mixerKey("crossfader_slope"), "0.594");

    page.received_audio_property_changed(dj::AUDIO_PROPERTY_159, 0, false);
    EXPECT_EQ(mixerKey("crossfader_enabled"), "0");
    // The page was never shown, so isVisible() would be false in any case; isHidden() tells
    // whether the slider itself was hidden.
    EXPECT_TRUE(slider(page)->isHidden());
    // A curve that cannot be read as a number must leave the valid value 0 in the store.
    page.received_audio_property_changed(dj::AUDIO_PROPERTY_157, 0, QStringLiteral("garbage"));
    EXPECT_EQ(mixerKey("crossfader_curve"), "0");
}

TEST_F(MixerPageTest, LiveChangesAreInForceAndOnlyOkStoresThem)
{
    settings_mixer_ui page;
    QSignalSpy changed(&dj::global_settings, &dj::app_settings::settings_changed);
    QSignalSpy handed(&page, &settings_mixer_ui::MixerValuesChanged);
    QComboBox* fade = combo(page, "_comboFadeDuration");
    // The entry is looked up by its data, the duration itself, so the test does not depend on the
    // order of the list.
    fade->setCurrentIndex(fade->findData(32));
    EXPECT_EQ(dj::global_settings.mixer.get().automix_fader_duration, 32);
    // One choice may be announced more than once, so only a minimum is checked.
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(mixerKey("automix_fader_duration"), "16");

    // Cancel takes it back, in force too.
    page.cancel_settings();
    page.close_settings();
    EXPECT_EQ(dj::global_settings.mixer.get().automix_fader_duration, 16);

    fade->setCurrentIndex(fade->findData(32));
    EXPECT_TRUE(page.apply_settings());
    page.close_settings();
    EXPECT_EQ(mixerKey("automix_fader_duration"), "32");
    // The spy has been listening since before the cancelled change, so a count of one also shows
    // that cancelling hands nothing over.
    ASSERT_EQ(handed.count(), 1);
    EXPECT_EQ(handed.at(0).at(0).value<dj::cfg_mixer>().automix_fader_duration, 32);
}

TEST_F(MixerPageTest, FilterSlotsOfferTheDoubleEffectsAfterTheFirst)
{
    // None of these names is a known effect, so the slots fall back to the first four, with the
    // values 1 to 4.
    setMixerKey("effects_slots", "A;B;C");
    settings_mixer_ui page;
    dj::audio::EffectConfig effects;
    page.setEffectsConfig(&effects);
    // The names leave out the filter knob's own effect; slot value v is the v-th of them.
    const QStringList names = effects.getDoubleEffectNames();
    ASSERT_GE(names.size(), 5);
    EXPECT_EQ(names.mid(0, 4), QStringList({"FADETOGREY", "FLANGER", "TIMEDGATE", "REVERB"}));
    QComboBox* first = combo(page, "_comboEffectSlot1");
    ASSERT_EQ(first->count(), names.size());
    EXPECT_EQ(first->itemText(0), "FADETOGREY");
    EXPECT_EQ(page.record().effects_slots, (std::array<int32_t, 4> {1, 2, 3, 4}));
    // Slot values count from 1 and list indexes from 0, so the slot with value n + 1 shows
    // names[n].
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(combo(page, qPrintable(QString("_comboEffectSlot%1").arg(n + 1)))->currentText(), names[n]);

    // What a list shows is what is in force and what is stored.
    QComboBox* last = combo(page, "_comboEffectSlot4");
    // Index 4 is the fifth name, so the value in force becomes 5.
    last->setCurrentIndex(4);
    EXPECT_EQ(dj::global_settings.mixer.get().effects_slots[3], 5);
    page.apply_settings();
    page.close_settings();
    const QStringList stored = mixerKey("effects_slots").split(';');
    ASSERT_EQ(stored.size(), 5); // four names, each followed by ";"
    EXPECT_EQ(stored.mid(0, 4), QStringList({names[0], names[1], names[2], names[4]}));
    EXPECT_TRUE(stored.last().isEmpty());
    EXPECT_EQ(last->currentText(), names[4]);

    // Stored names come back where they were.
    settings_mixer_ui again;
    // The stored names can be matched only once the page has the effects configuration, so the
    // slot is checked after this call.
    again.setEffectsConfig(&effects);
    EXPECT_EQ(combo(again, "_comboEffectSlot4")->currentText(), names[4]);
    // Both pages are detached from the configuration first, because it is declared after the first
    // page and so is destroyed before it.
    again.setEffectsConfig(nullptr);
    page.setEffectsConfig(nullptr);
}

} // namespace
