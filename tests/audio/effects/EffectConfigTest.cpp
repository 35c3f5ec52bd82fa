#include "audio/effects/zpeffects/EffectConfig.h"

#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "core/global_settings.h"
#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace dj::audio;

namespace {

// Points fx.xml at a user-directory file with the given content.
struct UserFx
{
    QString error;
    explicit UserFx(const QByteArray& content)
    {
        QDir().mkpath(dj::get_user_directory());
        QFile f(dj::get_user_directory() + QStringLiteral("/fx.xml"));
        f.open(QIODevice::WriteOnly);
        f.write(content);
        dj::global_settings.internalFeatures = true;
        dj::global_settings.loadConfigFromFile = true;
        EffectConfig::setErrorReporter([this](const QString& text) { error = text; });
    }
    ~UserFx()
    {
        dj::global_settings.internalFeatures = false;
        dj::global_settings.loadConfigFromFile = false;
        EffectConfig::setErrorReporter([](const QString&) {});
    }
};

} // namespace

TEST(EffectConfig, ShippedListPutsTheFilterKnobEffectFirst)
{
    EffectConfig list;
    ASSERT_GT(list.getEffectNames().size(), 5);
    EXPECT_EQ(list.getDoubleEffectNames().value(0), QStringLiteral("FADETOGREY"));
    EXPECT_FALSE(list.getDoubleEffectNames().contains(QStringLiteral("FILTER")));
    EXPECT_EQ(list.getEffect(-1), nullptr);
    EXPECT_EQ(list.getEffect(int(list.getEffectNames().size())), nullptr);
    EXPECT_GE(list.getEffectIndex(QStringLiteral("FILTER")), 0);
    EXPECT_EQ(list.getEffectIndex(QStringLiteral("filter")), -1);
}

TEST(EffectConfig, UnreadableUserFileIsMovedAsideAndTheBuiltInListLoads)
{
    struct Case
    {
        const char* name;
        QByteArray content;
    };
    const Case cases[] = {
        {"truncated", "<effects><effect name=\"x\">"},
        {"not xml", "\x01\x02 not xml"},
        {"empty", ""},
        {"entities", "<!DOCTYPE effects [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><effects>&b;</effects>"},
        {"too large", QByteArray(16 * 1024 * 1024 + 1, ' ')},
    };
    const QString user = dj::get_user_directory() + QStringLiteral("/fx.xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(user + QStringLiteral(".broken"));
        UserFx fx(c.content);
        dj::global_settings.loadConfigFromFile = false; // the user's file is read without it
        EffectConfig list;
        EXPECT_GT(list.getEffectNames().size(), 5); // the built-in list
        EXPECT_TRUE(fx.error.startsWith(QStringLiteral("The effects xml contains errors. \nError: ")));
        EXPECT_TRUE(fx.error.contains(user));
        EXPECT_FALSE(QFile::exists(user));
        QFile aside(user + QStringLiteral(".broken"));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.size(), c.content.size()); // nothing the user had is lost
    }
    {
        UserFx fx("<other><effect name=\"x\"/></other>");
        EffectConfig list;
        EXPECT_TRUE(list.getEffectNames().isEmpty());
        EXPECT_TRUE(fx.error.isEmpty());
    }
}

TEST(EffectConfig, UserFileIsReadWithoutTheFlagsAndSaveWritesIt)
{
    UserFx fx(R"(<effects><effect name="Mine"/></effects>)");
    dj::global_settings.internalFeatures = false;
    dj::global_settings.loadConfigFromFile = false;
    EffectConfig list;
    EXPECT_EQ(list.getEffectNames(), QStringList {QStringLiteral("Mine")});
    EXPECT_EQ(list.path(), EffectConfig::userFilePath());
    list.getEffect(0)->SetName(QStringLiteral("Renamed"));
    ASSERT_TRUE(list.save());
    EffectConfig again;
    EXPECT_EQ(again.getEffectNames(), QStringList {QStringLiteral("Renamed")});
}

TEST(EffectConfig, HiddenEffectsStayApartAndMoveBehindOnWriteBack)
{
    UserFx fx(R"(<effects><effect name="H" hidden="1"/>
        <double-effect name="D"><effect name="l"/><effect name="r" hidden="1"/></double-effect>
        <effect name="V"/><junk/></effects>)");
    {
        EffectConfig list;
        EXPECT_EQ(list.getEffectNames(), QStringList {QStringLiteral("V")});
        EXPECT_EQ(list.hiddenEffects().size(), 2);
    } // destroyed with the write flag set: fx.xml is written back
    QFile f(dj::get_user_directory() + QStringLiteral("/fx.xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_LT(text.indexOf(QStringLiteral("name=\"V\"")), text.indexOf(QStringLiteral("name=\"H\"")));
    EXPECT_FALSE(text.contains(QStringLiteral("DOCTYPE")));
}

TEST(EffectConfig, RemovalAnnouncesTheIdBeforeDeleting)
{
    EffectConfig list;
    const int count = int(list.getEffectNames().size());
    IAudioEffect* victim = list.getEffect(count - 1);
    const int id = victim->GetEffectId();
    QSignalSpy spy(&list, &EffectConfig::customEffectListElementAboutToBeRemoved);
    list.removeEffect(count - 1);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.at(0).at(1).toInt(), id);
    EXPECT_EQ(list.getEffectNames().size(), count - 1);
}
