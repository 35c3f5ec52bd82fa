// Every skinned button of the deck panels, the mixer, the effect units, the sampler and the
// browser, clicked in the window the program wires: each press reaches the engine once, and
// each release once more where the button sends its release.
#include "MainWindowEngineFixture.h"
#include "audio/control/BassControl.h"
#include "core/UIActionEnum.h"
#include "view/main/DJMainWindow.h"
#include "view/main/deck/DJDeck.h"
#include "view/main/effects/EffectsWidget.h"
#include "browser/browser_view.h"
#include "view/main/mixer/MixerUnit.h"
#include "view/skin/SkinPrompt.h"
#include "view/skin/button_view.h"

#include <QMutex>
#include <QTest>
#include <vector>

using namespace dj;
using A = dj::UIActionEnum;

namespace {

// Actions a press keeps in the window (window commands, file and menu prompts, the boxes
// that send on a choice) or sends nowhere: nothing of them is due at the engine.
bool staysInTheWindow(A action)
{
    switch (action) {
    case A::nothing:
    case A::close:
    case A::minimize:
    case A::maximize:
    case A::full_screen:
    case A::about:
    case A::settings:
    case A::load:
    case A::midi_signal:
    case A::loop_slice:
    case A::loop_select:
    case A::sample_load:
    case A::sample_save:
    case A::sample_select:
    case A::snap_size:
    case A::show_popup_sample_select:
    case A::show_popup_sample_load:
    case A::effect_select:
    case A::sampler_quantization_size:
    case A::set_deck_mode:
    case A::set_number_of_sampler_pages:
    case A::browse_filter_fx:
        return true;
    default:
        return false;
    }
}

// Every question a pressed control asks (a pack to export, a file to choose) is cancelled at
// once: this test counts deliveries and must never wait in a dialog's loop.
class CancellingPrompt : public view::SkinPrompt
{
public:
    QAction* execMenu(QMenu&, const QPoint&) override { return nullptr; }
    QAbstractButton* execMessageBox(QMessageBox&) override { return nullptr; }
    int execDialog(QDialog&) override { return 0; }
    QString getSaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString getOpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString getExistingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
};

class ControlDeliveryTest : public quvara::test::MainWindowEngineFixture
{
protected:
    void SetUp() override
    {
        view::SkinPrompt::install(&prompt);
        MainWindowEngineFixture::SetUp();
        // Watched on the engine thread, as it arrives.
        QObject::connect(engine.get(), &audio::BassControl::actionReceived, engine.get(),
            [this](UIActionEnum action, int channel, control_value value) {
                QMutexLocker lock(&mutex);
                received.push_back({action, channel, value});
            },
            Qt::DirectConnection);
        window->resize(1920, 1080);
        window->show();
    }
    void TearDown() override
    {
        MainWindowEngineFixture::TearDown();
        view::SkinPrompt::install(nullptr);
    }
    CancellingPrompt prompt;

    struct Received
    {
        UIActionEnum action;
        int channel;
        control_value value;
    };
    // What the engine received since the last call, once it has worked through its queue.
    std::vector<Received> take()
    {
        engine->invokeAndWait([] { });
        QMutexLocker lock(&mutex);
        return std::exchange(received, {});
    }
    QMutex mutex;
    std::vector<Received> received;
};

TEST_F(ControlDeliveryTest, EachPressAndReleaseReachesTheEngineOnce)
{
    struct Area
    {
        int layout; // the layout the area is shown in
        const char* name;
        std::function<QWidget*()> root;
    };
    const Area areas[] = {
        {3, "deck 1", [&] { return window->deck(1); }},
        {3, "deck 2", [&] { return window->deck(2); }},
        {3, "deck 3", [&] { return window->deck(3); }},
        {3, "deck 4", [&] { return window->deck(4); }},
        {3, "mixer 1", [&] { return window->mixerUnit(1); }},
        {3, "mixer 2", [&] { return window->mixerUnit(2); }},
        {3, "mixer 3", [&] { return window->mixerUnit(3); }},
        {3, "mixer 4", [&] { return window->mixerUnit(4); }},
        {3, "effects 1", [&] { return window->effectsUnit(1); }},
        {3, "effects 2", [&] { return window->effectsUnit(2); }},
        {3, "browser", [&] { return static_cast<QWidget*>(window->browser()); }},
        // The sampler decks of the "+2 Samplers" layout.
        {2, "sampler deck 3", [&] { return window->deck(3); }},
        {2, "sampler deck 4", [&] { return window->deck(4); }},
    };
    int clicked = 0;
    for (const Area& area : areas) {
        if (window->currentLayoutIndex() != area.layout) {
            ASSERT_TRUE(showLayout(area.layout)) << "layout " << area.layout;
            take();
        }
        QWidget* root = area.root();
        ASSERT_TRUE(root) << area.name;
        for (view::button_view* button : root->findChildren<view::button_view*>()) {
            if (!button->isVisible() || !button->isEnabled())
                continue;
            const view::button_view::ActionRecord record = button->record(view::button_view::LeftRecord);
            if (staysInTheWindow(record.action))
                continue;
            SCOPED_TRACE(testing::Message() << area.name << " " << button->objectName().toStdString() << " "
                                            << get_action_name(record.action).toStdString() << " channel "
                                            << record.channel);
            take();
            QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
            const auto presses = take();
            QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
            const auto releases = take();
            EXPECT_EQ(presses.size(), 1u);
            if (!presses.empty()) {
                EXPECT_EQ(presses[0].action, record.action);
                EXPECT_EQ(presses[0].channel, record.channel);
            }
            EXPECT_EQ(releases.size(), record.value.temporary ? 1u : 0u);
            ++clicked;
            // Whatever the press switched (layouts, pages, panels) settles before the next.
            QCoreApplication::processEvents();
        }
    }
    std::printf("clicked %d skinned buttons\n", clicked);
    EXPECT_GT(clicked, 100);
}

} // namespace
