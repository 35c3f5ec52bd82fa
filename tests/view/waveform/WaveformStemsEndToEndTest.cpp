// Stems colouring from the reader to the pixels: a deck playing only its drums, whose stem
// images the reader fills from a scripted separation, drawn by the software widget.
#include "view/waveform/SoftwareWaveformWidget.h"

#include "analysis/WaveformReaderThread.h"
#include "support/TestHome.h"
#include "support/WavFixture.h"
#include "view/waveform/DeckPositionSource.h"
#include "view/waveform/WaveformState.h"

#include <QDir>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

constexpr double kSeconds = 30.0;
constexpr int kRate = 44100;

// Every stem silent but the drums, which hold a square wave of the given level.
class DrumsOnly final : public WaveformReaderThread::StemAudio
{
public:
    explicit DrumsOnly(float level)
        : m_level(level)
    { }
    qint64 read(float (*destination)[2], qint64 frame, qint64 count, int stem) override
    {
        const qint64 n = std::clamp<qint64>(qint64(kSeconds * kRate) - frame, 0, count);
        for (qint64 i = 0; i < n; ++i)
            destination[i][0] = destination[i][1] = stem == dj::STEM_DRUMS ? ((frame + i) / 50 % 2 ? m_level : -m_level) : 0.0f;
        return n;
    }

private:
    float m_level;
};

class DrumsPlaying final : public dj::view::DeckPositionSource
{
public:
    double playPosition(int) const override { return 10.0; }
    double slipPosition(int) const override { return 10.0; }
    QList<dj::StemOutputType> activeStems(int) const override { return {dj::STEM_DRUMS}; }
};

class WaveformStemsEndToEnd : public ::testing::TestWithParam<float>
{
protected:
    void SetUp() override
    {
        path = QDir(quvara::test::testHome()).filePath(QStringLiteral("clicks.wav"));
        ASSERT_TRUE(quvara::test::writeClicks(path, 120.0, kSeconds, 1.0));
        dj::view::DeckPositionSource::install(std::make_shared<DrumsPlaying>());
        const auto audio = std::make_shared<DrumsOnly>(GetParam());
        WaveformReaderThread::setStemsSource([audio](int) {
            return WaveformReaderThread::DeckStems {audio, {dj::STEM_DRUMS}};
        });
    }
    void TearDown() override
    {
        dropWidget();
        WaveformReaderThread::setStemsSource({});
        dj::view::DeckPositionSource::install(nullptr);
    }
    // The retired reader stops within a row and deletes itself: wait for it, so that no
    // worker outlives the widget.
    void dropWidget()
    {
        QPointer<WaveformReaderThread> reader = widget ? widget->state().reader() : nullptr;
        widget.reset();
        QElapsedTimer timer;
        timer.start();
        while (reader && timer.elapsed() < 5000) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        EXPECT_TRUE(reader.isNull());
    }
    // Loads the track with the deck's stems (drums only) in play, switched on as `jump` says:
    // at once, or faded from all four as when a pad mutes the others; the frame drawn once
    // the stems are read and the fade is over.
    QImage drawnWithStems(bool jump)
    {
        widget.reset(new dj::view::SoftwareWaveformWidget(QFont(QStringLiteral("Open Sans"), 15), 0));
        widget->widget()->resize(1920, 72);
        auto& state = widget->state();
        state.setVertical(false);
        WaveformReaderThread* reader = state.reader();
        QSignalSpy spy(reader, &WaveformReaderThread::textureUpdated);
        state.loadTrack(path);
        state.setPositionForTrack(10.0 / kSeconds, 10.0, 10.0 / kSeconds);
        if (jump)
            state.updateStems(true, true);
        state.updateStems(true, false);
        const int rows = int((kSeconds * kRate + 47430) / 47431);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000 && reader->completedStemRows() < rows)
            spy.wait(50);
        EXPECT_EQ(reader->completedStemRows(), rows);
        while (spy.wait(300)) { }
        // Every frame takes one step of the fade.
        QImage frame;
        for (int i = 0; i <= (jump ? 0 : 100); ++i)
            frame = widget->grabFrame();
        return frame.convertToFormat(QImage::Format_ARGB32);
    }
    QString path;
    std::unique_ptr<dj::view::SoftwareWaveformWidget> widget;
};

// Switched on at once (a deck loaded with its stems muted) and faded in (a pad pressed while
// the deck plays): either way the drums alone are coloured.
TEST_P(WaveformStemsEndToEnd, OnlyTheActiveStemIsColoured)
{
    for (const bool jump : {true, false}) {
        SCOPED_TRACE(jump ? "switched on at once" : "faded in");
        const QImage frame = drawnWithStems(jump);
        int lit = 0;
        int grey = 0;
        int counted = 0;
        for (int x = 0; x < frame.width(); ++x) {
            if (std::abs(x - frame.width() / 2) < 10)
                continue; // the playhead
            const QRgb c = frame.pixel(x, 12);
            ++counted;
            const int top = std::max({qRed(c), qGreen(c), qBlue(c)});
            if (top > 60)
                ++lit;
            else if (top >= 20 && qRed(c) == qGreen(c) && qGreen(c) == qBlue(c))
                ++grey;
        }
        std::printf("drums at %.1f, %s: %d of %d columns coloured, %d dark grey\n", GetParam(),
            jump ? "at once" : "faded", lit, counted, grey);
        if (GetParam() == 0.0f) {
            // Silent drums: the clicks are drawn only as the grey of what the stems do not cover.
            EXPECT_EQ(lit, 0);
            EXPECT_GT(grey, 6);
        } else {
            // Loud drums cover the whole height of every column.
            EXPECT_GT(lit, counted * 9 / 10);
        }
        dropWidget();
    }
}

INSTANTIATE_TEST_SUITE_P(Drums, WaveformStemsEndToEnd, ::testing::Values(0.0f, 0.9f));

} // namespace
