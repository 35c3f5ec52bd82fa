// A pane change heard on a playing deck: the Effects page over the real engine's effect list
// (null audio device), the "Echo" effect switched on in deck 1's effect unit and its delay
// edited in its pane, over a 120 BPM track of one click a second. Measured on the master:
// where the echo lands, and that it is gone with no wet signal.
#include "../../audio/engine/EngineTestSupport.h"
#include "EffectsPageFixture.h"
#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/deck/ITrackLibrary.h"
#include "audio/effects/DeckEffectBanks.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "audio/effects/zpeffects/ZPFilterBase.h"
#include "core/Constants.h"
#include "platform/bass/bass.h"
#include "settings/effects/CustomSlider.h"
#include "settings/effects/EffectPanes.h"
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
        installEffectSettingsPanes();
        engine = std::make_unique<BassControl>();
        AudioElement master;
        master.type = AUDIO_ELEMENT_MASTER;
        master.device = nullOutput(3);
        engine->invokeAndWait([&] { engine->setElements({master}); });
        engine->initAndWait(0);
        engine->invokeAndWait([&] { engine->stream(1)->setTrackLibrary(&library); });
        ASSERT_TRUE(BASS_NullSetManual(3, TRUE));
        page = std::make_unique<settings_effects>(engine->effectConfig());
        page->resize(900, 700);
        page->show();
    }
    void TearDown() override
    {
        settings_effects::setMenuChooser({});
        page.reset();
        engine.reset();
        for (const ZPFilterTypeRow& row : kZPFilterTypeTable)
            ZPFilterBase::registerSettingsPaneMaker(row.type, {});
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
    std::unique_ptr<settings_effects> page;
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

    // The shipped "Echo" chosen on the page; its delay's pane is the tab the page shows.
    const QList<QTreeWidgetItem*> found =
        page->tree()->findItems(QStringLiteral("Echo"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(found.isEmpty());
    page->tree()->setCurrentItem(found.first());
    CAudioEffectZPEffect* effect = page->selectedChain();
    ASSERT_NE(effect, nullptr);
    ZPFilterBase* delay = nullptr;
    for (ZPFilterBase* f : effect->getFilterList())
        if (f->GetFilterType() == ZPFilterType_Delay)
            delay = f;
    ASSERT_NE(delay, nullptr);
    QWidget* pane = delay->GetSettingsUi(nullptr);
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

    // Deck 1 plays the track with the effect on in its first unit.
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
    const QString name = QStringLiteral("Echo");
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

    render(4 * kSecond);
    for (m_click0 = 0; m_click0 < int64_t(out.size()) && std::fabs(out[size_t(m_click0)]) < 0.1f; ++m_click0) {
    }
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
}
