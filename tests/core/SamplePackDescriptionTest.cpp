#include "core/SamplePackDescription.h"

#include "FileHelpers.h"
#include "support/Mutations.h"
#include "support/TestHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <sys/resource.h>

using quvara::test::readAll;
using quvara::test::writeText;

namespace {

// Files written while it lives cannot grow past the limit.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved {};
    void (*m_handler)(int) = nullptr;
};

QString home(const QString& name)
{
    return quvara::test::testHome() + QLatin1Char('/') + name;
}

} // namespace

TEST(SamplePackDescription, SampleListReadsAsThePackSays)
{
    const QString path = home("a.djs");
    writeText(path,
        "<pack title=\"P\" artist=\"Pack Artist\" bpm=\"124\"><!-- note -->"
        "<sampler idx=\"x\"><sample idx=\"1\" title=\"S\" artist=\"Own\" file=\"s.wav\"/>"
        "<sample idx=\"x\" title=\"X\"/></sampler><sampler idx=\"2\"/></pack>");
    QList<QList<dj::SampleInfo>> cells;
    ASSERT_TRUE(dj::getDJSSampleListFromXML(path, cells));
    ASSERT_EQ(cells.size(), 3); // one entry per child node, the comment included
    const dj::SampleInfo& sample = cells[0][1];
    EXPECT_EQ(sample.key, "none");
    EXPECT_FLOAT_EQ(sample.bpm, 124.0f);
    EXPECT_EQ(sample.artist, "Pack Artist");
    EXPECT_EQ(cells[0][0].title, "X"); // a slot "idx" that is not a number reads as 0

    struct Case
    {
        const char* name;
        QByteArray text;
    };
    QByteArray manyPages = "<pack title=\"P\">";
    for (int i = 0; i < 1025; ++i)
        manyPages += "<sampler idx=\"0\"/>";
    manyPages += "</pack>";
    QByteArray utf16Entity = "\xff\xfe";
    for (const char c :
        QByteArray("<!DOCTYPE pack [<!ENTITY a \"aaaa\">]><pack title=\"&a;\"><sampler idx=\"0\"/></pack>"))
        utf16Entity += QByteArray(1, c) + '\0';
    const Case bad[] = {
        {"page idx at the child count", "<pack title=\"P\"><sampler idx=\"1\"/></pack>"},
        {"sample idx 4", "<pack title=\"P\"><sampler idx=\"0\"><sample idx=\"4\"/></sampler></pack>"},
        {"sample idx -1", "<pack title=\"P\"><sampler idx=\"0\"><sample idx=\"-1\"/></sampler></pack>"},
        {"another root", "<Pack title=\"P\"><sampler idx=\"0\"/></Pack>"},
        {"not XML", "<pack"},
        {"entity declaration",
            "<!DOCTYPE pack [<!ENTITY a \"aaaa\">]><pack title=\"&a;\"><sampler idx=\"0\"/></pack>"},
        {"entity declaration in UTF-16", utf16Entity},
        {"parameter entity", "<!DOCTYPE pack [<!ENTITY % p \"x\">]><pack title=\"P\"><sampler idx=\"0\"/></pack>"},
        {"more than 1,024 pages", manyPages},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        writeText(path, c.text);
        QList<QList<dj::SampleInfo>> kept = cells;
        EXPECT_FALSE(dj::getDJSSampleListFromXML(path, kept));
        EXPECT_EQ(kept, cells);
    }

    dj::DescriptionLimits::current().maxFileBytes = 64;
    writeText(path, "<pack title=\"P\"><sampler idx=\"0\"/>" + QByteArray(100, ' ') + "</pack>");
    EXPECT_FALSE(dj::getDJSSampleListFromXML(path, cells));
    dj::DescriptionLimits::current() = dj::DescriptionLimits {};

    // Attribute texts above the limit read as absent, with their usual defaults.
    dj::DescriptionLimits::current().maxAttributeChars = 8;
    writeText(path,
        "<pack title=\"P\" artist=\"Long artist\" bpm=\"124.00000\"><sampler idx=\"0\" color=\"red\">"
        "<sample idx=\"000000002\" title=\"Kick\" key=\"012345678\" color=\"blue-ish!\"/></sampler></pack>");
    QList<QList<dj::SampleInfo>> limited;
    const bool read = dj::getDJSSampleListFromXML(path, limited);
    dj::DescriptionLimits::current() = dj::DescriptionLimits {};
    ASSERT_TRUE(read);
    const dj::SampleInfo& kick = limited[0][0];
    EXPECT_EQ(kick.title, "Kick");
    EXPECT_EQ(kick.key, "none");
    EXPECT_FLOAT_EQ(kick.bpm, 0.0f);
    EXPECT_EQ(kick.artist, "");
    EXPECT_EQ(kick.color, dj::getLimitedColor("red"));
}

TEST(SamplePackDescription, QuantisationDefaultsAndRoundTrip)
{
    struct Case
    {
        const char* attributes;
        float size;
        bool on;
    };
    const Case cases[] = {
        {"", -1.0f, false},
        {"quant=\"4\"", 4.0f, true},
        {"quant=\"4\" quant-enabled=\"0\"", 4.0f, false},
    };
    const QString path = home("q.djs");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        writeText(path, QByteArray("<pack title=\"P\" ") + c.attributes + "/>");
        float size = 99.0f;
        bool on = !c.on;
        ASSERT_TRUE(dj::getDJSFromXML(path, nullptr, nullptr, &size, &on, nullptr));
        EXPECT_FLOAT_EQ(size, c.size);
        EXPECT_EQ(on, c.on);
    }

    dj::AudioMediaInfo pack;
    pack.title = "Round";
    pack.artist = "A";
    pack.bpm = 126.0f;
    QList<QList<dj::SampleInfo>> cells(2, QList<dj::SampleInfo>(4));
    cells[1][3].title = "Hat";
    cells[1][3].file = "hat.wav";
    cells[1][3].artist = "A";
    cells[1][3].key = "5";
    cells[1][3].bpm = 126.0f;
    cells[1][3].color = dj::getLimitedColor("red");
    ASSERT_TRUE(dj::saveDJSSamplePackToXML(path, pack, cells, "cover.png", 2.0f, true, dj::SAMPLE_TRIGGER));
    QList<QList<dj::SampleInfo>> read;
    ASSERT_TRUE(dj::getDJSSampleListFromXML(path, read));
    EXPECT_EQ(read, cells);
    dj::AudioMediaInfo info;
    QString cover;
    float size = 0;
    bool on = false;
    dj::SampleType type = dj::SAMPLE_TRIGGER_LOOP;
    ASSERT_TRUE(dj::getDJSFromXML(path, &info, &cover, &size, &on, &type));
    EXPECT_EQ(info.title, "Round");
    EXPECT_EQ(cover, "cover.png");
    EXPECT_EQ(type, dj::SAMPLE_TRIGGER);

    const QByteArray before = readAll(path);
    pack.title.clear();
    EXPECT_FALSE(dj::saveDJSSamplePackToXML(path, pack, cells, {}, 1.0f, true, dj::SAMPLE_TRIGGER));
    EXPECT_EQ(readAll(path), before);
}

TEST(SamplePackDescription, LastPathFile)
{
    const QString path = home("last.xml");
    ASSERT_TRUE(dj::saveSongToXML(path, "/music/a \"b\".mp3"));
    QString song = "x:";
    ASSERT_TRUE(dj::getLastPathFromXml(path, &song));
    EXPECT_EQ(song, "x:/music/a \"b\".mp3");

    writeText(path, "<other path=\"/p\"/>");
    song = "kept";
    EXPECT_TRUE(dj::getLastPathFromXml(path, &song));
    EXPECT_EQ(song, "kept");
    EXPECT_FALSE(dj::saveSongToXML(path, ""));
    EXPECT_FALSE(dj::getLastPathFromXml(home("missing.xml"), &song));

    // Writes that fail part-way (a file-size limit, which holds for every user) return false
    // and leave the earlier files as they were.
    writeText(path, "earlier");
    const QString pack = home("p.djs");
    writeText(pack, "earlier");
    dj::AudioMediaInfo info;
    info.title = "P";
    {
        const FileSizeLimit limit(16);
        EXPECT_FALSE(dj::saveSongToXML(path, "/a/rather/long/path/to/a/song.mp3"));
        EXPECT_FALSE(dj::saveDJSSamplePackToXML(pack, info, {}, {}, 1.0f, true, dj::SAMPLE_TRIGGER));
    }
    EXPECT_EQ(readAll(path), "earlier");
    EXPECT_EQ(readAll(pack), "earlier");

    // Neither writes into a read-only folder (one that stays so for root too).
    EXPECT_FALSE(dj::saveSongToXML("/proc/last.xml", "/music/a.mp3"));
    EXPECT_FALSE(dj::saveDJSSamplePackToXML("/proc/p.djs", info, {}, {}, 1.0f, true, dj::SAMPLE_TRIGGER));
}

TEST(SamplePackDescription, SeededMutationsEndAndAFailedReadChangesNothing)
{
    const QByteArray original
        = "<pack title=\"P\" artist=\"A\" bpm=\"124\" quant=\"4\" quant-enabled=\"1\" key=\"3\""
          " defaultSampleType=\"2\" cover-image=\"cover.png\"><!-- two pages -->"
          "<sampler idx=\"0\" color=\"red\"><sample idx=\"0\" title=\"Kick\" file=\"kick.wav\" type=\"1\""
          " length=\"1.5\" key=\"5\"/><sample idx=\"3\" title=\"Hat\" file=\"hat.wav\" color=\"blue\"/></sampler>"
          "<sampler idx=\"1\"><sample idx=\"1\" title=\"Snare\" file=\"snare.wav\" bpm=\"90\"/></sampler></pack>";
    const QString path = home("m.djs");
    const QList<QList<dj::SampleInfo>> before(1, QList<dj::SampleInfo>(2));
    dj::AudioMediaInfo untouched;
    untouched.title = "untouched";
    std::mt19937 random(20261219);
    QElapsedTimer clock;
    clock.start();
    constexpr int kCases = 300;
    for (int i = 0; i < kCases; ++i) {
        const QByteArray mutated = quvara::test::mutate(original, random);
        writeText(path, mutated);
        QList<QList<dj::SampleInfo>> cells = before;
        if (dj::getDJSSampleListFromXML(path, cells)) {
            for (const QList<dj::SampleInfo>& page : std::as_const(cells))
                EXPECT_TRUE(page.isEmpty() || page.size() == 4) << "mutation " << i;
        } else {
            EXPECT_EQ(cells, before) << "mutation " << i;
        }
        dj::AudioMediaInfo info = untouched;
        float size = 7.0f;
        if (!dj::getDJSFromXML(path, &info, nullptr, &size, nullptr, nullptr)) {
            EXPECT_EQ(info.title, "untouched") << "mutation " << i;
            EXPECT_FLOAT_EQ(size, 7.0f) << "mutation " << i;
        }
    }
    std::cout << "[ measured ] " << kCases << " mutations in " << clock.elapsed() << " ms (bound: a few seconds)"
              << std::endl;
}
