#include "core/settings_manager.h"

#include "FileHelpers.h"
#include "core/SecretStore.h"
#include "core/SimpleCrypt.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

using dj::settings_manager;
using quvara::test::readAll;
using quvara::test::ScopedEnv;
using quvara::test::testHome;
using quvara::test::writeText;

namespace {

QString configPath()
{
    return testHome() + "/Documents/Quvara/config.xml";
}

// Each test starts and ends without a store, so every instance() reads the test's HOME.
class SettingsManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { settings_manager::release(); }
    void TearDown() override { settings_manager::release(); }

    // Writes the settings and starts a new store on them, as a restart would.
    settings_manager* restart()
    {
        settings_manager::release();
        return settings_manager::instance();
    }
};

} // namespace

TEST_F(SettingsManagerTest, EveryCategoryRoundTripsThroughTheFile)
{
    settings_manager* store = settings_manager::instance();
    for (int c = 0; c < dj::SETTINGS_NAMED_CATEGORY_COUNT; ++c)
        store->set_property(c, "key", QString("value %1 <&>").arg(c));
    store->set_property(dj::SETTINGS_GENERAL, "snap-size", "0.25");

    store = restart();
    for (int c = 0; c < dj::SETTINGS_NAMED_CATEGORY_COUNT; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(store->get_property(c, "key"), QString("value %1 <&>").arg(c));
    }
    EXPECT_EQ(store->get_property(dj::SETTINGS_GENERAL, "snap-size"), "0.25");
    EXPECT_TRUE(store->get_property(dj::SETTINGS_GENERAL, "missing").isNull());
    const QByteArray xml = readAll(configPath());
    EXPECT_TRUE(xml.contains("\n  <general>\n    <")) << xml.constData();
    EXPECT_EQ(QFile::permissions(configPath()).toInt() & 0x77, 0);
}

TEST_F(SettingsManagerTest, CategoriesWithoutElementStoreNothing)
{
    settings_manager* store = settings_manager::instance();
    for (int c : {16, 17, 21, 22, -1}) {
        SCOPED_TRACE(c);
        store->set_property(c, "k", "v");
        EXPECT_TRUE(store->get_property(c, "k").isNull());
    }
    ASSERT_TRUE(store->modifyWhileActive());
    const QByteArray xml = readAll(configPath());
    EXPECT_FALSE(xml.contains("<k>")) << xml.constData();
    EXPECT_FALSE(xml.contains("< ")) << xml.constData();
}

TEST_F(SettingsManagerTest, ResetKeepsTheFileByteForByte)
{
    settings_manager::instance()->set_property(dj::SETTINGS_MIXER, "master_headroom", "-3");
    settings_manager* store = restart();
    const QByteArray before = readAll(configPath());
    store->set_property(dj::SETTINGS_MIXER, "master_headroom", "-6");
    store->resetXml();
    EXPECT_FALSE(store->modifyWhileActive());
    settings_manager::release();
    EXPECT_EQ(readAll(configPath()), before);
}

TEST_F(SettingsManagerTest, MalformedFileIsMovedAsideAndDefaultsLoad)
{
    writeText(configPath(), "<config><general><light-color-theme>1</general");
    settings_manager* store = settings_manager::instance();
    EXPECT_TRUE(store->get_property(dj::SETTINGS_GENERAL, "light-color-theme").isNull());
    EXPECT_FALSE(dj::global_settings.isLightTheme());
    EXPECT_EQ(QDir(testHome() + "/Documents/Quvara").entryList({"config.xml.corrupt-*"}).size(), 1);
}

TEST_F(SettingsManagerTest, StartupValuesKeepUsageReportsOffAndThemeFlagsRead)
{
    settings_manager* store = settings_manager::instance();
    EXPECT_TRUE(store->get_property(dj::SETTINGS_GENERAL, "party-uid").isNull());
    EXPECT_EQ(store->get_property(dj::SETTINGS_GENERAL, "analytics"), "0");
    EXPECT_EQ(store->get_property(dj::SETTINGS_GENERAL, "quvara-tracker"), "0");
    EXPECT_EQ(store->get_property(dj::SETTINGS_GENERAL, "usage-choices-version"), "1");
    EXPECT_FALSE(dj::global_settings.general.get().analytics);
    EXPECT_FALSE(dj::global_settings.general.get().tracker);
    EXPECT_FALSE(dj::global_settings.isLightTheme());
    EXPECT_TRUE(dj::global_settings.isAlternatePalette());

    // A choice made in this version is kept.
    store->set_property(dj::SETTINGS_GENERAL, "light-color-theme", "2");
    store->set_property(dj::SETTINGS_GENERAL, "interface-color-theme", "0");
    store->set_property(dj::SETTINGS_GENERAL, "analytics", "1");
    store->set_property(dj::SETTINGS_GENERAL, "party-uid", "id-1");
    store = restart();
    EXPECT_EQ(store->get_property(dj::SETTINGS_GENERAL, "party-uid"), "id-1");
    EXPECT_TRUE(dj::global_settings.general.get().analytics);
    EXPECT_FALSE(dj::global_settings.general.get().tracker);
    EXPECT_TRUE(dj::global_settings.isLightTheme());
    EXPECT_FALSE(dj::global_settings.isAlternatePalette());
    EXPECT_EQ(store->accentColor(), "#00a4ff");
    dj::global_settings.lightTheme = false;
    dj::global_settings.alternatePalette = true;
}

TEST_F(SettingsManagerTest, AnOlderProfilesUsageOnesAreNotTakenAsAChoice)
{
    writeText(configPath(), "<config><general><analytics>1</analytics><quvara-tracker>1</quvara-tracker>"
                            "<party-uid>old-id</party-uid></general></config>");
    settings_manager* store = settings_manager::instance();
    EXPECT_EQ(store->get_property(dj::SETTINGS_GENERAL, "analytics"), "0");
    EXPECT_EQ(store->get_property(dj::SETTINGS_GENERAL, "quvara-tracker"), "0");
    EXPECT_TRUE(store->get_property(dj::SETTINGS_GENERAL, "party-uid").isNull());
    EXPECT_FALSE(dj::global_settings.general.get().analytics);
    EXPECT_TRUE(dj::global_settings.general.get().partyUid.isEmpty());
}

TEST_F(SettingsManagerTest, AdvancedPropertiesAndDeckLayouts)
{
    settings_manager* store = settings_manager::instance();
    store->set_advanced_property(dj::SETTINGS_AUDIO, "audioelement1", {{"b", "2"}, {"a", "1"}});
    const QMap<QString, QString> expected {{"a", "1"}, {"b", "2"}};
    EXPECT_EQ(store->get_advanced_property(dj::SETTINGS_AUDIO, "audioelement1"), expected);
    EXPECT_TRUE(store->get_advanced_property(dj::SETTINGS_AUDIO, "audioelement2").isEmpty());

    DecksConfig mine;
    mine.mode = DecksConfig::MODE_4V;
    mine.decks[2].type = DecksConfig::DECK_SAMPLER_8;
    DecksConfig other;
    other.mode = DecksConfig::MODE_PREPARE;
    store->saveDecksConfig(other, "");
    store->saveDecksConfig(mine, "MyCtl");
    mine.showMixer = false;
    store->saveDecksConfig(mine, "MyCtl"); // replaces, never duplicates

    store = restart();
    DecksConfig out;
    ASSERT_TRUE(store->getDecksConfigForName(out, "MyCtl", false));
    mine.name = "MyCtl";
    EXPECT_EQ(out, mine);
    EXPECT_TRUE(out.loaded);
    EXPECT_EQ(readAll(configPath()).count("name=\"MyCtl\""), 1);

    DecksConfig any;
    ASSERT_TRUE(store->getDecksConfigForName(any, "", true));
    EXPECT_EQ(any.mode, DecksConfig::MODE_PREPARE);

    DecksConfig untouched;
    untouched.maxPitchRange = 42;
    EXPECT_FALSE(store->getDecksConfigForName(untouched, "Unknown", false));
    EXPECT_EQ(untouched.maxPitchRange, 42);
    EXPECT_FALSE(untouched.loaded);
}

TEST_F(SettingsManagerTest, StoreModeNeverTouchesTheRealUserFolder)
{
    const QString real = dj::get_user_directory();
    writeText(real + "/Quvara.db", "library");
    settings_manager* store = settings_manager::instance();
    store->set_property(dj::SETTINGS_GENERAL, "k", "real");
    ASSERT_TRUE(store->modifyWhileActive());
    const QByteArray realConfig = readAll(real + "/config.xml");

    store->settings_store_mode(true);
    ASSERT_TRUE(store->isStoreMode());
    const QString profile = dj::get_user_directory();
    EXPECT_NE(profile, real);
    EXPECT_TRUE(store->get_property(dj::SETTINGS_GENERAL, "k").isNull());
    store->set_property(dj::SETTINGS_GENERAL, "k", "demo");
    settings_manager::release();

    EXPECT_EQ(readAll(real + "/Quvara.db"), "library");
    EXPECT_EQ(readAll(real + "/config.xml"), realConfig);
    EXPECT_FALSE(QFileInfo::exists(profile));
    EXPECT_EQ(dj::get_user_directory(), real);
}

TEST_F(SettingsManagerTest, StoreModeWithoutAUsableRuntimeFolderUsesTheTemporaryFolder)
{
    const QString tmp = testHome() + "/tmp";
    QDir().mkpath(tmp);
    const ScopedEnv tmpdir("TMPDIR", tmp);
    const ScopedEnv runtime("XDG_RUNTIME_DIR", testHome() + "/gone");
    settings_manager* store = settings_manager::instance();
    store->settings_store_mode(true);
    EXPECT_TRUE(store->isStoreMode());
    EXPECT_TRUE(dj::get_user_directory().startsWith(tmp + "/quvara-store-"));
    settings_manager::release();
}

TEST_F(SettingsManagerTest, SecretsStayOutOfTheFileAndOldValuesAreImported)
{
    const quint64 legacyKey = 0x5e71b29f04d8c6b3ULL;
    writeText(configPath(),
        "<config><connect><tidal-token>" + SimpleCrypt(legacyKey).encryptToString("old-token").toLatin1()
            + "</tidal-token></connect></config>");
    settings_manager* store = settings_manager::instance();
    store->set_secret_property(dj::SETTINGS_CONNECT, "SC-refresh", "refresh-secret");
    EXPECT_EQ(store->get_secret_property(dj::SETTINGS_CONNECT, "SC-refresh"), "refresh-secret");
    EXPECT_EQ(store->get_secret_property(dj::SETTINGS_CONNECT, "tidal-token", legacyKey), "old-token");

    store = restart();
    const QByteArray xml = readAll(configPath());
    EXPECT_FALSE(xml.contains("refresh-secret"));
    EXPECT_EQ(xml.count(settings_manager::kSecretMarker), 2);
    EXPECT_EQ(store->get_secret_property(dj::SETTINGS_CONNECT, "tidal-token", legacyKey), "old-token");
    EXPECT_EQ(store->get_secret_property(dj::SETTINGS_CONNECT, "SC-refresh"), "refresh-secret");
    store->set_secret_property(dj::SETTINGS_CONNECT, "SC-refresh", QString());
    EXPECT_TRUE(store->get_secret_property(dj::SETTINGS_CONNECT, "SC-refresh").isEmpty());
}

TEST_F(SettingsManagerTest, WorkerReadsWhileTheGuiThreadWrites)
{
    settings_manager* store = settings_manager::instance();
    store->set_property(dj::SETTINGS_GENERAL, "counter", "0");
    std::atomic<bool> stop {false};
    std::atomic<int> bad {0};
    std::unique_ptr<QThread> reader(QThread::create([&] {
        while (!stop) {
            bool ok = false;
            store->get_property(dj::SETTINGS_GENERAL, "counter").toInt(&ok);
            if (!ok)
                ++bad;
        }
    }));
    reader->start();
    for (int i = 0; i < 2000; ++i)
        store->set_property(dj::SETTINGS_GENERAL, "counter", QString::number(i));
    stop = true;
    reader->wait();
    EXPECT_EQ(bad, 0);
}

TEST_F(SettingsManagerTest, AStoreFirstAskedForOnAWorkerStillBelongsToTheGuiThread)
{
    settings_manager* fromWorker = nullptr;
    std::unique_ptr<QThread> worker(QThread::create([&] { fromWorker = settings_manager::instance(); }));
    worker->start();
    worker->wait();
    ASSERT_NE(fromWorker, nullptr);
    EXPECT_EQ(fromWorker->thread(), QCoreApplication::instance()->thread());
    EXPECT_EQ(settings_manager::instance(), fromWorker);
}
