// A pane change heard on a playing deck: the Effects page the program builds over the real
// engine's effect list (null audio device), a custom effect holding a delay switched on in
// deck 1's effect unit and edited in its pane, over a 120 BPM track of one click a second.
// Measured on the master: where the echo lands, that it is gone with no wet signal, and that
// what the pane set is back after OK and a restart.
#include "../../audio/engine/EngineTestSupport.h"
#include "EffectsPageFixture.h"
#include "app/EffectsPageWiring.h"
#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/deck/ITrackLibrary.h"
#include "audio/effects/DeckEffectBanks.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "audio/effects/zpeffects/EffectConfig.h"
#include "audio/effects/zpeffects/ZPFilterBase.h"
#include "core/Constants.h"
#include "core/settings_manager.h"
#include "platform/bass/bass.h"
#include "settings/effects/CustomSlider.h"
#include "settings/effects/FloatTripleSlider.h"
#include "settings/effects/settings_effects.h"
#include "support/WavFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>
#include <utility>

using namespace dj;
using namespace dj::audio;
using UA = dj::UIActionEnum;
namespace et = quvara::engine::test;

namespace {

constexpr int64_t kSecond = et::kRate;

// Every track is analysed with a 120 BPM grid from its first frame.
class GridLibrary : public ITrackLibrary
{
public:
    bool GetMediaInfo(const QString& path, AUDIOTrackInfo& info) override
    {
        info = AUDIOTrackInfo {};
        info.bpmResults.bpm = 120.0;
        info.bpmResults.beats = {BeatInfo {0.0, 0.0, 120.0, 0.0f}, BeatInfo {0.0, 0.5, 120.0, 0.0f}};
        info.analysed = true;
        info.media.path = path;
        return true;
    }
};

class EffectsPanesEndToEnd : public et::OutputTest
{
protected:
    void SetUp() override
    {
        et::OutputTest::SetUp();
        // As the program starts: the panes' makers before the engine, the page over its list.
        dj::main::installEffectPanes();
        engine = std::make_unique<BassControl>();
        AudioElement master;
        master.type = AUDIO_ELEMENT_MASTER;
        master.device = nullOutput(3);
        engine->invokeAndWait([&] { engine->setElements({master}); });
        engine->initAndWait(0);
        engine->invokeAndWait([&] { engine->stream(1)->setTrackLibrary(&library); });
        ASSERT_TRUE(BASS_NullSetManual(3, TRUE));
        page = dj::main::buildEffectsPage(engine.get());
        ASSERT_NE(page, nullptr);
        page->resize(900, 700);
        page->show();
    }
    void TearDown() override
    {
        settings_effects::setMenuChooser({});
        dj::settings_manager::instance()->unregister_settings_panel(dj::SETTINGS_EFFECTS);
        page = nullptr;
        engine.reset();
        et::OutputTest::TearDown();
    }
    void act(UA action, int channel, control_value value)
    {
        engine->invokeAndWait([&] { engine->received_ui_action(action, channel, value); });
    }
    // Appends `frames` of the master's left channel, in blocks that leave the decoder time
    // and let the page's edits travel to the deck.
    void render(int64_t frames)
    {
        std::vector<float> block(2048 * 2);
        for (int64_t done = 0; done < frames; done += 2048) {
            QThread::msleep(15);
            QCoreApplication::processEvents();
            std::fill(block.begin(), block.end(), 0.0f);
            EXPECT_TRUE(BASS_NullRender(3, 2048, block.data()));
            for (int i = 0; i < 2048; ++i)
                out.push_back(block[size_t(2 * i)]);
        }
    }
    // The lag from each click heard in the last `seconds` to the loudest sound before the next.
    std::vector<int64_t> echoLags(int64_t seconds)
    {
        std::vector<int64_t> lags;
        const int64_t from = int64_t(out.size()) - seconds * kSecond;
        for (int64_t click = m_click0; click + kSecond < int64_t(out.size()); click += kSecond) {
            if (click < from)
                continue;
            int64_t loudest = click + 200;
            for (int64_t i = click + 200; i < click + kSecond - 200; ++i)
                if (std::fabs(out[size_t(i)]) > std::fabs(out[size_t(loudest)]))
                    loudest = i;
            lags.push_back(loudest - click);
        }
        return lags;
    }
    float loudestBetweenClicks(int64_t seconds)
    {
        float loudest = 0.0f;
        const int64_t from = int64_t(out.size()) - seconds * kSecond;
        for (int64_t i = from; i < int64_t(out.size()); ++i) {
            const int64_t inSecond = (i - m_click0) % kSecond;
            if (inSecond > 200 && inSecond < kSecond - 200)
                loudest = std::max(loudest, std::fabs(out[size_t(i)]));
        }
        return loudest;
    }

    std::unique_ptr<BassControl> engine;
    settings_effects* page = nullptr; // the settings store's
    // The delay of the effect `name` selected on the page, and its pane.
    std::pair<ZPFilterBase*, QWidget*> delayPane(const QString& name)
    {
        const QList<QTreeWidgetItem*> found = page->tree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        if (found.isEmpty())
            return {};
        page->tree()->setCurrentItem(found.first());
        CAudioEffectZPEffect* effect = page->selectedChain();
        if (!effect)
            return {};
        for (ZPFilterBase* f : effect->getFilterList())
            if (f->GetFilterType() == ZPFilterType_Delay)
                return {f, f->GetSettingsUi(nullptr)};
        return {};
    }
    // Deck 1 plays `path` with the effect `name` on in its first unit; four seconds are
    // rendered and the first click found.
    void playWithEffect(const QString& path, const QString& name)
    {
        act(UA::load, 1, control_value::string(path));
        QElapsedTimer loading;
        loading.start();
        bool loaded = false;
        while (!loaded && loading.elapsed() < 5000) {
            QCoreApplication::processEvents();
            engine->invokeAndWait([&] { loaded = engine->stream(1)->isTrackLoaded(); });
        }
        ASSERT_TRUE(loaded);
        // The decks follow the list on their own thread.
        int position = -1;
        QElapsedTimer following;
        following.start();
        while (position < 0 && following.elapsed() < 5000) {
            QCoreApplication::processEvents();
            engine->invokeAndWait([&] {
                const DeckEffectBanks& b = engine->stream(1)->effectBanks();
                for (int p = 1; p <= b.slotCount(0) && position < 0; ++p)
                    if (b.slotForPosition(0, p) >= 0 && b.slotAt(0, b.slotForPosition(0, p)).name == name)
                        position = p;
            });
        }
        ASSERT_GT(position, 0);
        act(UA::toggle_effect_bank, 1, control_value::set(1));
        act(UA::toggle_effect, 1, control_value::set(position));
        act(UA::play, 1, control_value(CONTROL_AUTO));
        out.clear();
        render(4 * kSecond);
        for (m_click0 = 0; m_click0 < int64_t(out.size()) && std::fabs(out[size_t(m_click0)]) < 0.1f; ++m_click0) { }
    }
    GridLibrary library;
    std::vector<float> out;
    int64_t m_click0 = 0;
};

} // namespace

TEST_F(EffectsPanesEndToEnd, DelayPaneChangesAreHeardOnTheDeckAtOnce)
{
    // One click a second, at the start of every second beat.
    std::vector<float> track(size_t(40 * kSecond) * 2, 0.0f);
    for (int64_t f = 0; f < 40 * kSecond; f += kSecond)
        track[size_t(2 * f)] = track[size_t(2 * f + 1)] = 0.5f;
    const QString path = QDir::home().filePath("clicks.wav");
    ASSERT_TRUE(quvara::test::writeWav(path, track, {et::kRate, 2, quvara::test::WavFormat::Float32}));

    // A custom effect holding a delay, made on the page; the delay's pane is the tab it shows.
    const QString name = QStringLiteral("Echoes");
    quvara::test::chooseInMenus(QStringLiteral("Create effect"));
    page->createButton()->click();
    page->nameEdit()->setText(name);
    quvara::test::chooseInMenus(QStringLiteral("Delay"));
    page->addFilterButton()->click();
    ZPFilterBase* delay = nullptr;
    QWidget* pane = nullptr;
    std::tie(delay, pane) = delayPane(name);
    ASSERT_NE(delay, nullptr);
    ASSERT_NE(pane, nullptr);
    // No knob drives the delay from here on: what is heard is what the pane sets.
    for (QComboBox* knob : pane->findChildren<QComboBox*>())
        if (knob->objectName().endsWith(QLatin1String("UIDComboBox")))
            knob->setCurrentIndex(0);
    auto* useBpm = pane->findChild<QCheckBox*>(QStringLiteral("_useBpmCheckBox"));
    if (!useBpm->isChecked())
        useBpm->click();
    auto move = [&](int row, float value) {
        pane->findChild<FloatTripleSlider*>(QStringLiteral("_param%1HorizontalSlider").arg(row))
            ->valueSlider()
            ->setNewValue(value);
    };
    pane->findChild<QComboBox*>(QStringLiteral("_lfoTypeComboBox"))->setCurrentIndex(3); // no oscillator
    move(4, 0.0f); // one echo per click
    move(5, 1.0f);
    move(6, 1.0f);
    move(9, 1.0f);
    move(3, 3.0f);
    move(3, 4.0f); // "1/4"
    ASSERT_EQ(pane->findChild<QLabel*>(QStringLiteral("_param3ValueLabel"))->text(), "1/4");

    ASSERT_NO_FATAL_FAILURE(playWithEffect(path, name));
    render(4 * kSecond);
    std::vector<int64_t> lags = echoLags(3);
    ASSERT_FALSE(lags.empty());
    for (int64_t lag : lags) {
        std::printf("\"1/4\" at 120 BPM: echo %lld frames after the click (expected 22050 +-1)\n",
            static_cast<long long>(lag));
        EXPECT_NEAR(double(lag), 22050.0, 1.0);
    }

    // Moved while the deck plays: heard within a second, after the delay's cross-fade.
    move(3, 2.0f); // "1/8"
    render(kSecond);
    render(3 * kSecond);
    lags = echoLags(3);
    ASSERT_FALSE(lags.empty());
    for (int64_t lag : lags) {
        std::printf("\"1/8\": echo %lld frames after the click (expected 11025 +-1)\n", static_cast<long long>(lag));
        EXPECT_NEAR(double(lag), 11025.0, 1.0);
    }

    move(6, 0.0f); // no wet signal
    render(kSecond);
    render(3 * kSecond);
    const float rest = loudestBetweenClicks(3);
    std::printf("between the clicks with \"Amount of wet\" at 0: %.1f dB below the click (bound 60 dB)\n",
        20 * std::log10(0.5f / std::max(rest, 1e-9f)));
    EXPECT_LT(rest, 0.5f * 1e-3f);
    move(6, 1.0f); // the wet signal back, as it is kept

    // OK saves the list; after a restart of the engine and the page the pane shows the tempo
    // row on "1/8" again, and the deck echoes as before.
    ASSERT_TRUE(page->apply_settings());
    TearDown();
    ASSERT_NO_FATAL_FAILURE(SetUp());
    EXPECT_EQ(engine->effectConfig()->path(), EffectConfig::userFilePath());
    std::tie(delay, pane) = delayPane(name);
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->findChild<QCheckBox*>(QStringLiteral("_useBpmCheckBox"))->isChecked());
    auto* row3 = pane->findChild<FloatTripleSlider*>(QStringLiteral("_param3HorizontalSlider"));
    EXPECT_TRUE(row3->integerMode());
    EXPECT_FLOAT_EQ(row3->rowValue(), 2.0f); // "1/8"
    ASSERT_NO_FATAL_FAILURE(playWithEffect(path, name));
    render(3 * kSecond);
    lags = echoLags(3);
    ASSERT_FALSE(lags.empty());
    for (int64_t lag : lags) {
        std::printf(
            "after the restart: echo %lld frames after the click (expected 11025 +-1)\n", static_cast<long long>(lag));
        EXPECT_NEAR(double(lag), 11025.0, 1.0);
    }
}
