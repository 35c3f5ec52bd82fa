// The main window wired to a real engine on the null device as the application wires it:
// a dropped file loads, the play button plays and lights, the master meters move, and the
// panel switches make their round trip through the engine, and closing asks only while a
// deck is heard.
#include "MainWindowEngineFixture.h"
#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "core/MetaTypes.h"
#include "support/WavFixture.h"
#include "view/main/DJMainWindow.h"
#include "view/main/MainWindowServices.h"
#include "view/main/deck/DJDeck.h"
#include "view/skin/EngineFeed.h"
#include "view/skin/SkinPrompt.h"
#include "view/skin/button_view.h"
#include "view/skin/visual_view.h"

#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using namespace dj;
using dj::audio::BassControl;

namespace {

using MainWindowEngineTest = quvara::test::MainWindowEngineFixture;

TEST_F(MainWindowEngineTest, ADroppedFilePlaysFromItsDeckPanel)
{
    const QString path = QDir::home().filePath("thirty.wav");
    ASSERT_TRUE(quvara::test::writeSine(path, 220.0, 30.0, 0.5));
    view::DJDeck* deck = window->deck(2);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    window->resize(1920, 1080);
    window->show();
    // Qt delivers no drop without a drag in progress; the panel's drop filter takes it as
    // the application would hand it over.
    static_cast<QObject*>(deck)->eventFilter(deck, &drop);
    ASSERT_TRUE(runUntil([&] {
        bool loaded = false;
        engine->invokeAndWait([&] { loaded = engine->stream(2) && engine->stream(2)->isTrackLoaded(); });
        return loaded;
    }));

    auto* play = deck->findChild<view::button_view*>(QStringLiteral("play_button_deck1"));
    ASSERT_TRUE(play);
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_TRUE(runUntil([&] { return play->isLit(); }));

    auto* left = window->findChild<view::visual_view*>(QStringLiteral("widget"));
    ASSERT_TRUE(left);
    EXPECT_TRUE(runUntil([&] { return left->level() > 0.0 || left->value() > 0.0f; }))
        << "master level " << left->level();
}

TEST_F(MainWindowEngineTest, PanelSwitchesMakeTheirRoundTrip)
{
    window->setLayout(0);
    ASSERT_TRUE(runUntil([&] { return window->currentLayoutIndex() == 0; }));
    window->receive_action(UIActionEnum::toggle_fx_panel, 0, control_value(CONTROL_AUTO));
    EXPECT_TRUE(runUntil([&] { return window->effectsPanel()->isHidden(); }));
    window->receive_action(UIActionEnum::toggle_fx_panel, 0, control_value(CONTROL_AUTO));
    EXPECT_TRUE(runUntil([&] { return !window->effectsPanel()->isHidden(); }));

    // Two browser extensions go to the browser row and back.
    window->setLayout(3);
    ASSERT_TRUE(runUntil([&] { return window->currentLayoutIndex() == 3; }));
    window->receive_action(UIActionEnum::extend_browser, 0, control_value(CONTROL_AUTO));
    EXPECT_TRUE(runUntil([&] { return window->currentLayoutIndex() == 5; }));
    window->receive_action(UIActionEnum::extend_browser, 0, control_value(CONTROL_AUTO));
    EXPECT_TRUE(runUntil([&] { return window->currentLayoutIndex() == 3; }));
}

TEST_F(MainWindowEngineTest, ClosingAsksWhileADeckIsHeardAndNotWhenItStopped)
{
    struct Prompt : view::SkinPrompt
    {
        int boxes = 0;
        QAbstractButton* execMessageBox(QMessageBox& box) override
        {
            ++boxes;
            for (QAbstractButton* button : box.buttons())
                if (box.buttonRole(button) == QMessageBox::RejectRole)
                    return button;
            return nullptr;
        }
    } prompt;
    view::SkinPrompt::install(&prompt);
    const QString path = QDir::home().filePath("thirty.wav");
    ASSERT_TRUE(quvara::test::writeSine(path, 220.0, 30.0, 0.5));
    window->resize(1920, 1080);
    window->show();
    window->receive_action(UIActionEnum::load, 1, control_value::string(path));
    ASSERT_TRUE(runUntil([&] {
        bool loaded = false;
        engine->invokeAndWait([&] { loaded = engine->stream(1) && engine->stream(1)->isTrackLoaded(); });
        return loaded;
    }));
    EXPECT_FALSE(window->deckPlaying(1)); // loaded, not playing

    auto* play = window->deck(1)->findChild<view::button_view*>(QStringLiteral("play_button_deck1"));
    ASSERT_TRUE(play);
    QSignalSpy sent(window.get(), &view::GUIView::send_ui_action);
    const auto closeActions = [&] {
        return std::count_if(sent.cbegin(), sent.cend(),
            [](const QList<QVariant>& args) { return args[0].value<UIActionEnum>() == UIActionEnum::close; });
    };
    // Each press reaches the hub through the engine's reports, however it was started.
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return window->deckPlaying(1); }));
    window->close();
    EXPECT_EQ(prompt.boxes, 1);
    EXPECT_EQ(closeActions(), 0); // cancelled: stays open
    EXPECT_TRUE(window->isVisible());

    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !window->deckPlaying(1); }));
    window->close();
    EXPECT_EQ(prompt.boxes, 1);
    EXPECT_EQ(closeActions(), 1);
    view::SkinPrompt::install(nullptr);
}

} // namespace
