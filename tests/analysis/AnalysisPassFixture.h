/*
 * Gives each test a fresh worker with scripted kits and lets it inspect the signals sent during a
 * pass. entry() describes a track's job, analyse() runs it and returns a copy of what was
 * collected, and collect() attaches collectors for tests that drive the worker themselves. The
 * outputs belong to the fixture, so pointers from collect() hold until it is destroyed.
 */
#pragma once

// Runs analysis passes and collects what they send.

#include "analysis/BassDetectBPMThread.h"
#include "core/MetaTypes.h"
#include "platform/analysis/ScriptedKits.h"
#include "support/TestHome.h"

#include <QDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace quvara::test {

struct PassOutput
{
    QList<dj::AudioAnalyzeData> messages;
    QList<dj::AUDIOBPMResults> bpm;
    QList<dj::AUDIOKeyResults> keys;

    // Needs at least one message, so check that the list is not empty first.
    const dj::AudioAnalyzeData& last() const { return messages.last(); }
    QList<int> kinds() const
    {
        QList<int> out;
        for (const auto& m : messages)
            out << m.kind;
        return out;
    }
    // Keeps the order of sending and drops kind 1: for one path, kinds 1, 1, 2, 3 give 2, 3.
    QList<dj::AudioAnalyzeData> finals(const QString& path) const
    {
        QList<dj::AudioAnalyzeData> out;
        for (const auto& m : messages)
            if (m.kind != 1 && m.path == path)
                out << m;
        return out;
    }
};

class AnalysisPassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dj::registerCoreMetaTypes();
        // Called only while this fixture's worker does not exist: here before it is built, and in
        // TearDown() after it is reset.
        dj::audio::BassDetectBPMThread::deleteStaticParam();
        kits = std::make_shared<quvara::analysis::ScriptedKitFactory>();
        worker = std::make_unique<dj::audio::BassDetectBPMThread>();
        worker->setKitFactory(kits);
        dir = QDir(testHome()).filePath("tracks");
        QDir().mkpath(dir);
    }
    void TearDown() override
    {
        // The worker must go before the outputs its connections write to; members are destroyed in
        // reverse order, which would free m_outputs first.
        worker.reset();
        dj::audio::BassDetectBPMThread::deleteStaticParam();
    }

    QString file(const QString& name) const { return QDir(dir).filePath(name); }

    static dj::stAnalyzeTracksPriority entry(const QString& path, QSet<dj::AnalyzeType> types,
        dj::enAnalyzePriority priority = dj::ANALYZE_PRIORITY_LOW, int deck = 0, int gridMode = 1)
    {
        dj::stAnalyzeTracksPriority e;
        e.path = path;
        e.types = std::move(types);
        e.priority = priority;
        e.deck = deck;
        e.gridMode = gridMode;
        e.replaceResults = true;
        return e;
    }

    static QSet<dj::AnalyzeType> allKinds()
    {
        return {dj::ANALYZE_BEATS, dj::ANALYZE_KEY, dj::ANALYZE_SECTIONS, dj::ANALYZE_DANCEABILITY,
            dj::ANALYZE_LOUDNESS, dj::ANALYZE_WAVEFORM};
    }

    // Connects the collectors directly: they run on the thread that emits. onMessage runs
    // for every message as it is sent.
    PassOutput* collect(std::function<void(const dj::AudioAnalyzeData&)> onMessage = {})
    {
        auto* out = new PassOutput;
        m_outputs.emplace_back(out);
        QObject::connect(worker.get(), &dj::audio::BassDetectBPMThread::analyze_message, worker.get(),
            [out, onMessage](dj::AUDIOEnum, int, QVariant v) {
                const auto m = v.value<dj::AudioAnalyzeData>();
                // Stored before onMessage runs. The direct connection calls both inside the emit,
                // so the emitting thread waits for the callback.
                out->messages << m;
                if (onMessage)
                    onMessage(m);
            },
            Qt::DirectConnection);
        QObject::connect(worker.get(), &dj::audio::BassDetectBPMThread::bpm_results, worker.get(),
            [out](dj::AUDIOEnum, int, QVariant v) { out->bpm << v.value<dj::AUDIOBPMResults>(); },
            Qt::DirectConnection);
        QObject::connect(worker.get(), &dj::audio::BassDetectBPMThread::key_results, worker.get(),
            [out](dj::AUDIOEnum, int, QVariant v) { out->keys << v.value<dj::AUDIOKeyResults>(); },
            Qt::DirectConnection);
        return out;
    }

    PassOutput analyse(const dj::stAnalyzeTracksPriority& e)
    {
        PassOutput* out = collect();
        worker->advancedAnalyze(e);
        // Drops every connection from the worker to itself, those of an earlier collect()
        // included, so that the next pass does not also write into this output.
        QObject::disconnect(worker.get(), nullptr, worker.get(), nullptr);
        return *out;
    }

    std::shared_ptr<quvara::analysis::ScriptedKitFactory> kits;
    std::unique_ptr<dj::audio::BassDetectBPMThread> worker;
    QString dir;

private:
    std::vector<std::unique_ptr<PassOutput>> m_outputs;
};

} // namespace quvara::test
