#include "core/SettingsDocument.h"

#include "FileHelpers.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using dj::SettingsDocument;
using quvara::test::readAll;
using quvara::test::testHome;
using quvara::test::writeText;

namespace {

QString configPath()
{
    return testHome() + "/config.xml";
}

SettingsDocument loaded(const QByteArray& xml)
{
    writeText(configPath(), xml);
    SettingsDocument doc;
    EXPECT_EQ(doc.load(configPath()), SettingsDocument::LoadResult::Loaded);
    return doc;
}

} // namespace

TEST(SettingsDocument, ReadsChildThenAttributeFormAndFirstDuplicate)
{
    struct Case
    {
        const char* xml;
        const char* expected; // nullptr: null string
    } cases[] = {
        {"<config><general k=\"a\"/></config>", "a"},
        {"<config><general k=\"a\"><k>b</k></general></config>", "b"},
        {"<config><general><k>old</k><k>older</k></general></config>", "old"},
        {"<config><general><k/></general></config>", ""},
        {"<config><general/></config>", nullptr},
        {"<config/>", nullptr},
        {"<anything><general><k>v</k></general></anything>", "v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        const SettingsDocument doc = loaded(c.xml);
        const QString v = doc.value("general", "k");
        if (c.expected) {
            EXPECT_EQ(v, QString(c.expected));
            EXPECT_FALSE(v.isNull());
        } else {
            EXPECT_TRUE(v.isNull());
        }
    }
}

TEST(SettingsDocument, SetReplacesEveryDuplicateAndTheAttribute)
{
    SettingsDocument doc = loaded("<config><general k=\"attr\"><k>old</k><x>1</x><k>older</k></general></config>");
    ASSERT_TRUE(doc.setValue("general", "k", "new"));
    EXPECT_EQ(doc.value("general", "k"), "new");
    ASSERT_TRUE(doc.save(configPath()));

    SettingsDocument again;
    ASSERT_EQ(again.load(configPath()), SettingsDocument::LoadResult::Loaded);
    EXPECT_EQ(again.value("general", "k"), "new");
    EXPECT_EQ(again.value("general", "x"), "1");
    const QByteArray xml = readAll(configPath());
    EXPECT_EQ(xml.count("<k>"), 1);
    EXPECT_FALSE(xml.contains("attr"));
}

TEST(SettingsDocument, WritesChildElementsIndentedByTwo)
{
    SettingsDocument doc;
    EXPECT_EQ(doc.load(configPath()), SettingsDocument::LoadResult::Missing);
    ASSERT_TRUE(doc.setValue("general", "k", "v & <w>"));
    ASSERT_TRUE(doc.save(configPath()));
    const QByteArray xml = readAll(configPath());
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n  <general>\n"
                               "    <k>v &amp; &lt;w&gt;</k>\n"))
        << xml.constData();
    EXPECT_EQ(QFile::permissions(configPath()).toInt() & 0x77, 0);
}

TEST(SettingsDocument, RefusesNamesAndTextsXmlCannotCarry)
{
    SettingsDocument doc;
    struct Case
    {
        const char* category;
        QString key;
        QString value;
    } cases[] = {
        {"", "k", "v"},
        {"general", "", "v"},
        {"general", "1k", "v"},
        {"general", "a b", "v"},
        {"general", "k", QString(QChar(0x01))},
        {"general", "a<b", "v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_FALSE(doc.setValue(c.category, c.key, c.value));
        EXPECT_FALSE(doc.setAttributes(c.category, c.key, {{"a", c.value}}));
    }
    EXPECT_FALSE(doc.toXml().contains("general"));
    EXPECT_TRUE(doc.setValue("general", "gain-deck1", "x\ty\nz"));
    EXPECT_TRUE(doc.setValue("general", "Umlaut_\u00e4.1", "\u4e2d\u6587"));
}

TEST(SettingsDocument, AdvancedPropertyIsOneElementWithSortedAttributes)
{
    SettingsDocument doc;
    ASSERT_TRUE(doc.setAttributes("audio", "audioelement1", {{"b", "2"}, {"a", "1"}}));
    ASSERT_TRUE(doc.setAttributes("audio", "audioelement1", {{"b", "3"}, {"a", "1"}}));
    EXPECT_TRUE(doc.toXml().contains("<audioelement1 a=\"1\" b=\"3\"/>")) << doc.toXml().constData();
    EXPECT_EQ(doc.toXml().count("audioelement1"), 1);
    const QMap<QString, QString> expected {{"a", "1"}, {"b", "3"}};
    EXPECT_EQ(doc.attributes("audio", "audioelement1"), expected);
    EXPECT_TRUE(doc.attributes("audio", "audioelement2").isEmpty());
    EXPECT_TRUE(doc.attributes("mixer", "audioelement1").isEmpty());
}

TEST(SettingsDocument, MalformedFileIsMovedAsideAndNeverOverwritten)
{
    writeText(configPath(), "<config><general><k>v</general>");
    SettingsDocument doc;
    EXPECT_EQ(doc.load(configPath()), SettingsDocument::LoadResult::MovedAside);
    EXPECT_TRUE(doc.value("general", "k").isNull());
    const QStringList aside = QDir(testHome()).entryList({"config.xml.corrupt-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(testHome() + "/" + aside.first()), "<config><general><k>v</general>");
    EXPECT_FALSE(QFile::exists(configPath()));
}

TEST(SettingsDocument, UnreadableFileIsKept)
{
    writeText(configPath(), "<config><general><k>v</k></general></config>");
    // A folder where the file should be can't be opened as a file, even by root.
    const QString folder = testHome() + "/folder.xml";
    QDir().mkpath(folder);
    SettingsDocument doc;
    EXPECT_EQ(doc.load(folder), SettingsDocument::LoadResult::Unreadable);
    EXPECT_TRUE(doc.isWriteBlocked());
    doc.setValue("general", "k", "x");
    EXPECT_FALSE(doc.save(folder));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}
