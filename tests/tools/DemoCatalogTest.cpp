#include "tools/DemoCatalog.h"

#include "support/TestHome.h"

#include <QFile>
#include <gtest/gtest.h>

using dj::AudioMediaInfo;

namespace {

struct Items
{
    QList<AudioMediaInfo*> list;
    ~Items() { qDeleteAll(list); }
};

} // namespace

TEST(DemoCatalogTest, FolderLayoutReadsDemoItems)
{
    const QByteArray xml = "<demo><note/>"
                           "<demoItem title=\"Groove\" path=\"tracks/groove.mp3\" channel=\"2\" bpm=\"124.5\""
                           " key=\"x\" beatpos=\"0.25\"/>"
                           "<other/><demoItem path=\"b.mp3\" channel=\"one\"/></demo>";
    const QString path = quvara::test::testHome() + "/demo.xml";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(xml);
    file.close();

    Items items;
    ASSERT_TRUE(dj::getDemoFromXML(path, &items.list, {}));
    ASSERT_EQ(2, items.list.size());
    EXPECT_EQ("tracks/groove.mp3", items.list[0]->source);
    EXPECT_EQ(2, items.list[0]->deck);
    EXPECT_FLOAT_EQ(124.5f, items.list[0]->bpm);
    EXPECT_EQ(-1, items.list[0]->key);
    EXPECT_DOUBLE_EQ(0.25, items.list[0]->firstBeat);
    EXPECT_EQ(0, items.list[1]->deck);
}

TEST(DemoCatalogTest, CatalogueLayoutWinsAndBadInputAddsNothing)
{
    Items items;
    EXPECT_TRUE(dj::getDemoFromXML({},
        &items.list,
        "<root><demoItem path=\"x\"/><list><demo><Track name=\"A\" id=\"7\"><url>https://h/a/b.mp3</url></Track>"
        "<Pack name=\"no url\"/></demo></list></root>"));
    ASSERT_EQ(1, items.list.size());
    EXPECT_EQ("b.mp3", items.list[0]->fileName);
    EXPECT_EQ("https://h/a/b.mp3", items.list[0]->source);

    EXPECT_FALSE(dj::getDemoFromXML({}, &items.list, "<demo"));
    EXPECT_FALSE(dj::getDemoFromXML({}, &items.list, "<demo/>"));
    EXPECT_FALSE(dj::getDemoFromXML(quvara::test::testHome() + "/missing.xml", &items.list, {}));
    EXPECT_EQ(1, items.list.size());
}
