#pragma once

// The real window and engine on the null device with a generated tone to load on deck 1:
// what the keyboard and controller end-to-end tests press and play.
#include "../view/main/engine/MainWindowEngineFixture.h"

#include "audio/deck/BassStream.h"
#include "support/WavFixture.h"

#include <QDir>

namespace quvara::test {

class DeckOneFixture : public MainWindowEngineFixture
{
protected:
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
        engine->invokeAndWait(
            [&] { engine->received_ui_action(dj::UIActionEnum::load, 1, dj::control_value::string(path)); });
        return runUntil([&] {
            bool loaded = false;
            engine->invokeAndWait([&] { loaded = engine->stream(1) && engine->stream(1)->isTrackLoaded(); });
            return loaded;
        });
    }
};

} // namespace quvara::test
