/*
 * Checks how fillRecordSettingsAtStart turns stored text into the live record settings and writes
 * the values it settles on back to the store. The store keeps what a test writes, so the
 * first-start test has to run before the one that plants values: a left-over file size of 665600
 * would survive the fill and fail it.
 */
#include "audio/record/RecordSettings.h"

#include "core/global_settings.h"
#include "core/paths.h"
#include "core/settings_manager.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace dj;

namespace {

QString audioKey(const char* key)
{
    return settings_manager::instance()->get_property(SETTINGS_AUDIO, QLatin1String(key));
}

TEST(RecordSettingsTest, AFirstStartStoresAndUsesThePageDefaults)
{
    audio::fillRecordSettingsAtStart();
    const cfg_record r = global_settings.record.get();
    EXPECT_EQ(r.format, 1u);
    EXPECT_EQ(r.bitrate, 320u);
    // No split is infinity in the live settings and the text 9223372036854775808 in the store;
    // splitSizeText makes the same conversion.
    EXPECT_FALSE(std::isfinite(r.splitSizeKb));
    EXPECT_FALSE(r.directMode);
    EXPECT_EQ(r.directory, get_records_directory() + "/Mix");
    EXPECT_TRUE(QDir(r.directory).exists());
    struct Key
    {
        const char* key;
        QString value;
    };
    const Key stored[] = {{"record-format", "1"}, {"record-bitrate", "320"},
        {"record-file-size", "9223372036854775808"}, {"record-directory", get_records_directory() + "/Mix"},
        {"record-directory-changed", "0"}, {"record-direct-mode", "0"}, {"record-buffer-size", "200"},
        {"encoding-quality", "5"}};
    for (const Key& k : stored) {
        SCOPED_TRACE(k.key);
        EXPECT_EQ(audioKey(k.key), k.value);
    }
    auto* store = settings_manager::instance();
    EXPECT_EQ(store->get_property(SETTINGS_CONNECT, "output-enabled"), "1");
    EXPECT_EQ(store->get_property(SETTINGS_CONNECT, "output-format"), "%TI% %DE% %AR% %AL%");
    EXPECT_EQ(store->get_property(SETTINGS_CONNECT, "output-file"), QDir::fromNativeSeparators(get_user_directory()) + "/playing.txt");
}

TEST(RecordSettingsTest, BadStoredValuesGiveWayToDefaultsOrTheirRange)
{
    struct Case
    {
        const char* key;
        const char* stored;
        const char* after;
    };
    // Rows run in order on one store, each on top of what the earlier ones left. An unknown format
    // or unreadable bitrate falls back to the default, while a buffer size of 100000 is cut to
    // 4096 and one of 0 becomes 200.
    const Case cases[] = {
        {"record-format", "7", "1"},
        {"record-bitrate", "abc", "320"},
        {"record-file-size", "nan", "9223372036854775808"},
        {"record-file-size", "-5", "9223372036854775808"},
        {"record-file-size", "665600", "665600"},
        {"record-buffer-size", "0", "200"},
        {"record-buffer-size", "100000", "4096"},
        {"record-direct-mode", "1", "1"},
    };
    auto* store = settings_manager::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
        store->set_property(SETTINGS_AUDIO, QLatin1String(c.key), QLatin1String(c.stored));
        audio::fillRecordSettingsAtStart();
        EXPECT_EQ(audioKey(c.key), c.after);
    }
    // These look at the live settings after the last row's fill. The 4096 comes from the row
    // before it, so it has also passed through a second fill unchanged.
    EXPECT_TRUE(global_settings.record.get().directMode);
    EXPECT_EQ(global_settings.record.get().bufferSizeMb, 4096u);
    EXPECT_EQ(audio::splitSizeText(std::numeric_limits<double>::infinity()), "9223372036854775808");
}

} // namespace
