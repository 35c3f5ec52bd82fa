/*
 * Loads sample packs from XML descriptions written on the spot and checks where their cells end
 * up, what a faulty or incomplete pack does, and what is kept in the deck's samples file. A
 * description goes through loadSamplePack into the slots, and the tests read it back from slot(n),
 * the loaded track's title and the deck's signals. Slots are numbered from 1 in calls to the deck,
 * while the idx attributes and the sample lists count from 0, so sampler idx 1 is slot(2). The
 * final test covers sampler pages and numbers that are out of range.
 */
#include "SamplerFixture.h"
#include "core/SamplePackDescription.h"
#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <cstdio>

namespace quvara::deck::test {
namespace {

class BassStreamSamplersTest : public SamplerFixture
{
protected:
    // Creates missing parent folders first and returns the path, so a call can stand directly
    // where the path is needed.
    static QString writeText(const QString& path, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
};

TEST_F(BassStreamSamplersTest, PackCellsLandInTheirSlotsAndBadPacksChangeNothing)
{
    const QString folder = QDir(QDir::homePath()).filePath("mypack");
    QDir().mkpath(folder + "/loops");
    const QString a = writeTrack("a.wav", kRate / 2, 2, sine(441.0));
    // The sample is written elsewhere and then moved, because the description names it by a path
    // relative to its own folder.
    QFile::rename(a, folder + "/loops/a.wav");
    const QString description = writeText(folder + "/pack.djs",
        "<pack title=\"Pack\" bpm=\"124\" quant=\"2\" quant-enabled=\"1\" defaultSampleType=\"3\">"
        "<sampler idx=\"0\"/><sampler idx=\"1\" color=\"blue\">"
        "<sample idx=\"2\" title=\"A\" file=\"loops/a.wav\" type=\"1\"/>"
        "<sample idx=\"3\" file=\"loops/a.wav\"/></sampler></pack>");
    QSignalSpy reports(m_deck.get(), &dj::audio::BassStream::stream_property_changed);
    ASSERT_TRUE(m_deck->loadSamplePack(description));
    // One report per slot of the pack, naming its samples (by the pack's title, else the
    // file's) before any is decoded.
    QList<dj::AUDIOSamplerSlotInfo> reported;
    // Entry 1 of such a report belongs to slot 2, the one with samples. The pack has two samplers,
    // so two reports are expected, and the last one is checked since both slots are filled by
    // then.
    for (const QList<QVariant>& r : reports)
        if (r[0].value<dj::AUDIOEnum>() == dj::AUDIO_SAMPLES)
            reported << r[2].value<dj::AUDIODeckSamplersInfo>().entries.value(1);
    ASSERT_EQ(reported.size(), 2);
    // The list has a place for each of the four cells, so the two unused ones stay as empty titles
    // in front. Cell 2 has a title of its own, and cell 3 falls back to its file name without the
    // extension.
    EXPECT_EQ(reported.last().titles, (QStringList {"", "", "A", "a"}));
    EXPECT_EQ(reported.last().colors.value(2), "blue");
    EXPECT_EQ(slot(2).sampleList().at(2), folder + "/loops/a.wav");
    // The sample's own type of 1 wins over the pack's default of 3.
    EXPECT_EQ(slot(2).getSampleType(2), dj::SAMPLE_TRIGGER);
    EXPECT_EQ(slot(2).getSampleColor(2), "blue"); // the sampler's colour by default
    EXPECT_EQ(m_deck->samplerQuantizationSize(), 2.0);
    EXPECT_TRUE(m_deck->samplersQuantization());
    EXPECT_EQ(m_deck->loadedTrack().media.title, "Pack");

    struct Case
    {
        const char* name;
        QByteArray text;
    };
    // Cells run from 0 to 3, so 4 is out of range. A slot index must be below the number of
    // sampler elements: with a single one, idx 0 is valid and idx 1 is not. A wrong root element
    // and text that does not parse are refused as well.
    const Case bad[] = {
        {"cell idx 4", "<pack title=\"X\"><sampler idx=\"0\"><sample idx=\"4\" title=\"B\" file=\"b.wav\"/></sampler></pack>"},
        {"slot idx -1", "<pack title=\"X\"><sampler idx=\"-1\"/></pack>"},
        {"slot idx at the child count", "<pack title=\"X\"><sampler idx=\"1\"/></pack>"},
        {"other root", "<samples><sampler idx=\"0\"/></samples>"},
        {"not XML", "this is not xml <"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        const QString path = writeText(folder + "/bad.djs", c.text);
        EXPECT_FALSE(m_deck->loadSamplePack(path));
        // A refused pack must not be applied in part. The good pack's sample and title are both
        // still there, although the first three faulty descriptions carry a title of their own.
        EXPECT_EQ(slot(2).sampleList().at(2), folder + "/loops/a.wav");
        EXPECT_EQ(m_deck->loadedTrack().media.title, "Pack");
    }
    EXPECT_FALSE(m_deck->loadSamplePack(folder + "/missing.djs"));
}

// A description inside the sample pack directory may name files within its own folder. A path
// climbing out with ".." and an absolute path are both dropped, while the rest of the pack still
// loads.
TEST_F(BassStreamSamplersTest, DownloadedPackMayNotNameFilesOutsideItsFolder)
{
    const QString packs = dj::get_sample_pack_directory();
    const QString folder = packs + "/Downloaded";
    QDir().mkpath(folder);
    const QString outside = writeTrack("secret.wav", kRate / 4, 2, sine(441.0));
    const QString inside = writeTrack("in.wav", kRate / 4, 2, sine(441.0));
    QFile::rename(inside, folder + "/in.wav");
    const QString description = writeText(folder + "/pack.djs",
        QString("<pack title=\"D\"><sampler idx=\"0\">"
                "<sample idx=\"0\" title=\"In\" file=\"in.wav\"/>"
                "<sample idx=\"1\" title=\"Up\" file=\"../../secret.wav\"/>"
                "<sample idx=\"2\" title=\"Abs\" file=\"%1\"/></sampler></pack>")
            .arg(outside)
            .toUtf8());
    QSignalSpy errors(m_deck.get(), &dj::audio::BassStream::stream_error);
    ASSERT_TRUE(m_deck->loadSamplePack(description));
    EXPECT_EQ(slot(1).sampleList().at(0), folder + "/in.wav");
    // The cells are left empty rather than failing the whole load, so cell 0 keeps its place and
    // its file.
    EXPECT_TRUE(slot(1).sampleList().at(1).isEmpty());
    EXPECT_TRUE(slot(1).sampleList().at(2).isEmpty());
    // Two cells were refused, yet a single error is sent for the pack.
    EXPECT_EQ(errors.count(), 1); // told once

    // The user's own description elsewhere keeps its paths.
    const QString own = writeText(QDir::homePath() + "/own.djs",
        QString("<pack title=\"O\"><sampler idx=\"0\"><sample idx=\"1\" title=\"S\" file=\"%1\"/></sampler></pack>")
            .arg(outside)
            .toUtf8());
    ASSERT_TRUE(m_deck->loadSamplePack(own));
    // The same absolute path is accepted here because this description lies outside the sample
    // pack directory.
    EXPECT_EQ(slot(1).sampleList().at(1), outside);
}

// A missing file is not a reason to refuse the pack: the load returns true, the title is taken
// over and the error is reported separately.
TEST_F(BassStreamSamplersTest, PackWithAMissingSampleLoadsTheRestAndNamesIt)
{
    const QString folder = QDir(QDir::homePath()).filePath("holes");
    QDir().mkpath(folder);
    const QString here = writeTrack("here.wav", kRate, 2, sine(441.0));
    QFile::rename(here, folder + "/here.wav");
    const QString description = writeText(folder + "/pack.djs",
        "<pack title=\"Holes\" quant-enabled=\"0\"><sampler idx=\"0\">"
        "<sample idx=\"0\" title=\"Gone\" file=\"gone.wav\"/>"
        "<sample idx=\"1\" title=\"Here\" file=\"here.wav\"/></sampler>"
        "<sampler idx=\"1\"><sample idx=\"0\" title=\"Also gone\" file=\"sub/also.wav\"/></sampler></pack>");
    QSignalSpy errors(m_deck.get(), &dj::audio::BassStream::stream_error);
    ASSERT_TRUE(m_deck->loadSamplePack(description));
    EXPECT_EQ(m_deck->loadedTrack().media.title, "Holes");
    // One message naming both missing files; the missing cells keep their place.
    ASSERT_EQ(errors.count(), 1);
    const QString text = errors.at(0).at(2).value<dj::UIDJError>().text;
    EXPECT_TRUE(text.contains("gone.wav")) << text.toStdString();
    EXPECT_TRUE(text.contains("also.wav")) << text.toStdString();
    EXPECT_FALSE(text.contains("here.wav")) << text.toStdString();
    // The missing file's full path is kept in its cell, so the sample after it does not move up to
    // index 0.
    EXPECT_EQ(slot(1).sampleList().at(0), folder + "/gone.wav");
    EXPECT_EQ(slot(1).sampleList().at(1), folder + "/here.wav");

    // The sample that is there plays.
    ASSERT_TRUE(m_deck->loadSample(1, 1));
    m_deck->playSample(1);
    const std::vector<float> out = render(kRate / 2);
    const double level = rms(out, kRate / 4, kRate / 2);
    std::printf("the present sample plays at rms %.3f (bound > 0.1)\n", level);
    EXPECT_GT(level, 0.1);
}

TEST_F(BassStreamSamplersTest, SamplerFileSurvivesARestart)
{
    const QString s1 = makeSample("one.wav", 0.5, sine(441.0));
    const QString pack = writeText(QDir::homePath() + "/p.djs",
        "<pack title=\"Kept\" artist=\"Me\" quant=\"8\" quant-enabled=\"0\"><sampler idx=\"0\"/></pack>");
    ASSERT_TRUE(m_deck->loadSamplePack(pack));
    // Ends the fixture's own deck before another is put in its place.
    m_deck.reset();

    // Deck 3 in sampler mode: its file is samples3.xml directly in the user directory.
    m_deck = makeDeck(3);
    m_deck->readSamples();
    ASSERT_TRUE(m_deck->loadSamplePack(pack));
    // loadSample counts cells from 0 and setSamplerCellInfo counts them from 1. Cell 1 here and
    // cell 2 on the next line are therefore the same cell, found at index 1 in the checks below.
    ASSERT_TRUE(m_deck->loadSample(2, 1, s1));
    m_deck->setSamplerCellInfo(2, 2, dj::SampleCellInfo {0, dj::SAMPLE_GATE, "green"});
    m_deck->saveSamples(-1);
    const QString file = dj::get_user_directory() + "/samples3.xml";
    ASSERT_TRUE(QFile::exists(file));
    // Destroying the deck leaves the file as the source for the new one, so the values checked
    // next must have come through it.
    m_deck.reset();

    m_deck = makeDeck(3);
    m_deck->readSamples();
    // The new deck was not switched by hand: reading its samples file is what puts it into sampler
    // mode.
    EXPECT_EQ(m_deck->getDeckMode(), dj::PANEL_DECK_SAMPLERS);
    EXPECT_EQ(m_deck->loadedTrack().media.title, "Kept");
    EXPECT_EQ(slot(2).sampleList().at(1), s1);
    EXPECT_EQ(slot(2).getSampleType(1), dj::SAMPLE_GATE);
    EXPECT_EQ(slot(2).getSampleColor(1), "green");
    // The pack's own values of 8 and off have to come back, not those of a fresh deck.
    EXPECT_EQ(m_deck->samplerQuantizationSize(), 8.0);
    EXPECT_FALSE(m_deck->samplersQuantization());

    // Every slot gets its element; cells without a title are left out.
    QList<QList<dj::SampleInfo>> cells;
    ASSERT_TRUE(dj::getDJSSampleListFromXML(file, cells));
    // Four elements are expected although one slot was filled, so a slot keeps its position in the
    // file. Slot 2 is therefore cells[1].
    ASSERT_EQ(cells.size(), 4);
    EXPECT_EQ(cells[1][1].file, s1);
    EXPECT_TRUE(cells[0][0].title.isEmpty());
}

TEST_F(BassStreamSamplersTest, PagesAndCellsOutOfRange)
{
    m_deck->setCurrentSamplerNumberOfPages(0);
    // There is at least one page: a count of 0 is raised to 1.
    EXPECT_EQ(m_deck->getSamplerPageInfo().pages, 1);
    m_deck->setCurrentSamplerNumberOfPages(4);
    m_deck->setCurrentSamplerPageNumber(dj::control_value(dj::CONTROL_SET, 1));
    // Pages count from 0, so four pages are 0 to 3. Page 1 plus 5 would be 6 and is held at the
    // last page, 3.
    m_deck->setCurrentSamplerPageNumber(dj::control_value(dj::CONTROL_INCREMENT, 5));
    EXPECT_EQ(m_deck->getSamplerPageInfo().current, 3);
    // Stepping to the next page wraps from the last to the first, unlike the increment above,
    // which stops at the end.
    m_deck->setNextSamplePage();
    EXPECT_EQ(m_deck->getSamplerPageInfo().current, 0);
    m_deck->setCurrentSamplerNumberOfPages(2);
    // A decrement beyond the first page stops at 0 and does not wrap.
    m_deck->setCurrentSamplerPageNumber(dj::control_value(dj::CONTROL_DECREMENT, 9));
    EXPECT_EQ(m_deck->getSamplerPageInfo().current, 0);

    // Cell 0 and slot 5 address nothing (a pad value of 0 must not write index -1).
    QSignalSpy spy(m_deck.get(), &dj::audio::BassStream::stream_property_changed);
    m_deck->setSamplerCellInfo(1, 0, dj::SampleCellInfo {0, dj::SAMPLE_GATE, "red"});
    m_deck->setSamplerCellInfo(5, 1, dj::SampleCellInfo {0, dj::SAMPLE_GATE, "red"});
    m_deck->playSample(0);
    m_deck->toggleLoopForSample(1, 5);
    // Calls with numbers that address nothing must return without sending a report.
    EXPECT_EQ(spy.count(), 0);
    // Queries for slots that do not exist still answer with a neutral value: full volume of 100,
    // and -1 as the position.
    EXPECT_EQ(m_deck->getSampleVolume(9)->value, 100.0);
    EXPECT_EQ(m_deck->getSamplePosition(7), -1.0);
}

} // namespace
} // namespace quvara::deck::test
