// The streaming session the engine keeps for the streaming clients: started by the user action
// itself, before the deck acts on it, so a streamed load finds the client's session running.
#include "EngineFixture.h"
#include "audio/deck/BassStream.h"
#include "audio/engine/IStreamingFileSource.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace dj;
using UA = dj::UIActionEnum;
using namespace dj::audio;
using namespace quvara::control::test;

namespace {

class NoBytes : public IStreamingFileSource
{
public:
    QByteArray getFile(const QString&) override { return {}; }
};

TEST(StreamingSessionTest, TheFirstActionStartsTheSessionBeforeTheDeckAsksForMedia)
{
    NoBytes source;
    IStreamingFileSource::install(IStreamingFileSource::SoundCloud, &source);
    std::unique_ptr<BassControl> engine = engineWithOwnDecks(cfg_mixer {});
    QStringList order;
    QObject::connect(engine.get(), &BassControl::streamingSessionStarted, engine.get(),
        [&] { order << "started"; }, Qt::DirectConnection);
    QObject::connect(engine->stream(1), &BassStream::getSoundCloudMedia, engine.get(),
        [&] { order << "asked"; }, Qt::DirectConnection);
    for (int load = 0; load < 2; ++load)
        engine->invokeAndWait([&] {
            engine->received_ui_action(UA::load, 1, control_value::string("SOUNDCLOUD://tracks/1" + QString::number(load)));
        });
    EXPECT_EQ(order, QStringList({"started", "asked", "asked"})); // one session for both
    engine.reset();
    IStreamingFileSource::install(IStreamingFileSource::SoundCloud, nullptr);
}

} // namespace
