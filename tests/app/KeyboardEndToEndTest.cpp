// The keyboard map as a person meets it: read at start-up by the program's own step, keys
// pressed in the main window reach the engine.
#include "DeckOneFixture.h"

#include "app/KeyboardWiring.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "midi/keyboard/KeyboardMap.h"
#include "view/skin/SkinServices.h"
#include "view/skin/button_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

using namespace dj;

namespace {

class KeyboardEndToEnd : public quvara::test::DeckOneFixture
{
protected:
    void SetUp() override
    {
        DeckOneFixture::SetUp();
        window->resize(1280, 800);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // The browser's search box takes the focus at start, and letters typed there search;
        // a click on the window (outside the box) gives the keys to the shortcuts.
        window->setFocus(Qt::MouseFocusReason);
    }
    void TearDown() override
    {
        global_settings.keyboard_shortcuts.set({});
        DeckOneFixture::TearDown();
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window->windowHandle(), key, modifiers);
    }
    // Milliseconds from a key press until deck 1 plays (-1 when it does not within the bound).
    qint64 msUntilPlaying(Qt::Key key, int boundMs = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        press(key);
        if (!runUntil([&] { return playing(1); }, boundMs))
            return -1;
        return timer.elapsed();
    }
    static void writeUserMap(const QByteArray& entries)
    {
        QFile file(get_keyboard_map_path(true));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<!DOCTYPE KeyboardML>\n<keyboard>\n" + entries + "</keyboard>\n");
    }
};

TEST_F(KeyboardEndToEnd, UserKeysPlayTheDeckAndChangesLastAfterARestart)
{
    writeUserMap(R"( <map name="Q" action="chann=1  action=play_pause value=&quot;0&quot;"/>
)");
    dj::SettingsPageBase* page = main::loadKeyboardMap(window.get());
    // With the settings library in the program, the page is the keyboard tab.
    if (page) {
        EXPECT_EQ(settings_manager::instance()->getSettingsPannel(SETTINGS_KEYBOARD), page);
    }
    ASSERT_TRUE(loadDeck1());

    const qint64 ms = msUntilPlaying(Qt::Key_Q);
    std::printf("Q to playing: %lld ms (bound 100 ms unloaded, 10 s on a busy machine)\n", static_cast<long long>(ms));
    ASSERT_GE(ms, 0);
    press(Qt::Key_Q);
    ASSERT_TRUE(runUntil([&] { return !playing(1); }));

    // Q becomes W on the keyboard page, and apply announces it (the page's apply writes the
    // file the same way).
    global_settings.keyboard_shortcuts.update([](QList<KeyboardShorcut>& list) {
        list.first().key = QKeySequence(Qt::Key_W);
    });
    ASSERT_TRUE(keyboard::save(QString()));
    emit global_settings.settings_changed(SETTINGS_KEYBOARD);
    press(Qt::Key_Q);
    runUntil([] { return false; }, 500);
    EXPECT_FALSE(playing(1));
    ASSERT_GE(msUntilPlaying(Qt::Key_W), 0);
    press(Qt::Key_W);
    ASSERT_TRUE(runUntil([&] { return !playing(1); }));

    // A restart reads the written file.
    global_settings.keyboard_shortcuts.set({});
    main::loadKeyboardMap(window.get());
    EXPECT_GE(msUntilPlaying(Qt::Key_W), 0);
}

TEST_F(KeyboardEndToEnd, FirstStartUsesTheFactoryMap)
{
    qputenv("QUVARA_RESOURCE_ROOT", QByteArray(QUVARA_MIDI_FACTORY_ROOT));
    main::loadKeyboardMap(window.get());
    qunsetenv("QUVARA_RESOURCE_ROOT");
    // Our factory map plays deck 1 with Q.
    ASSERT_TRUE(loadDeck1());
    EXPECT_GE(msUntilPlaying(Qt::Key_Q), 0);
    // And it holds the defaults, such as Shift+Left loading deck 1.
    const QList<KeyboardShorcut> list = global_settings.keyboard_shortcuts.get();
    EXPECT_TRUE(std::any_of(list.cbegin(), list.cend(), [](const KeyboardShorcut& entry) {
        return entry.key == QKeySequence(Qt::ShiftModifier | Qt::Key_Left) && entry.action == UIActionEnum::browser_load_deck
            && entry.channel == 1;
    }));
}

TEST_F(KeyboardEndToEnd, CatalogueTellsTheSkinWhatIsMappable)
{
    const auto& isMappable = view::SkinServices::instance().isMappable;
    ASSERT_TRUE(isMappable);
    main::loadMappingCatalogue();
    EXPECT_TRUE(isMappable(UIActionEnum::play_pause));
    EXPECT_FALSE(isMappable(UIActionEnum::zoom));

    // The window's play buttons were built before the catalogue was read: mapping mode asks
    // again.
    emit global_settings.mapping_mode_changed(nullptr);
    int playButtons = 0;
    for (const view::button_view* button : window->findChildren<view::button_view*>()) {
        if (button->getDefaultAction() != UIActionEnum::play_pause)
            continue;
        ++playButtons;
        EXPECT_TRUE(button->isMappable()) << button->objectName().toStdString();
    }
    EXPECT_GT(playButtons, 0);
}

} // namespace
