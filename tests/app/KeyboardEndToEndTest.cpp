// The keyboard map as a person meets it: read at start-up by the program's own step, keys
// pressed in the main window reach the engine.
#include "../view/main/engine/MainWindowEngineFixture.h"

#include "app/KeyboardWiring.h"
#include "audio/deck/BassStream.h"
#include "core/global_settings.h"
#include "midi/keyboard/KeyboardMap.h"
#include "support/WavFixture.h"
#include "view/skin/SkinServices.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

using namespace dj;

namespace {

class KeyboardEndToEnd : public quvara::test::MainWindowEngineFixture
{
protected:
    void SetUp() override
    {
        MainWindowEngineFixture::SetUp();
        window->resize(1280, 800);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override
    {
        global_settings.keyboard_shortcuts.set({});
        MainWindowEngineFixture::TearDown();
    }

    bool playing(int deck)
    {
        bool result = false;
        engine->invokeAndWait([&] { result = engine->stream(deck) && engine->stream(deck)->isTrackPlaying(); });
        return result;
    }
    bool loadDeck1()
    {
        const QString path = QDir::home().filePath(QStringLiteral("tone.wav"));
        if (!quvara::test::writeSine(path, 220.0, 10.0, 0.5))
            return false;
        engine->invokeAndWait([&] { engine->received_ui_action(UIActionEnum::load, 1, control_value::string(path)); });
        return runUntil([&] {
            bool loaded = false;
            engine->invokeAndWait([&] { loaded = engine->stream(1) && engine->stream(1)->isTrackLoaded(); });
            return loaded;
        });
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
    main::loadKeyboardMap(window.get());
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
}

} // namespace
