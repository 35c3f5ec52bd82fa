#pragma once

// A fresh settings store and audio page over scripted cards for each test.
#include "ScriptedDevices.h"

#include "core/settings_manager.h"
#include "settings/audio/settings_audio.h"

#include <gtest/gtest.h>

namespace quvara::settings::test {

class AudioPageTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new store over an empty config.xml (a first start).
    static void freshStore();
    // Builds the page (registered under category 0, owned by the store).
    dj::audio::settings_audio* makePage();
    static void set(const QString& key, const QString& value);
    static QString get(const QString& key);
    static void storeGroup(int n, const QMap<QString, QString>& group);
    // The routing as "type:channel[m<monoType>][i]" entries, for readable comparisons.
    static QStringList describe(const std::vector<dj::audio::AudioElement>& elements);
    // A controller whose own card is Null output 2: port "Null output 2 MIDI", 4 channels,
    // a hardware volume.
    static void installPadOnNullOutput2();

    std::shared_ptr<ScriptedDeviceSource> m_source;
};

} // namespace quvara::settings::test

inline void PrintTo(const QList<QString>& list, std::ostream* os)
{
    *os << '"' << list.join("\", \"").toStdString() << '"';
}
