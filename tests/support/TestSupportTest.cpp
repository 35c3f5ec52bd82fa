#include "support/QtPrinters.h"
#include "support/TestHome.h"
#include "support/WavFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtEndian>

using namespace quvara::test;

namespace {
QString firstTestHome;
}

// Two tests in one process must not share a home, and the standard paths follow it.
TEST(TestHome, EachTestHasItsOwnHome)
{
    firstTestHome = testHome();
    ASSERT_FALSE(firstTestHome.isEmpty());
    EXPECT_EQ(QDir::homePath(), firstTestHome);
    EXPECT_TRUE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).startsWith(firstTestHome));
    EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), firstTestHome + "/runtime");
}

TEST(TestHome, SecondTestGetsAnotherHome)
{
    EXPECT_NE(testHome(), firstTestHome);
    if (!firstTestHome.isEmpty()) {
        EXPECT_FALSE(QDir(firstTestHome).exists());
    }
}

// A failed comparison of texts shows the texts, in a list too.
TEST(QtPrinters, TextShowsAsText)
{
    EXPECT_EQ(testing::PrintToString(QString("120.5")), "\"120.5\"");
    EXPECT_EQ(testing::PrintToString(QStringList {"0", "Dür"}), "{ \"0\", \"D\xc3\xbcr\" }");
}

TEST(WavFixture, HeaderAndSamplesOfPcmAndFloat)
{
    struct Case
    {
        WavFormat format;
        int bytesPerSample;
        int formatTag;
    } cases[] = {{WavFormat::Pcm16, 2, 1}, {WavFormat::Float32, 4, 3}};

    for (const Case& c : cases) {
        SCOPED_TRACE(c.formatTag);
        const QString path = testHome() + "/sine.wav";
        WavSpec spec;
        spec.format = c.format;
        spec.sampleRate = 48000;
        ASSERT_TRUE(writeSine(path, 1000, 0.5, 0.5, spec));

        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        const qsizetype dataAt = b.indexOf("data");
        ASSERT_GT(dataAt, 0);
        EXPECT_EQ(qFromLittleEndian<quint16>(b.constData() + 20), c.formatTag);
        EXPECT_EQ(qFromLittleEndian<quint32>(b.constData() + 24), 48000u);
        const quint32 dataBytes = qFromLittleEndian<quint32>(b.constData() + dataAt + 4);
        EXPECT_EQ(dataBytes, 24000u * 2 * c.bytesPerSample);
        EXPECT_EQ(b.size(), dataAt + 8 + qsizetype(dataBytes));
        EXPECT_EQ(qFromLittleEndian<quint32>(b.constData() + 4), quint32(b.size() - 8));
    }
}

TEST(WavFixture, MeasurementsFindLevelFrequencyAndClicks)
{
    const auto s = sine(440, 1.0, 0.5, 44100, 2);
    EXPECT_NEAR(rms(s, 2, 0), 0.5 / std::sqrt(2.0), 1e-3);
    EXPECT_NEAR(peak(s, 2, 1), 0.5, 1e-3);
    EXPECT_NEAR(zeroCrossingFrequency(s, 2, 0, 44100), 440.0, 0.05);

    const auto c = clicks(120, 2.0, 0.9, 44100, 1);
    int hits = 0;
    for (size_t i = 0; i < c.size(); ++i)
        if (c[i] != 0.0f) {
            EXPECT_EQ(i % 22050, 0u);
            ++hits;
        }
    EXPECT_EQ(hits, 4);
}
