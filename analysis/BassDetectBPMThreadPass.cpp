// The analysis pass: one decode of a track feeding every requested analysis.

#include "analysis/AnalysisStream.h"
#include "analysis/BassDetectBPMThread.h"
#include "analysis/OverviewWaveform.h"
#include "analysis/danceability.h"

#include "audio/deck/BassCircularBuffer.h"
#include "audio/effects/dsp/EngineHelpers.h"
#include "audio/engine/FileInUseGuard.h"
#include "core/ConstantsTables.h"
#include "core/GetSeconds.h"
#include "core/global_settings.h"
#include "platform/analysis/AnalysisKits.h"
#include "platform/bass/bass.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <optional>

namespace dj::audio {

namespace {

using quvara::analysis::BeatTracker;
using quvara::analysis::KeyDetector;
using quvara::analysis::LoudnessMeter;
using quvara::analysis::SectionAnalyser;

constexpr int kBlockFrames = 4096;
constexpr unsigned kStreamFlags = 0x80220100; // unicode, decode, prescan, float
constexpr int kTrackerBlock = 4096;
constexpr float kTrackerMinBpm = 60.0f;
constexpr float kTrackerMaxBpm = 240.0f;
constexpr int kBeatsPerBar = 4;
constexpr int kSectionTypes = 8;
constexpr int kSectionColor = 4;
constexpr double kProgressInterval = 0.1;
constexpr float kNoLoudness = -10.0f;
constexpr int kMeterZeroSize = quvara::analysis::kKitZeroSize;
// Key number of each tonic (0 = C): the program counts majors from A.
constexpr std::array<int, 12> kKeyOfTonic = {3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2};

// The tempo search range of the "bpm-range" setting.
std::pair<float, float> tempoRange()
{
    const int row = dj::global_settings.general.get().bpmRange;
    if (row <= 0 || row >= BPM_DETECTION_RANGE_COUNT)
        return {kTrackerMinBpm, kTrackerMaxBpm};
    const auto& range = bpm_detection_ranges[size_t(row)];
    return {float(std::max(50.0, range.min)), float(std::min(250.0, range.max))};
}

// A tempo within 0.1 % of a whole number is that number.
double roundedTempo(double bpm)
{
    const double whole = std::round(bpm);
    return (whole > bpm * 0.999 && whole < bpm * 1.001) ? whole : bpm;
}

int64_t framesOfBytes(int64_t bytes, int channels)
{
    return bytes / (int64_t(channels) * int64_t(sizeof(float)));
}

} // namespace

void cleanup(unsigned int& stream, std::unique_ptr<BeatTracker>& beatTracker,
    std::unique_ptr<KeyDetector>& keyDetector, std::unique_ptr<LoudnessMeter>& loudnessMeter,
    std::vector<std::vector<float>>& channelBuffers, std::vector<float>& blockBuffer,
    std::unique_ptr<SectionAnalyser>& sectionAnalyser, std::vector<unsigned char>& spare)
{
    loudnessMeter.reset();
    beatTracker.reset();
    keyDetector.reset();
    sectionAnalyser.reset();
    channelBuffers.clear();
    channelBuffers.shrink_to_fit();
    blockBuffer.clear();
    blockBuffer.shrink_to_fit();
    if (stream) {
        BASS_StreamFree(stream);
        stream = 0;
    }
    spare.clear();
    spare.shrink_to_fit();
}

void BassDetectBPMThread::advancedAnalyze(const dj::stAnalyzeTracksPriority& entry)
{
    const auto& types = entry.types;
    const bool wantBeats = types.contains(ANALYZE_BEATS);
    const bool wantKey = types.contains(ANALYZE_KEY);
    const bool wantSections = types.contains(ANALYZE_SECTIONS);
    const bool wantDance = types.contains(ANALYZE_DANCEABILITY);
    const bool wantLoudness = types.contains(ANALYZE_LOUDNESS);
    const bool wantWaveform = types.contains(ANALYZE_WAVEFORM);
    const bool linear = entry.gridMode == 1;
    const auto kits = m_kits ? m_kits : quvara::analysis::defaultKitFactory();
    kits->beginPass();

    FileInUseGuard guard(entry.path);
    unsigned int stream = 0;
    std::unique_ptr<BeatTracker> beatTracker;
    std::unique_ptr<KeyDetector> keyDetector;
    std::unique_ptr<LoudnessMeter> meter;
    std::unique_ptr<SectionAnalyser> sections;
    std::vector<std::vector<float>> channelBuffers;
    std::vector<float> block;
    std::vector<unsigned char> blob;
    const auto release = [&] { cleanup(stream, beatTracker, keyDetector, meter, channelBuffers, block, sections, blob); };
    // A track that cannot even be set up is reported, so that a batch counts it as done.
    const auto failSetUp = [&] {
        release();
        sendErrorMessage(entry);
    };

    // 1. Opening.
    stream = openAnalysisStream(entry.path, kStreamFlags);
    if (!stream) {
        failSetUp();
        return;
    }
    const int64_t length = BassCircularBuffer::getLength(stream);
    BASS_CHANNELINFO info {};
    if (length <= 0 || !BASS_ChannelGetInfo(stream, &info) || info.chans == 0 || info.freq == 0) {
        failSetUp();
        return;
    }
    const int channels = int(info.chans);
    const int sampleRate = int(info.freq);
    const int64_t totalFrames = framesOfBytes(length, channels);

    // 2. and 3. The kits.
    if (wantBeats) {
        beatTracker = kits->createBeatTracker();
        if (!beatTracker
            || beatTracker->init(channels, kTrackerBlock, {}, sampleRate, kTrackerMinBpm, kTrackerMaxBpm) != 0) {
            failSetUp();
            return;
        }
        const auto [minBpm, maxBpm] = tempoRange();
        beatTracker->setParameters({kBeatsPerBar}, minBpm, maxBpm);
    }
    if (wantKey) {
        keyDetector = kits->createKeyDetector();
        if (!keyDetector || keyDetector->init(channels, sampleRate) != 0) {
            failSetUp();
            return;
        }
    }
    if (wantSections) {
        sections = kits->createSectionAnalyser();
        if (!sections || sections->init(channels, sampleRate) != 0) {
            failSetUp();
            return;
        }
    }

    // 4. Records and buffers.
    dj::AUDIOBPMResults bpmResults;
    bpmResults.bpm = -1.0;
    bpmResults.timeSignature = -1;
    bpmResults.downbeat = -1;
    bpmResults.path = entry.path;
    dj::AUDIOKeyResults keyResults;
    keyResults.path = entry.path;
    std::vector<const float*> planar;
    try {
        blob.assign(kOverviewBlobBytes, 0);
        channelBuffers.assign(size_t(channels), std::vector<float>(kBlockFrames, 0.0f));
        block.assign(size_t(channels) * kBlockFrames, 0.0f);
        for (const auto& buffer : channelBuffers)
            planar.push_back(buffer.data());
    } catch (const std::bad_alloc&) {
        failSetUp();
        return;
    }
    if (wantLoudness) {
        meter = kits->createLoudnessMeter();
        const int code = meter ? meter->init(sampleRate, channels, totalFrames, kBlockFrames, -70.0f, -10.0f, -20.0f)
                               : quvara::analysis::kKitFailed;
        if (code == kMeterZeroSize) {
            meter.reset();
        } else if (code != 0) {
            failSetUp();
            return;
        }
    }
    std::optional<Danceability> dance;
    if (wantDance)
        dance.emplace(sampleRate);
    std::optional<OverviewWaveform> overview;
    if (wantWaveform)
        overview.emplace(blob.data(), totalFrames, sampleRate, channels);

    const auto sendProgress = [&](float percent) {
        dj::AudioAnalyzeData message;
        message.kind = 1;
        message.path = entry.path;
        message.progress = std::min(percent, 99.0f);
        message.sampleRate = sampleRate;
        message.types = types;
        updateTracks(message);
        emit analyze_message(AUDIO_ANALYZE_MESSAGE, entry.deck, QVariant::fromValue(message));
    };

    // A finished message without kinds: the library stores nothing from it.
    const auto sendBareFinished = [&] {
        dj::AudioAnalyzeData message;
        message.kind = 2;
        message.path = entry.path;
        message.progress = 100.0f;
        message.sampleRate = sampleRate;
        emit analyze_message(AUDIO_ANALYZE_MESSAGE, entry.deck, QVariant::fromValue(message));
    };

    // 5. The read loop.
    bool success = true;
    int64_t bytesRead = 0;
    double lastProgress = -1.0;
    const DWORD request = DWORD(channels) * DWORD(kBlockFrames * sizeof(float));
    while (!passAborted()) {
        const DWORD got = BASS_ChannelGetData(stream, block.data(), request | BASS_DATA_FLOAT);
        if (got == DWORD(-1)) {
            PrintBassError(QStringLiteral("advancedAnalyze"), QStringLiteral("BassDetectBPMThread"), __LINE__);
            if (bytesRead == 0)
                success = false;
            break;
        }
        const int frames = int(std::min<int64_t>(kBlockFrames, framesOfBytes(got, channels)));
        if (dance)
            dance->collect(block.data(), frames, channels);
        const bool lastBlock = frames < kBlockFrames;
        if (lastBlock)
            for (auto& buffer : channelBuffers)
                std::fill(buffer.begin(), buffer.end(), 0.0f);
        if (overview)
            overview->process(block.data(), frames);
        // De-interleave, one channel at a time; values below 0.000001 in size become 0.
        for (int c = 0; c < channels; ++c) {
            const float* in = block.data() + c;
            float* out = channelBuffers[size_t(c)].data();
            for (int i = 0; i < frames; ++i, in += channels)
                out[i] = std::fabs(*in) < 0.000001f ? 0.0f : *in;
        }
        if (meter)
            meter->process(planar.data(), frames);
        if (beatTracker && beatTracker->process(planar.data(), frames) != 0) {
            success = false;
            break;
        }
        if (sections && sections->process(planar.data(), frames) != 0) {
            success = false;
            break;
        }
        if (keyDetector && frames >= 1 && keyDetector->process(planar.data(), frames) != 0)
            success = false;
        bytesRead += int64_t(got);

        AnalyzeThreadsParams& p = params();
        if (entry.priority != ANALYZE_PRIORITY_HIGH) {
            bool deckWaiting = false;
            {
                QMutexLocker lock(&p.mutex);
                deckWaiting = !p.highQueue.isEmpty();
            }
            if (deckWaiting)
                AnalyzeTracks(true);
        } else {
            QMutexLocker lock(&p.mutex);
            const bool movedOn = std::any_of(p.highQueue.cbegin(), p.highQueue.cend(), [&](const auto& other) {
                return other.deck == entry.deck && other.path != entry.path && !p.inProgress.contains(other.path);
            });
            if (movedOn && p.inProgress.size() >= p.workerSlots) {
                // The deck has moved on while every worker is busy: give this track up.
                p.inProgress.removeOne(entry.path);
                lock.unlock();
                sendBareFinished();
                release();
                return;
            }
        }

        const double now = dj::GetSeconds();
        if (lastProgress < 0.0 || now - lastProgress > kProgressInterval) {
            lastProgress = now;
            sendProgress(float(double(bytesRead) / double(length) * 100.0));
        }
        if (lastBlock)
            break;
    }

    // 6. Finishing. A pass stopped by the user or by its track leaving the library ends
    // without results; one whose decoder gave out before the end is an error. The stop is
    // looked for before and inside every end-of-track stage (their cost grows with the
    // track's length), and once seen it holds for the rest of the pass.
    bool stopped = false;
    const auto stopNow = [&] {
        if (!stopped)
            stopped = m_stopRequested || passRemoved();
        return stopped;
    };
    if (success && !stopNow() && !m_abortCurrent && bytesRead < length)
        success = false;
    const float danceability = dance && !stopNow() ? dance->finish(stopNow) : 0.0f;
    if (!stopNow())
        sendProgress(99.0f);
    const float loudness = meter ? meter->loudness() : kNoLoudness;
    if (beatTracker)
        beatTracker->setEndOfInput(true);
    if (sections)
        sections->setEndOfInput(true);

    const dj::AUDIOBPMResults startValues = bpmResults;
    if (beatTracker)
        beatTracker->setCancelCheck(stopNow);
    if (beatTracker && !stopNow() && beatTracker->analyse(linear) == 0) {
        const auto beats = beatTracker->beats();
        const double tempo = beatTracker->tempo();
        const int meterValue = beatTracker->meter();
        bpmResults.bpm = roundedTempo(tempo);
        QList<dj::BeatInfo> list;
        list.reserve(qsizetype(beats.size()));
        double current = tempo;
        for (size_t i = 0; i < beats.size(); ++i) {
            if (!linear && i + 1 < beats.size()) {
                const double gap = double(beats[i + 1].seconds) - double(beats[i].seconds);
                if (gap > 0.0)
                    current = 60.0 / gap;
            }
            list.append({0.0, double(beats[i].seconds), current, float(meterValue)});
        }
        bpmResults.setBeats(list, !linear);
        if (!beats.empty()) {
            bpmResults.timeSignature = int(beats.front().seconds);
            const auto downbeat = std::find_if(beats.begin(), beats.end(), [](const auto& b) { return b.barPosition == 1; });
            bpmResults.downbeat = downbeat == beats.end() ? -1 : int(downbeat - beats.begin());
            bpmResults.replace = entry.replaceResults;
        }
    }
    if (sections && !stopNow()) {
        sections->setCancelCheck(stopNow);
        std::vector<float> beatTimes;
        for (const auto& beat : bpmResults.beats)
            beatTimes.push_back(float(beat.position));
        sections->setBeats(beatTimes);
        std::vector<SectionAnalyser::Section> found;
        if (sections->analyse(0, wantBeats, kSectionTypes) == 0 && sections->result(&found) == 0) {
            for (size_t i = 0; i < found.size(); ++i) {
                dj::AudioCue cue;
                cue.path = entry.path;
                cue.number = dj::CUE_FIRST_SECTION + int(i);
                cue.position = found[i].startSeconds;
                cue.positionFrames = int64_t(double(sampleRate) * double(found[i].startSeconds));
                cue.name = QString::number(found[i].label);
                cue.color = kSectionColor;
                bpmResults.sections.append(cue);
            }
        }
    }
    // A stop during the analyses drops what they found, as a stop before them would.
    emit bpm_results(AUDIO_BPM_RESULTS, entry.deck, QVariant::fromValue(stopNow() ? startValues : bpmResults));

    if (keyDetector && !stopNow()) {
        KeyDetector::Result key;
        // No key found keeps -1: key 0 is a real key.
        if (keyDetector->result(0, &key) == 0 && key.tonic >= 0 && key.tonic < 12) {
            keyResults.key = kKeyOfTonic[size_t(key.tonic)] + (key.mode == 1 ? 12 : 0);
            keyResults.strength = key.keyStrength;
            keyResults.confidence = key.margin;
        }
        keyResults.replace = entry.replaceResults;
        emit key_results(AUDIO_KEY_RESULTS, entry.deck, QVariant::fromValue(keyResults));
    }

    if (stopNow()) {
        sendBareFinished();
    } else if (success) {
        dj::AudioAnalyzeData message;
        message.kind = 2;
        message.path = entry.path;
        message.replaceResults = entry.replaceResults;
        message.progress = 100.0f;
        message.bpm = float(bpmResults.bpm);
        message.loudness = loudness;
        updateTracks(message);
        message.waveform = QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
        message.sampleRate = sampleRate;
        message.danceability = danceability;
        message.key = wantKey ? keyResults.key : 0;
        message.types = types;
        emit analyze_message(AUDIO_ANALYZE_MESSAGE, entry.deck, QVariant::fromValue(message));
        AnalyzeThreadsParams& p = params();
        QMutexLocker lock(&p.mutex);
        const auto samePath = [&](const dj::stAnalyzeTracksPriority& e) { return e.path == entry.path; };
        p.highQueue.removeIf(samePath);
        p.lowQueue.removeIf(samePath);
    } else {
        sendErrorMessage(entry);
    }
    release();
}

} // namespace dj::audio
