#include "core/TextHelpers.h"

#include <QRegularExpression>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

using namespace dj;

TEST(TextHelpers, ShortString)
{
    EXPECT_EQ(shortString("Beatport", 4), "Btpr");
    EXPECT_EQ(shortString("Tidal", 5), "Tidal");
    EXPECT_EQ(shortString("AEIOUaeiouX", 4), "X");
}

TEST(TextHelpers, Months)
{
    EXPECT_EQ(getMonthOrder("MARCH"), 3);
    EXPECT_EQ(getMonthOrder("december"), 12);
    EXPECT_EQ(getMonthOrder("Marc"), -1);
    EXPECT_EQ(getMonthOrder(""), -1);
    EXPECT_EQ(getMonthName(1), "January");
    EXPECT_EQ(getMonthName(13), QString());
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(getMonthOrder(getMonthName(m)), m);
}

TEST(TextHelpers, Versions)
{
    EXPECT_FALSE(isOld("6.8.1", "6.10"));
    EXPECT_TRUE(isOld("6.8.1", "6.8.1"));
    EXPECT_TRUE(isOld("6.8.1", "6.8"));
    EXPECT_FALSE(isOld("6.8.1", "6.8.2"));
}

TEST(TextHelpers, UrlParametersAreSortedAndEncoded)
{
    EXPECT_EQ(BuildUrlWithParameters("https://h/p", {{"b", "2"}, {"a", "1"}}).toString(), "https://h/p?a=1&b=2");
    EXPECT_EQ(BuildUrlWithParameters("https://h/p", {}).toString(), "https://h/p");

    const QUrl url = BuildUrlWithParameters("https://h/p", {{"q", "x&y=z#w?"}, {"limit", "10"}});
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItems().size(), 2);
    EXPECT_EQ(query.queryItemValue("q", QUrl::FullyDecoded), "x&y=z#w?");
    EXPECT_EQ(query.queryItemValue("limit"), "10");
    EXPECT_TRUE(url.fragment().isEmpty());
}

TEST(TextHelpers, GeneratedIdsAreRandomVersionFourForm)
{
    const QRegularExpression form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-8[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{8}$");
    const QString a = generateUID4String();
    const QString b = generateUID4String();
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    EXPECT_TRUE(form.match(b).hasMatch()) << b.toStdString();
    EXPECT_NE(a, b);
}

TEST(TextHelpers, RemoveAccentsOnlyTouchesLatinLetters)
{
    EXPECT_EQ(removeAccents(QString::fromUtf8("Beyoncé Æon Straße Øre Łódź")), "Beyonce AEon Strasse Ore Lodz");
    EXPECT_EQ(removeAccents(QString::fromUtf8("русский 日本語 한국")), QString::fromUtf8("русский 日本語 한국"));
    EXPECT_EQ(removeAccents("plain"), "plain");
}

TEST(TextHelpers, ExplicitTitle)
{
    EXPECT_EQ(tagExplicitTitle("Song"), QString::fromUtf8("\xF0\x9F\x85\xB4 Song"));
}

} // namespace
