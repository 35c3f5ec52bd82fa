// The analysis pass: one decode of a track feeding every requested analysis.

#include "analysis/AnalysisStream.h"
#include "analysis/BassDetectBPMThread.h"
#include "analysis/OverviewWaveform.h"
#include "analysis/PassLanes.h"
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
#include <atomic>
#include <cmath>
#include <new>
#include <optional>
#include <vector>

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
constexpr int kLaneWakeBlocks = 32;
// The longest track whose sections are segmented beside the beat analysis (about a second
// of training on one core).
constexpr double kSegmentAheadSeconds = 600.0;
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

// A tracker places beats on its analysis hop (about 12 ms), so a tempo read from one gap
// jumps by several BPM from beat to beat even on a machine-timed track. Where the beats lie
// on one straight line (nearly all within 25 ms of it) the track keeps one tempo: every beat
// takes the line's place and tempo. Otherwise each beat gets the tempo over the eight beats
// around it. Returns the line's tempo, or 0 when the tempo moves.
double steadyBeats(std::vector<double>& seconds, std::vector<double>& tempos, double fallback)
{
    const size_t n = seconds.size();
    tempos.assign(n, fallback);
    if (n < 8)
        return 0.0;
    double meanX = 0.0;
    double meanY = 0.0;
    for (size_t i = 0; i < n; ++i) {
        meanX += double(i);
        meanY += seconds[i];
    }
    meanX /= double(n);
    meanY /= double(n);
    double cov = 0.0;
    double var = 0.0;
    for (size_t i = 0; i < n; ++i) {
        cov += (double(i) - meanX) * (seconds[i] - meanY);
        var += (double(i) - meanX) * (double(i) - meanX);
    }
    const double period = var > 0.0 ? cov / var : 0.0;
    if (period > 0.0) {
        const double start = meanY - period * meanX;
        size_t off = 0;
        for (size_t i = 0; i < n; ++i)
            if (std::abs(seconds[i] - (start + period * double(i))) > 0.025)
                ++off;
        if (off * 20 <= n) {
            for (size_t i = 0; i < n; ++i) {
                seconds[i] = start + period * double(i);
                tempos[i] = 60.0 / period;
            }
            return 60.0 / period;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const size_t lo = i >= 4 ? i - 4 : 0;
        const size_t hi = std::min(n - 1, i + 4);
        const double span = seconds[hi] - seconds[lo];
        if (span > 0.0)
            tempos[i] = 60.0 * double(hi - lo) / span;
    }
    return 0.0;
}

int64_t framesOfBytes(int64_t bytes, int channels)
{
    return bytes / (int64_t(channels) * int64_t(sizeof(float)));
}

float cleanedSample(float x)
{
    return std::fabs(x) < 0.000001f ? 0.0f : x;
}

// A stereo block's two channels, values below 0.000001 in size made 0: in a loop of its own,
// which vectorises. Built twice, the wider vectors used where the processor has them.
__attribute__((target_clones("avx2", "default"))) void splitStereo(
    const float* data, int frames, float* left, float* right)
{
    for (int i = 0; i < frames; ++i) {
        left[i] = cleanedSample(data[2 * i]);
        right[i] = cleanedSample(data[2 * i + 1]);
    }
}

} // namespace

void cleanup(unsigned int& stream, std::unique_ptr<BeatTracker>& beatTracker, std::unique_ptr<KeyDetector>& keyDetector,
    std::unique_ptr<LoudnessMeter>& loudnessMeter, std::vector<std::vector<float>>& channelBuffers,
    std::vector<float>& blockBuffer, std::unique_ptr<SectionAnalyser>& sectionAnalyser,
    std::vector<unsigned char>& spare)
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
    const auto prepareBlock = kits->blockPreparer();

    FileInUseGuard guard(entry.path);
    unsigned int stream = 0;
    std::unique_ptr<BeatTracker> beatTracker;
    std::unique_ptr<KeyDetector> keyDetector;
    std::unique_ptr<LoudnessMeter> meter;
    std::unique_ptr<SectionAnalyser> sections;
    std::vector<std::vector<float>> channelBuffers;
    std::vector<float> block;
    // The further slots of a parallel pass's ring: blocks read ahead of the kits.
    struct RingBuffers
    {
        std::vector<float> block;
        std::vector<std::vector<float>> channels;
    };
    std::vector<RingBuffers> ring;
    std::vector<unsigned char> blob;
    // Declared after the kits and buffers its tasks use, so it is joined before they go.
    std::unique_ptr<PassLanes> lanes;
    const auto release = [&] {
        lanes.reset();
        cleanup(stream, beatTracker, keyDetector, meter, channelBuffers, block, sections, blob);
        ring.clear();
        ring.shrink_to_fit();
    };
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
    // With the real kits, more than one core and no other track waiting (so no other
    // worker has work), the kits of this pass run side by side on a few helper threads
    // while this thread reads ahead.
    bool parallel = false;
    if (kits->parallelSafe()
        && int(wantBeats) + int(wantKey) + int(wantDance || wantWaveform) + int(wantSections) + int(wantLoudness)
            >= 2) {
        AnalyzeThreadsParams& p = params();
        QMutexLocker lock(&p.mutex);
        parallel = p.workerSlots > 1 && p.highQueue.isEmpty() && p.lowQueue.isEmpty();
    }
    struct Slot
    {
        std::vector<float>* block = nullptr;
        std::vector<std::vector<float>>* channels = nullptr;
        std::vector<const float*> planar;
        DWORD got = 0;
        int frames = 0;
        bool lastBlock = false;
    };
    std::vector<Slot> blockSlots(parallel ? size_t(quvara::analysis::kKitPreparedBlocks) : 1);
    try {
        blob.assign(kOverviewBlobBytes, 0);
        channelBuffers.assign(size_t(channels), std::vector<float>(kBlockFrames, 0.0f));
        block.assign(size_t(channels) * kBlockFrames, 0.0f);
        ring.resize(blockSlots.size() - 1);
        blockSlots[0].block = &block;
        blockSlots[0].channels = &channelBuffers;
        for (size_t i = 1; i < blockSlots.size(); ++i) {
            RingBuffers& buffers = ring[i - 1];
            buffers.channels.assign(size_t(channels), std::vector<float>(kBlockFrames, 0.0f));
            buffers.block.assign(size_t(channels) * kBlockFrames, 0.0f);
            blockSlots[i].block = &buffers.block;
            blockSlots[i].channels = &buffers.channels;
        }
        for (Slot& slot : blockSlots)
            for (const auto& buffer : *slot.channels)
                slot.planar.push_back(buffer.data());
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
        endPass(entry.path, false);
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
    // De-interleaves a slot's block; values below 0.000001 in size become 0. Stereo in a
    // loop of its own, other layouts one channel at a time. In parallel the kits' shared work
    // for the block follows, ahead of them: both on a lead lane, so the reader only decodes.
    const auto deinterleave = [&](Slot& slot) {
        const float* data = slot.block->data();
        const int frames = slot.frames;
        if (slot.lastBlock)
            for (auto& buffer : *slot.channels)
                std::fill(buffer.begin(), buffer.end(), 0.0f);
        if (channels == 2) {
            splitStereo(data, frames, (*slot.channels)[0].data(), (*slot.channels)[1].data());
        } else {
            for (int c = 0; c < channels; ++c) {
                const float* in = data + c;
                float* out = (*slot.channels)[size_t(c)].data();
                for (int i = 0; i < frames; ++i, in += channels)
                    out[i] = cleanedSample(*in);
            }
        }
        if (parallel && prepareBlock)
            prepareBlock(slot.planar.data(), channels, frames);
    };
    // Reads the next block into a slot. Alone, the pass also feeds the danceability and the
    // overview here, in the order of old, and de-interleaves; in parallel those are lanes'
    // tasks.
    const auto readInto = [&](Slot& slot) {
        float* data = slot.block->data();
        slot.got = BASS_ChannelGetData(stream, data, request | BASS_DATA_FLOAT);
        if (slot.got == DWORD(-1))
            return false;
        const int frames = int(std::min<int64_t>(kBlockFrames, framesOfBytes(slot.got, channels)));
        slot.frames = frames;
        slot.lastBlock = frames < kBlockFrames;
        if (!parallel) {
            if (dance)
                dance->collect(data, frames, channels);
            if (overview)
                overview->process(data, frames);
            deinterleave(slot);
        }
        return true;
    };
    // The lanes' tasks, each on the slot it is given; each kit is fed by one lane only.
    std::atomic<bool> beatsFailed {false};
    std::atomic<bool> sectionsFailed {false};
    std::atomic<bool> keyFailed {false};
    const auto slotAt = [&](int index) -> const Slot& { return blockSlots[size_t(index)]; };
    if (parallel) {
        std::vector<PassLanes::Task> tasks;
        if (meter)
            tasks.emplace_back([&](int i) { meter->process(slotAt(i).planar.data(), slotAt(i).frames); });
        if (beatTracker)
            tasks.emplace_back([&](int i) {
                if (!beatsFailed && beatTracker->process(slotAt(i).planar.data(), slotAt(i).frames) != 0)
                    beatsFailed = true;
            });
        // The bar analysis and the attacks' levels: a lane of their own beside the onset
        // function, the tracker's costliest part.
        if (beatTracker && beatTracker->splitBars())
            tasks.emplace_back([&](int i) {
                if (!beatsFailed && beatTracker->processBars(slotAt(i).planar.data(), slotAt(i).frames) != 0)
                    beatsFailed = true;
            });
        if (sections)
            tasks.emplace_back([&](int i) {
                if (!sectionsFailed && sections->process(slotAt(i).planar.data(), slotAt(i).frames) != 0)
                    sectionsFailed = true;
            });
        if (keyDetector)
            tasks.emplace_back([&](int i) {
                const Slot& slot = slotAt(i);
                if (slot.frames >= 1 && keyDetector->process(slot.planar.data(), slot.frames) != 0)
                    keyFailed = true;
            });
        if (dance || overview)
            tasks.emplace_back([&](int i) {
                const Slot& slot = slotAt(i);
                if (dance)
                    dance->collect(slot.block->data(), slot.frames, channels);
                if (overview)
                    overview->process(slot.block->data(), slot.frames);
            });
        // The reader outpaces most lanes' tasks: woken once per few blocks, they spend less
        // on waking than on their work.
        lanes = std::make_unique<PassLanes>(std::move(tasks), int(blockSlots.size()), kLaneWakeBlocks,
            [&](int i) { deinterleave(blockSlots[size_t(i)]); });
    }
    while (!passAborted()) {
        Slot& slot = blockSlots[parallel ? size_t(lanes->acquire()) : 0];
        if (!readInto(slot)) {
            PrintBassError(QStringLiteral("advancedAnalyze"), QStringLiteral("BassDetectBPMThread"), __LINE__);
            if (bytesRead == 0)
                success = false;
            break;
        }
        const int frames = slot.frames;
        const bool lastBlock = slot.lastBlock;
        if (parallel) {
            lanes->publish();
            // A kit failing on an earlier block ends reading as it would have then.
            if (beatsFailed || sectionsFailed) {
                success = false;
                break;
            }
        } else {
            const float* const* planar = slot.planar.data();
            if (meter)
                meter->process(planar, frames);
            if (beatTracker && beatTracker->process(planar, frames) != 0) {
                success = false;
                break;
            }
            if (sections && sections->process(planar, frames) != 0) {
                success = false;
                break;
            }
            if (keyDetector && frames >= 1 && keyDetector->process(planar, frames) != 0)
                success = false;
        }
        bytesRead += int64_t(slot.got);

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
                releaseClaim(p, entry.path);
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
    if (lanes) {
        // A stopped pass drops the blocks its kits have not reached; a running one lets
        // them catch up before finishing.
        if (passAborted())
            lanes.reset();
        else
            lanes->drain();
        if (beatsFailed || sectionsFailed || keyFailed)
            success = false;
    }

    // 6. Finishing. A pass stopped by the user or by its track leaving the library ends
    // without results; one whose decoder gave out before the end is an error. The stop is
    // looked for before and inside every end-of-track stage (their cost grows with the
    // track's length), and once seen it holds for the rest of the pass.
    // Asked from the end-of-track helper too.
    std::atomic<bool> stopped {false};
    const auto stopNow = [&] {
        if (!stopped.load())
            stopped.store(m_stopRequested || passRemoved());
        return stopped.load();
    };
    if (success && !stopNow() && !m_abortCurrent && bytesRead < length)
        success = false;
    // In parallel, the segmenter's model is trained on a helper while the rest of the
    // finishing runs here; only the snapping to the beats waits for both. The training is
    // one library call that no stop interrupts, and it grows with the track: only short
    // tracks start it before a stop during the beat analysis could have skipped it.
    lanes.reset();
    if (parallel && sections && !stopNow() && double(totalFrames) <= kSegmentAheadSeconds * double(sampleRate)) {
        sections->setCancelCheck(stopNow);
        sections->setEndOfInput(true);
        lanes = std::make_unique<PassLanes>(
            std::vector<PassLanes::Task> {[&](int) { sections->analyseAhead(kSectionTypes); }}, 1);
        lanes->acquire();
        lanes->publish();
    }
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
        std::vector<double> seconds;
        seconds.reserve(beats.size());
        for (const auto& beat : beats)
            seconds.push_back(double(beat.seconds));
        std::vector<double> tempos(beats.size(), tempo);
        const double steady = linear ? 0.0 : steadyBeats(seconds, tempos, tempo);
        bpmResults.bpm = roundedTempo(steady > 0.0 ? steady : tempo);
        QList<dj::BeatInfo> list;
        list.reserve(qsizetype(beats.size()));
        for (size_t i = 0; i < beats.size(); ++i)
            list.append({0.0, seconds[i], tempos[i], float(meterValue)});
        bpmResults.setBeats(list, !linear);
        if (!beats.empty()) {
            bpmResults.timeSignature = int(beats.front().seconds);
            const auto downbeat
                = std::find_if(beats.begin(), beats.end(), [](const auto& b) { return b.barPosition == 1; });
            bpmResults.downbeat = downbeat == beats.end() ? -1 : int(downbeat - beats.begin());
            bpmResults.replace = entry.replaceResults;
        }
    }
    if (lanes) {
        lanes->drain();
        lanes.reset();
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
        // A failed pass heard part of the track at most: its key never replaces one the
        // track already has.
        keyResults.replace = entry.replaceResults && success;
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
        endPass(entry.path, true);
        emit analyze_message(AUDIO_ANALYZE_MESSAGE, entry.deck, QVariant::fromValue(message));
    } else {
        sendErrorMessage(entry);
    }
    release();
}

} // namespace dj::audio
