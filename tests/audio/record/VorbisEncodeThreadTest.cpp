/*
 * Checks the thread that turns recorded WAV parts into one Ogg Vorbis file. A test writes its
 * parts, runs the thread to its end and takes the outcome from the encode_progress signal, whose
 * third argument carries a state: 2 when done, 3 on failure. The good result is then examined
 * through its comment header, its decoded samples and its merged track log.
 */
#include "audio/record/VorbisEncodeThread.h"

#include "audio/record/RecordingInfo.h"
#include "core/AudioRecords.h"
#include "platform/codec/AudioDecoder.h"
#include "platform/codec/AudioEncoder.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>

using dj::audio::VorbisEncodeThread;

namespace {

// A float WAV part (as the recorder writes it; `rf64` reserves room as an unlimited part does)
// holding a sine, with a side file of one interval.
QString writePart(const QString& name, int frames, bool rf64, double length, const char* song)
{
    const QString path = QDir(quvara::test::testHome()).filePath(name);
    auto encoder = quvara::codec::AudioEncoder::createWav(path.toStdString(), {44100, 2, true}, rf64);
    // Two samples per frame, left and right in turn, both holding the same sine.
    std::vector<float> pcm(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
        pcm[size_t(2 * i)] = pcm[size_t(2 * i + 1)] = 0.5f * float(std::sin(2.0 * M_PI * 440.0 * i / 44100.0));
    // The size is in bytes, at 4 per float sample.
    EXPECT_TRUE(encoder->write(pcm.data(), int64_t(pcm.size() * 4)));
    EXPECT_TRUE(encoder->finish());
    QFile side(path + ".xml");
    EXPECT_TRUE(side.open(QIODevice::WriteOnly));
    side.write(QStringLiteral("<recordEvents length=\"%1\"><track artist=\"A\" song=\"%2\"><interval start=\"0.1\" "
                              "end=\"0.2\"/></track></recordEvents>")
                   .arg(length)
                   .arg(QLatin1String(song))
                   .toUtf8());
    return path;
}

// The comment fields of an Ogg Vorbis file: the comment header ("\x03vorbis", vendor, then
// length-prefixed "NAME=value" entries, little-endian) sits whole in the file's first pages.
QStringList vorbisComments(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Reads only the start of the file; a comment header reaching beyond 64 KiB would give an
    // empty list.
    const QByteArray head = file.read(64 * 1024);
    qsizetype at = head.indexOf(QByteArray("\x03vorbis", 7));
    if (at < 0)
        return {};
    at += 7;
    // Returns -1 when the number would lie beyond the bytes read. The 64-bit result keeps that
    // apart from every 32-bit length.
    auto u32 = [&](qsizetype pos) -> qint64 {
        if (pos + 4 > head.size())
            return -1;
        return qint64(quint8(head[pos])) | qint64(quint8(head[pos + 1])) << 8 | qint64(quint8(head[pos + 2])) << 16 |
               qint64(quint8(head[pos + 3])) << 24;
    };
    const qint64 vendor = u32(at);
    if (vendor < 0)
        return {};
    // Skips the vendor text and the 4 bytes of its length, which leads to the number of entries.
    at += 4 + vendor;
    const qint64 count = u32(at);
    at += 4;
    QStringList fields;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 length = u32(at);
        // An entry that runs past the bytes read discards the whole list, so a cut-off header
        // never passes as a shorter one.
        if (length < 0 || at + 4 + length > head.size())
            return {};
        fields << QString::fromUtf8(head.mid(at + 4, length));
        at += 4 + length;
    }
    return fields;
}

// One second and half a second of sound, 44100 and 22050 frames, must come out as 66150 frames
// without a gap or loss at the join. The first part is written with the RF64 option and the second
// without, and the result takes its name from the first.
TEST(VorbisEncodeThreadTest, PartsBecomeOneOggFileWithAMergedTrackLog)
{
    const QString first = writePart("My Mix - a.wav", 44100, true, 1.0, "S");
    const QString second = writePart("My Mix - a_1.wav", 22050, false, 0.5, "T");
    VorbisEncodeThread converter({first, second}, 5);
    // Connected before the thread starts so no signal is missed, and read only after wait(), when
    // the thread no longer adds to it.
    QSignalSpy progress(&converter, &VorbisEncodeThread::encode_progress);
    converter.start();
    ASSERT_TRUE(converter.wait(60000));
    ASSERT_FALSE(progress.isEmpty());
    const auto last = progress.last()[2].value<dj::AudioEncodeData>();
    EXPECT_EQ(last.state, 2);
    const QString ogg = QDir(quvara::test::testHome()).filePath("My Mix - a.ogg");
    EXPECT_EQ(last.path, ogg);
    EXPECT_EQ(converter.getEncPath(), ogg);

    // Compares the whole list, so an additional field fails as well.
    EXPECT_EQ(vorbisComments(ogg), QStringList{"ENCODER=TEST"});

    auto decoder = quvara::codec::AudioDecoder::openFile(ogg.toStdString(), 0, 0, {}, nullptr);
    ASSERT_TRUE(decoder);
    std::vector<float> block(4096 * 2);
    int64_t frames = 0;
    double energy = 0.0;
    // read() returns the number of frames it delivered; 0 or less ends the loop.
    for (int64_t n; (n = decoder->read(block.data(), 4096)) > 0;) {
        for (int64_t i = 0; i < n; ++i)
            energy += double(block[size_t(2 * i)]) * block[size_t(2 * i)];
        frames += n;
    }
    // Only the left channel was summed, so the divisor is frames, not samples. At least 1 is used,
    // which avoids a division by zero when nothing was decoded.
    const double rms = std::sqrt(energy / double(std::max<int64_t>(frames, 1)));
    std::cout << "decoded " << frames << " frames of " << 66150 << " (bound: equal); rms " << rms << " (sine 0.354)\n";
    EXPECT_EQ(frames, 66150);
    // A sine of amplitude 0.5 has an rms of about 0.354; the tolerance leaves room for the lossy
    // coding.
    EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.02);

    dj::RecordingInfo merged;
    ASSERT_TRUE(merged.loadRecordingInfoFile(ogg));
    EXPECT_DOUBLE_EQ(merged.loadedLength(), 1.5);
    const auto events = merged.getRecordingEvents();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[1].song, "T");
    // The second part's interval starts at 0.1 and moves behind the first part's length of 1.0.
    EXPECT_NEAR(events[1].start, 1.1, 1e-9);
}

// A missing input must end the thread by itself with a single signal, the failure, and no progress
// before it.
TEST(VorbisEncodeThreadTest, AnInputThatCannotBeReadReportsTheFailure)
{
    VorbisEncodeThread converter(QDir(quvara::test::testHome()).filePath("gone.wav"), 5);
    QSignalSpy progress(&converter, &VorbisEncodeThread::encode_progress);
    converter.start();
    ASSERT_TRUE(converter.wait(60000));
    ASSERT_EQ(progress.size(), 1);
    const auto data = progress[0][2].value<dj::AudioEncodeData>();
    EXPECT_EQ(data.state, 3);
    EXPECT_TRUE(data.error.text.startsWith("Error encoding "));
}

} // namespace
