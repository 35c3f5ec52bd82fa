/*
 * Base fixture that puts ready-made scored tracks straight into the loaded library, so the panels
 * under test find tempo, key, energy, beats and a waveform without any analysis running. Tests
 * refer to a track by the path in its tags, read and write the browser settings by key, and pump
 * the event loop while a worker thread computes. The general settings are copied when the fixture
 * is constructed and put back in TearDown, so a test may change them freely.
 */
#pragma once

// A loaded library of scored tracks for the suggestion panel and the preparation list.
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "dbase/LoadedLibraryFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>

namespace quvara::test {

class MixToolsFixture : public LoadedLibraryFixture
{
protected:
    void TearDown() override
    {
        // Restored before the base class takes the library down, so a changed notation cannot
        // reach the next test.
        dj::global_settings.general.set(m_general);
        LoadedLibraryFixture::TearDown();
    }
    // An analysed library track of 200 s.
    dj::dbase::TrackPtr add(const QString& name, float bpm = 120, int key = 0, int energy = 3)
    {
        using namespace dj::dbase;
        const QString path = makeFile(musicFolder() + "/" + name + ".mp3");
        auto track = TrackPtr::create(QFileInfo(path), false, false);
        track->setTag(ColTitle, name);
        track->setTag(ColBpm, QString::number(bpm));
        track->setTag(ColKey, QString::number(key));
        track->setTag(ColEnergy, QString::number(energy));
        track->setTag(ColLength, "200");
        // Beats and waveform are set by hand because the file made above is only a placeholder to
        // point at.
        track->setBeats(QList<std::pair<double, double>> {{0.5, bpm}, {1.0, bpm}}, dj::cfg_gen::BpmType(2));
        track->m_waveform = {1, 2};
        db()->m_allTracksInsert(path, track);
        return track;
    }
    static QString pathOf(const dj::dbase::TrackPtr& track) { return track->getTag(dj::dbase::ColAbsolutePath); }
    static QString setting(const char* key)
    {
        return dj::settings_manager::instance()->get_property(dj::SETTINGS_BROWSER, QString::fromLatin1(key));
    }
    static void setSetting(const char* key, const QString& value)
    {
        dj::settings_manager::instance()->set_property(dj::SETTINGS_BROWSER, QString::fromLatin1(key), value);
    }
    // Runs the event loop until the condition holds; false after the time-out.
    template <typename Condition>
    static bool runUntil(Condition condition, int ms = 20000)
    {
        QDeadlineTimer deadline(ms);
        while (!condition()) {
            // The condition is tested before the deadline, so one that already holds returns true
            // without handling a single event, even with ms at 0.
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    // Initialised with the fixture object, before SetUp and the test body run, so it holds the
    // values from before any change.
    dj::cfg_gen m_general = dj::global_settings.general.get();
};

} // namespace quvara::test
