// The record button of the recording strip, clicked as a person clicks it: a recording
// starts, the second click stops it, the save question is asked and the file is kept. The
// recording of four decks is WAV, where the frames recorded can equal the mix exactly; the
// short one is MP3, for its name.
#include "MainWindowEngineFixture.h"
#include "../../../audio/record/RecordFolder.h"
#include "../../../services/streaming/StreamingFixture.h"
#include "audio/control/BassControl.h"
#include "audio/record/BassRecordStream.h"
#include "core/AudioRecords.h"
#include "core/global_settings.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/ScanTracksFolderWorker.h"
#include "platform/codec/AudioDecoder.h"
#include "support/AudioThreadAllocations.h"
#include "support/TestHome.h"
#include "view/skin/SkinPrompt.h"
#include "view/skin/button_view.h"
#include "view/skin/textzone_view.h"
#include "view/streaming/UploadToSoudCloudDialog.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <array>
#include <iostream>
#include <mutex>
#include <random>
#include <thread>

using namespace dj;

namespace {

// Answers the save question the way one of the dialog's buttons does (its slot's name).
struct AnsweringPrompt : dj::view::SkinPrompt
{
    int dialogs = 0;
    const char* answer;
    explicit AnsweringPrompt(const char* slot = "saveBTn_pressed")
        : answer(slot)
    {
        dj::view::SkinPrompt::install(this);
    }
    ~AnsweringPrompt() override { dj::view::SkinPrompt::install(nullptr); }
    int execDialog(QDialog& dialog) override
    {
        ++dialogs;
        QMetaObject::invokeMethod(&dialog, answer);
        return dialog.result();
    }
};

// The mixing thread of these tests: renders null output 3 in blocks of 2048 frames 15 ms
// apart, as the fixture does, marked as an audio thread so that its allocations are counted.
// Paused, it renders nothing until resumed.
class MixingThread
{
public:
    MixingThread()
        : m_thread([this] { run(); })
    { }
    ~MixingThread()
    {
        m_quit.store(true);
        m_thread.join();
    }
    void resume() { m_rendering.store(true); }
    // Returns once no block is being rendered.
    void pause()
    {
        m_rendering.store(false);
        std::lock_guard guard(m_block);
    }
    int64_t frames() const { return m_frames.load(); }

private:
    void run()
    {
        quvara::test::AllocationCounter::markAudioThread();
        while (!m_quit.load()) {
            if (m_rendering.load()) {
                std::lock_guard guard(m_block);
                if (m_rendering.load()) {
                    BASS_NullRender(3, kBlock, m_out.data());
                    m_frames.fetch_add(kBlock);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    }
    static constexpr int kBlock = 2048;
    std::array<float, kBlock * 2> m_out {};
    std::atomic<bool> m_rendering {false};
    std::atomic<bool> m_quit {false};
    std::atomic<int64_t> m_frames {0};
    std::mutex m_block;
    std::thread m_thread;
};

// What the master mixer renders at the capture point, copied by a DSP just before the
// capture into room allocated beforehand.
struct MasterCopy
{
    std::vector<float> samples;
    std::atomic<size_t> used {0};
    std::atomic<bool> on {false};
    explicit MasterCopy(double seconds)
        : samples(size_t(seconds * 44100.0) * 2)
    { }
    static void dsp(uint32_t, uint32_t, void* buffer, uint32_t length, void* user)
    {
        auto* self = static_cast<MasterCopy*>(user);
        if (!self->on.load())
            return;
        const auto* in = static_cast<const float*>(buffer);
        const size_t n = std::min<size_t>(length / sizeof(float), self->samples.size() - self->used.load());
        std::copy(in, in + n, self->samples.begin() + long(self->used.load()));
        self->used.fetch_add(n);
    }
};

// The interleaved float samples of a recorded file, as the codec layer decodes it.
std::vector<float> decodedSamples(const QString& path)
{
    quvara::codec::DecodeError error {};
    auto decoder = quvara::codec::AudioDecoder::openFile(path.toStdString(), 0, 0, {}, &error);
    std::vector<float> out;
    if (!decoder || decoder->bytesPerFrame() != 8)
        return out;
    std::vector<float> block(2 * 4096);
    for (int64_t n; (n = decoder->read(block.data(), 4096)) > 0;)
        out.insert(out.end(), block.begin(), block.begin() + n * 2);
    return out;
}

class RecordingEndToEndTest : public quvara::test::MainWindowEngineFixture
{
protected:
    void SetUp() override
    {
        folder = quvara::test::useRecordFolder(1);
        MainWindowEngineFixture::SetUp();
        window->resize(1920, 1080);
        window->show();
        QObject::connect(engine.get(), &audio::BassControl::send_error, engine.get(),
            [this](DJErrorEnum kind, int, const QVariant&) {
                if (kind == DJERROR_RECORDING)
                    ++recordingErrors;
            },
            Qt::DirectConnection);
    }
    void TearDown() override
    {
        MainWindowEngineFixture::TearDown();
        dj::settings_manager::instance()->unregister_settings_panel(dj::SETTINGS_CONNECT);
    }
    bool recording()
    {
        bool on = false;
        engine->invokeAndWait([&] { on = engine->recorder()->isRecording(); });
        return on;
    }

    static QWidget* named(const QString& name)
    {
        for (QWidget* widget : QApplication::allWidgets())
            if (widget->objectName() == name)
                return widget;
        return nullptr;
    }
    // The recording strip's record button, the strip shown.
    dj::view::button_view* recordButton()
    {
        QWidget* toggle = named(QStringLiteral("hRecordPanelSwitch"));
        auto* button = qobject_cast<view::button_view*>(named(QStringLiteral("widget_21")));
        if (!toggle || !button)
            return nullptr;
        if (!button->isVisible())
            QTest::mouseClick(toggle, Qt::LeftButton);
        return runUntil([&] { return button->isVisible(); }, 10000) ? button : nullptr;
    }

    static view::textzone_view* recordingTime()
    {
        return qobject_cast<view::textzone_view*>(named(QStringLiteral("widget_19")));
    }

    // What the browser's "Recordings" > "Mix" node lists, through the worker the node asks.
    static QStringList listedUnderMix()
    {
        dbase::ScanTracksFolderWorker worker;
        worker.StartThreadQueued();
        QSignalSpy lists(&worker, &dbase::ScanTracksFolderWorker::updateTracksTable);
        worker.init(dbase::ScanTracksFolderWorker::kRecordings, QStringLiteral("."), QString(), QByteArray());
        if (!QTest::qWaitFor([&] { return !lists.isEmpty(); }, 60000))
            return {QStringLiteral("(no answer)")};
        if (lists[0][1].toString() != QStringLiteral("Mix"))
            return {QStringLiteral("(node ") + lists[0][1].toString() + QStringLiteral(")")};
        QStringList listed;
        for (const dbase::TrackPtr& track : lists[0][0].value<dbase::TrackList>())
            listed << track->getTag(dbase::ColFileName);
        return listed;
    }

    QString folder;
    std::atomic<int> recordingErrors {0};
};

TEST_F(RecordingEndToEndTest, TheRecordButtonRecordsTheMixAndTheSaveQuestionKeepsIt)
{
    AnsweringPrompt prompt;
    // The recording strip, as the title bar's "REC" toggle shows it.
    view::button_view* button = recordButton();
    ASSERT_TRUE(button);
    view::textzone_view* time = recordingTime();
    ASSERT_TRUE(time);
    EXPECT_FALSE(button->isLit());

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return recording(); }, 20000));
    // The engine's notice of the start lights the button and starts the running time.
    ASSERT_TRUE(runUntil([&] { return button->isLit(); }, 20000));
    ASSERT_TRUE(runUntil([&] { return !time->displayText().isEmpty(); }, 20000));
    const QString started = time->displayText();
    QElapsedTimer ran;
    ran.start();
    runUntil([&] { return ran.elapsed() >= 2000; }, 5000);
    EXPECT_TRUE(runUntil([&] { return time->displayText() != started; }, 20000))
        << started.toStdString() << " stayed";
    std::cout << "recording time shown " << started.toStdString() << " then " << time->displayText().toStdString()
              << "\n";
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !recording() && prompt.dialogs == 1; }, 20000));
    EXPECT_TRUE(runUntil([&] { return !button->isLit(); }, 20000));
    runUntil([] { return false; }, 500);

    EXPECT_EQ(recordingErrors.load(), 0);
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(", ").toStdString();
    static const QRegularExpression kName(
        QStringLiteral("^My Mix - \\d\\dh\\d\\dm\\d\\ds to \\d\\dh\\d\\dm\\d\\ds\\.mp3$"));
    EXPECT_TRUE(kName.match(files[0]).hasMatch()) << files[0].toStdString();
    EXPECT_GT(QFileInfo(QDir(folder).filePath(files[0])).size(), 1000);

    // The browser's "Recordings" > "Mix" node lists the new file.
    EXPECT_EQ(listedUnderMix(), files);
    dbase::FPlaylistDatabase::getInstance()->Cleanup(nullptr, nullptr);
}

// Four decks playing, the record button clicked, 20 s of rendered mix, the button clicked
// again: the file holds exactly the frames the master mixer rendered at the capture point
// while the capture was installed, and the mixing thread allocated nothing meanwhile. The
// clicks land while the mixing thread holds still, so that the copy beside the capture starts
// and ends with it.
TEST_F(RecordingEndToEndTest, FourDecksRecordedForTwentySecondsFromTheButtonAreTheMixFrameForFrame)
{
    folder = quvara::test::useRecordFolder(0);
    AnsweringPrompt prompt;
    view::button_view* button = recordButton();
    ASSERT_TRUE(button);
    view::textzone_view* time = recordingTime();
    ASSERT_TRUE(time);

    // Four tracks of noise of their own, loaded and played.
    std::mt19937 random(34);
    for (int deck = 1; deck <= 4; ++deck) {
        std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
        std::vector<float> samples(size_t(40 * 44100) * 2);
        for (float& sample : samples)
            sample = noise(random);
        const QString path = QDir::home().filePath(QStringLiteral("noise%1.wav").arg(deck));
        ASSERT_TRUE(quvara::test::writeWav(path, samples));
        window->receive_action(UIActionEnum::load, deck, control_value::string(path));
        ASSERT_TRUE(runUntil([&] { return deckLoaded(deck); })) << "deck " << deck;
        window->receive_action(UIActionEnum::play, deck, control_value(CONTROL_AUTO));
    }
    const auto decksPlaying = [&] {
        int playing = 0;
        engine->invokeAndWait([&] {
            for (int deck = 1; deck <= 4; ++deck)
                playing += engine->stream(deck)->isTrackPlaying() ? 1 : 0;
        });
        return playing;
    };
    ASSERT_TRUE(runUntil([&] { return decksPlaying() == 4; }));

    unsigned int masterMixer = 0;
    engine->invokeAndWait([&] {
        if (!engine->outputMixers().isEmpty())
            masterMixer = engine->outputMixers().first()->handle();
    });
    ASSERT_NE(masterMixer, 0u);
    // The copy runs just before the capture (-1000) and after everything that makes the mix.
    MasterCopy master(24.0);
    const struct CopyDsp
    {
        unsigned int mixer;
        HDSP dsp;
        ~CopyDsp() { BASS_ChannelRemoveDSP(mixer, dsp); }
    } copy {masterMixer, BASS_ChannelSetDSP(masterMixer, &MasterCopy::dsp, &master, -999)};
    ASSERT_NE(copy.dsp, 0u);

    bool lit = false;
    QString firstTime, lastTime;
    long allocations = -1;
    int64_t rendered = 0;
    {
        MixingThread mixing;
        mixing.resume();
        ASSERT_TRUE(QTest::qWaitFor([&] { return mixing.frames() >= 44100; }, 20000));
        mixing.pause();
        quvara::test::AudioThreadAllocations counted;
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return recording(); }, 20000));
        master.on.store(true);
        const int64_t startFrame = mixing.frames();
        mixing.resume();
        const bool ran = QTest::qWaitFor(
            [&] {
                lit = lit || button->isLit();
                const QString shown = time->displayText();
                if (firstTime.isEmpty())
                    firstTime = shown;
                if (!shown.isEmpty())
                    lastTime = shown;
                return mixing.frames() - startFrame >= 20 * 44100;
            },
            120000);
        mixing.pause();
        EXPECT_TRUE(ran) << "20 s of the mix rendered";
        rendered = mixing.frames() - startFrame;
        EXPECT_GE(rendered, 20 * 44100);
        EXPECT_EQ(decksPlaying(), 4);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !recording(); }, 20000));
        master.on.store(false);
        mixing.resume();
        ASSERT_TRUE(QTest::qWaitFor([&] { return prompt.dialogs == 1 && !button->isLit(); }, 20000));
        allocations = counted.stop();
    }

    std::cout << "recording time shown " << firstTime.toStdString() << " then " << lastTime.toStdString()
              << "; button lit " << lit << "; allocations on the mixing thread " << allocations << " (bound 0)\n";
    EXPECT_TRUE(lit);
    EXPECT_FALSE(firstTime.isEmpty());
    EXPECT_NE(firstTime, lastTime) << "the recording time stood still";
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(recordingErrors.load(), 0);
    EXPECT_EQ(prompt.dialogs, 1);

    // The recording and, the decks having played, its track log beside it.
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.wav")}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << QDir(folder).entryList(QDir::Files).join(", ").toStdString();
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(files[0] + QStringLiteral(".xml"))));
    static const QRegularExpression kName(
        QStringLiteral("^My Mix - \\d\\dh\\d\\dm\\d\\ds to \\d\\dh\\d\\dm\\d\\ds\\.wav$"));
    EXPECT_TRUE(kName.match(files[0]).hasMatch()) << files[0].toStdString();
    const std::vector<float> recorded = decodedSamples(QDir(folder).filePath(files[0]));
    const size_t copied = master.used.load();
    double level = 0.0;
    for (size_t i = 0; i < copied; ++i)
        level += double(master.samples[i]) * double(master.samples[i]);
    level = copied > 0 ? std::sqrt(level / double(copied)) : 0.0;
    size_t differing = 0;
    for (size_t i = 0; i < std::min(copied, recorded.size()); ++i)
        differing += recorded[i] != master.samples[i] ? 1 : 0;
    std::cout << "frames rendered while recording " << rendered << ", at the capture point " << copied / 2
              << ", in the file " << recorded.size() / 2 << " (bound: equal), samples differing " << differing
              << " (bound 0), mix level " << level << " rms\n";
    EXPECT_EQ(recorded.size(), copied);
    EXPECT_EQ(int64_t(copied / 2), rendered);
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(level, 0.05) << "the four decks are heard";

    EXPECT_EQ(listedUnderMix(), files);
    dbase::FPlaylistDatabase::getInstance()->Cleanup(nullptr, nullptr);
}

TEST_F(RecordingEndToEndTest, SaveAndShareWithSoundCloudOpensItsUploadDialogOnTheRecording)
{
    dj::global_settings.accounts.update([](dj::cfg_connect& accounts) { accounts.defaultShareService = 0; });
    setConnect("soundcloud-api-endpoint", QStringLiteral("https://api.example.invalid"));
    auto* page = new quvara::test::TestAccountsPage; // the store owns it
    page->profile.setToken("tok");
    dj::settings_manager::instance()->register_settings_panel(dj::SETTINGS_CONNECT, page);
    AnsweringPrompt prompt("saveShareBtn_pressed");
    view::button_view* button = recordButton();
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return recording(); }, 20000));
    runUntil([] { return false; }, 500);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !recording() && prompt.dialogs == 1; }, 20000));

    const auto shown = [] {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* dialog = qobject_cast<view::UploadToSoudCloudDialog*>(widget); dialog && dialog->isVisible())
                return dialog;
        return static_cast<view::UploadToSoudCloudDialog*>(nullptr);
    };
    ASSERT_TRUE(runUntil([&] { return shown() != nullptr; }, 20000));
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(shown()->filePath(), QDir(folder).filePath(files[0]));
    EXPECT_EQ(recordingErrors.load(), 0);
    dbase::FPlaylistDatabase::getInstance()->Cleanup(nullptr, nullptr);
}

} // namespace
