// Scores the beat analysis on the evaluation set that bench/analysis/evalset/make-evalset
// renders: each piece goes through the program's own analysis pass (all six kinds, default
// settings), its grid is compared with the beats of the piece's tempo map, and the cost is
// set beside a bare decode of the same file. Prints a table per piece and the totals beside
// their targets.
//
//   quvara_beat_scorer [--beats-only] [--dynamic] [--digest] [--sections] [--filter TEXT] [SET FOLDER]
// --dynamic scores the tracked beats as they come instead of the steady grid; --digest adds a
// line per piece with hashes of its stored grid, sections and other results (key, loudness,
// danceability, overview waveform), to compare two builds exactly; --sections a line per piece
// with its sections' starts in seconds, to compare segmentations that are seeded at random.
// The key is scored against the set's key of each piece (its key signature, or the key its
// notes give): 1 for the key, 0.5 a fifth away, 0.3 the relative key, 0.2 the parallel key.
// The folder defaults to $QUVARA_EVALSET; without a set it says so and exits 0.

#include "analysis/BassDetectBPMThread.h"
#include "audio/engine/CreateBassStream.h"
#include "core/ConstantsTables.h"
#include "core/MetaTypes.h"
#include "core/global_settings.h"
#include "platform/bass/bass.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr unsigned kPassFlags = 0x80220100;
constexpr double kToleranceSeconds = 0.070;
constexpr double kTempoTolerance = 0.02;

struct RefBeat
{
    double seconds;
    int bar;
    int position; // 1 on a downbeat
};

struct Piece
{
    QString name;
    double start = 0, end = 0, bpm = 0;
    bool steady = true;
    QString metres;
    int key = -1; // the program's key number; -1 when the set gives none
    std::vector<RefBeat> beats;
};

struct Score
{
    double bpm = -1, folded = 0;
    bool tempoRight = false, octaveRight = false;
    double fMeasure = 0;
    double medianOffset = NAN, medianAbsOffset = NAN;
    bool onBeat = false;
    int downbeat = -1; // -1 not scored, 0 wrong, 1 right
    int key = -1; // what the pass found
    double keyScore = -1; // -1 not scored
    double decodeCpu = 0, decodeWall = 0, cpu = 0, wall = 0;
};

double cpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// "C major" ... "B minor" as the program's key number (majors from A, then minors from a).
int keyNumberOf(const QString& text)
{
    static const QStringList tonics {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const QStringList parts = text.split(' ');
    const qsizetype tonic = parts.size() == 2 ? tonics.indexOf(parts[0]) : -1;
    if (tonic < 0 || (parts[1] != "major" && parts[1] != "minor"))
        return -1;
    return int((tonic + 3) % 12) + (parts[1] == "minor" ? 12 : 0);
}

// The weighted key score of a key found against the reference, both as key numbers.
double keyScore(int found, int reference)
{
    if (found < 0 || found >= 24)
        return 0.0;
    const bool minor = found >= 12, refMinor = reference >= 12;
    const int tonic = found % 12, refTonic = reference % 12;
    if (found == reference)
        return 1.0;
    if (minor == refMinor && (tonic == (refTonic + 7) % 12 || tonic == (refTonic + 5) % 12))
        return 0.5;
    // A minor key's relative major lies three semitones above its tonic.
    if (minor != refMinor && (minor ? (tonic + 3) % 12 == refTonic : (refTonic + 3) % 12 == tonic))
        return 0.3;
    if (minor != refMinor && tonic == refTonic)
        return 0.2;
    return 0.0;
}

std::vector<Piece> readSet(const QDir& dir, const QString& filter)
{
    std::vector<Piece> out;
    QFile index(dir.filePath("index.tsv"));
    if (!index.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    QTextStream in(&index);
    in.readLine();
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split('\t');
        if (f.size() < 6 || (!filter.isEmpty() && !f[0].contains(filter)))
            continue;
        Piece p;
        p.name = f[0];
        p.start = f[1].toDouble();
        p.end = f[2].toDouble();
        p.bpm = f[3].toDouble();
        p.steady = f[4] == "1";
        p.metres = f[5];
        if (f.size() >= 8)
            p.key = keyNumberOf(f[7]);
        QFile beats(dir.filePath(p.name + ".beats"));
        if (!beats.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QTextStream b(&beats);
        while (!b.atEnd()) {
            const QStringList v = b.readLine().split(' ');
            if (v.size() == 3)
                p.beats.push_back({v[0].toDouble(), v[1].toInt(), v[2].toInt()});
        }
        out.push_back(std::move(p));
    }
    return out;
}

// How many ways the reference can be halved to the folded tempo: every beat of the piece is
// a beat, so a halved grid may take either half of them (in 3/4 neither half keeps the bars).
int foldedPhases(const Piece& p, double maxBpm)
{
    double bpm = p.bpm;
    int phases = 1;
    while (bpm > maxBpm && phases < 8)
        bpm /= 2, phases *= 2;
    return phases;
}

// The reference beats at the level the configured range folds the tempo to; halved, every
// `phases`-th beat from beat `phase` on.
std::vector<RefBeat> foldedBeats(
    const Piece& p, double minBpm, double maxBpm, double* foldedBpm, int phase = 0, int phases = 1)
{
    double bpm = p.bpm;
    int level = 0;
    while (bpm < minBpm && level < 3)
        bpm *= 2, ++level;
    while (bpm > maxBpm && level > -3)
        bpm /= 2, --level;
    *foldedBpm = bpm;
    std::vector<RefBeat> beats = p.beats;
    if (level < 0) {
        std::vector<RefBeat> kept;
        for (size_t i = size_t(phase); i < beats.size(); i += size_t(phases))
            kept.push_back(beats[i]);
        beats.swap(kept);
    }
    for (; level > 0; --level) {
        std::vector<RefBeat> more;
        for (size_t i = 0; i < beats.size(); ++i) {
            more.push_back(beats[i]);
            if (i + 1 < beats.size())
                more.push_back({0.5 * (beats[i].seconds + beats[i + 1].seconds), beats[i].bar, 0});
        }
        beats.swap(more);
    }
    std::vector<RefBeat> inside;
    for (const RefBeat& b : beats)
        if (b.seconds >= p.start - 1e-6 && b.seconds <= p.end + 1e-6)
            inside.push_back(b);
    return inside;
}

double nearest(const std::vector<double>& sorted, double t)
{
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), t);
    double best = INFINITY;
    if (it != sorted.end())
        best = *it - t;
    if (it != sorted.begin() && std::abs(*(it - 1) - t) < std::abs(best))
        best = *(it - 1) - t;
    return best;
}

void scoreGrid(
    const Piece& p, const dj::AUDIOBPMResults& r, double minBpm, double maxBpm, Score& s, int phase, int phases)
{
    s.bpm = r.bpm;
    const std::vector<RefBeat> ref = foldedBeats(p, minBpm, maxBpm, &s.folded, phase, phases);
    const double ratio = s.bpm / s.folded;
    s.tempoRight = std::abs(ratio - 1.0) <= kTempoTolerance;
    s.octaveRight = s.tempoRight || std::abs(ratio / 2.0 - 1.0) <= kTempoTolerance
        || std::abs(ratio * 2.0 - 1.0) <= kTempoTolerance;
    std::vector<double> ours;
    for (const auto& b : r.beats)
        if (b.position >= p.start - kToleranceSeconds && b.position <= p.end + kToleranceSeconds)
            ours.push_back(b.position);
    std::sort(ours.begin(), ours.end());
    if (ref.empty() || ours.empty())
        return;
    // Greedy one-to-one matching within the tolerance.
    std::vector<bool> used(ours.size(), false);
    size_t hits = 0;
    std::vector<double> offsets, absOffsets;
    const double period = 60.0 / s.folded;
    for (const RefBeat& b : ref) {
        const double d = nearest(ours, b.seconds);
        if (std::abs(d) <= period / 2) {
            offsets.push_back(d);
            absOffsets.push_back(std::abs(d));
        }
        const auto it = std::lower_bound(ours.begin(), ours.end(), b.seconds - kToleranceSeconds);
        for (auto j = it; j != ours.end() && *j <= b.seconds + kToleranceSeconds; ++j)
            if (!used[size_t(j - ours.begin())]) {
                used[size_t(j - ours.begin())] = true;
                ++hits;
                break;
            }
    }
    const double precision = double(hits) / double(ours.size());
    const double recall = double(hits) / double(ref.size());
    s.fMeasure = hits ? 2 * precision * recall / (precision + recall) : 0.0;
    s.medianOffset = median(offsets);
    s.medianAbsOffset = median(absOffsets);
    s.onBeat = s.octaveRight && std::abs(s.medianOffset) < period / 4;
    // Bars: only pieces in 4/4 throughout are scored; right when most of our bar starts are
    // bar starts of the piece.
    if (p.metres == "4/4" && r.downbeat >= 0) {
        std::vector<double> downs;
        for (const RefBeat& b : p.beats)
            if (b.position == 1)
                downs.push_back(b.seconds);
        int ourDowns = 0, right = 0;
        for (qsizetype i = r.downbeat; i < r.beats.size(); i += 4) {
            const double t = r.beats[i].position;
            if (t < p.start - kToleranceSeconds || t > p.end)
                continue;
            ++ourDowns;
            if (std::abs(nearest(downs, t)) <= kToleranceSeconds)
                ++right;
        }
        s.downbeat = ourDowns > 0 && 2 * right >= ourDowns ? 1 : 0;
    } else if (p.metres == "4/4") {
        s.downbeat = 0;
    }
}

void decode(const QString& path, Score& s)
{
    std::vector<float> block(4096 * 2);
    const double cpu = cpuSeconds(), wall = wallSeconds();
    const unsigned stream = dj::audio::CreateBassStream(0, path, 0, 0, kPassFlags);
    while (BASS_ChannelGetData(stream, block.data(), DWORD(block.size() * 4) | BASS_DATA_FLOAT) != DWORD(-1)) { }
    BASS_StreamFree(stream);
    s.decodeCpu = cpuSeconds() - cpu;
    s.decodeWall = wallSeconds() - wall;
}

// FNV-1a over the bits of what the pass stores: the grid, and apart from it the sections
// (their clustering starts from a random seed, so they may differ from run to run).
struct Digest
{
    unsigned long long h = 14695981039346656037ull;
    template<typename T> void add(const T& value) { add(&value, sizeof value); }
    void add(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
            h = (h ^ bytes[i]) * 1099511628211ull;
    }
};

unsigned long long gridDigest(const dj::AUDIOBPMResults& r)
{
    Digest d;
    d.add(r.bpm);
    d.add(r.timeSignature);
    d.add(r.downbeat);
    d.add(r.firstBeat);
    for (const dj::BeatInfo& b : r.beats) {
        d.add(b.position);
        d.add(b.bpm);
        d.add(b.beatValue);
        d.add(b.trackerValue);
    }
    return d.h;
}

unsigned long long othersDigest(const dj::AUDIOKeyResults& key, const dj::AudioAnalyzeData& finished)
{
    Digest d;
    d.add(key.key);
    d.add(key.strength);
    d.add(key.confidence);
    d.add(finished.loudness);
    d.add(finished.danceability);
    d.add(finished.waveform.constData(), size_t(finished.waveform.size()));
    return d.h;
}

unsigned long long sectionsDigest(const dj::AUDIOBPMResults& r)
{
    Digest d;
    for (const dj::AudioCue& c : r.sections) {
        d.add(c.position);
        d.add(c.name.constData(), size_t(c.name.size()) * sizeof(QChar));
    }
    return d.h;
}

const char* mark(bool ok)
{
    return ok ? "ok" : "MISSED";
}

} // namespace

int main(int argc, char** argv)
{
    bool beatsOnly = false, dynamic = false, digest = false, sections = false;
    QString filter, folder = qEnvironmentVariable("QUVARA_EVALSET");
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--beats-only")
            beatsOnly = true;
        else if (a == "--dynamic")
            dynamic = true;
        else if (a == "--digest")
            digest = true;
        else if (a == "--sections")
            sections = true;
        else if (a == "--filter" && i + 1 < argc)
            filter = QString::fromLocal8Bit(argv[++i]);
        else if (a.rfind("--", 0) != 0)
            folder = QString::fromLocal8Bit(argv[i]);
    }
    const QDir dir(folder);
    const std::vector<Piece> pieces = folder.isEmpty() ? std::vector<Piece> {} : readSet(dir, filter);
    if (pieces.empty()) {
        std::printf("beat scorer: no evaluation set (make-evalset writes one; QUVARA_EVALSET names it)\n");
        return 0;
    }
    dj::registerCoreMetaTypes();
    const auto& range = dj::bpm_detection_ranges[size_t(dj::global_settings.general.get().bpmRange)];
    const double minBpm = range.min, maxBpm = range.max;

    dj::audio::BassDetectBPMThread worker;
    dj::AUDIOBPMResults last;
    QObject::connect(&worker, &dj::audio::BassDetectBPMThread::bpm_results, &worker,
        [&last](dj::AUDIOEnum, int, QVariant v) { last = v.value<dj::AUDIOBPMResults>(); }, Qt::DirectConnection);
    dj::AUDIOKeyResults lastKey;
    dj::AudioAnalyzeData lastFinished;
    QObject::connect(&worker, &dj::audio::BassDetectBPMThread::key_results, &worker,
        [&lastKey](dj::AUDIOEnum, int, QVariant v) { lastKey = v.value<dj::AUDIOKeyResults>(); }, Qt::DirectConnection);
    QObject::connect(&worker, &dj::audio::BassDetectBPMThread::analyze_message, &worker,
        [&lastFinished](dj::AUDIOEnum, int, QVariant v) {
            const auto message = v.value<dj::AudioAnalyzeData>();
            if (message.kind == 2)
                lastFinished = message;
        },
        Qt::DirectConnection);

    std::printf("%-22s %7s %7s %7s %5s %5s %6s %8s %8s %4s %5s %6s %6s %7s %7s\n", "piece", "ref", "folded", "ours",
        "tempo", "oct", "F", "offset", "|offset|", "on", "down", "cpu", "wall", "key", "found");
    std::vector<Score> scores;
    for (const Piece& p : pieces) {
        const QString path = dir.filePath(p.name + ".mp3");
        Score s;
        dj::stAnalyzeTracksPriority entry;
        entry.path = path;
        entry.gridMode = dynamic ? 0 : 1;
        if (beatsOnly) {
            entry.types = {dj::ANALYZE_BEATS};
        } else {
            entry.types = {dj::ANALYZE_BEATS, dj::ANALYZE_KEY, dj::ANALYZE_SECTIONS, dj::ANALYZE_DANCEABILITY,
                dj::ANALYZE_LOUDNESS, dj::ANALYZE_WAVEFORM};
            decode(path, s);
        }
        last = {};
        last.bpm = -1;
        lastKey = {};
        lastFinished = {};
        const double cpu = cpuSeconds(), wall = wallSeconds();
        worker.advancedAnalyze(entry);
        s.cpu = cpuSeconds() - cpu;
        s.wall = wallSeconds() - wall;
        // A halved grid on either half of the piece's beats is on its beats.
        const int phases = foldedPhases(p, maxBpm);
        Score best = s;
        for (int phase = 0; phase < phases; ++phase) {
            Score candidate = s;
            scoreGrid(p, last, minBpm, maxBpm, candidate, phase, phases);
            if (phase == 0 || candidate.fMeasure > best.fMeasure)
                best = candidate;
        }
        s = best;
        if (!beatsOnly) {
            s.key = lastKey.key;
            if (p.key >= 0)
                s.keyScore = keyScore(s.key, p.key);
        }
        const auto keyText = [](int key) { return key >= 0 && key < 24 ? dj::camelot_key_name[size_t(key)] : "-"; };
        std::printf("%-22s %7.2f %7.2f %7.2f %5s %5s %6.3f %8.1f %8.1f %4s %5s %6.2f %6.2f %7s %7s%s\n",
            qPrintable(p.name.left(22)), p.bpm, s.folded, s.bpm, s.tempoRight ? "ok" : "x", s.octaveRight ? "ok" : "x",
            s.fMeasure, s.medianOffset * 1000, s.medianAbsOffset * 1000, s.onBeat ? "ok" : "x",
            s.downbeat < 0 ? "-" : (s.downbeat ? "ok" : "x"), s.decodeCpu > 0 ? s.cpu / s.decodeCpu : 0.0,
            s.decodeWall > 0 ? s.wall / s.decodeWall : 0.0, keyText(p.key), beatsOnly ? "" : keyText(s.key),
            p.steady ? "" : "  (tempo changes)");
        if (digest)
            std::printf("  grid %016llx sections %016llx others %016llx\n", gridDigest(last), sectionsDigest(last),
                othersDigest(lastKey, lastFinished));
        if (sections) {
            std::printf("  sections");
            for (const dj::AudioCue& c : last.sections)
                std::printf(" %.3f", c.position);
            std::printf("\n");
        }
        std::fflush(stdout);
        scores.push_back(s);
    }

    int tempo = 0, octave = 0, steady = 0, onBeat = 0, downScored = 0, downRight = 0, keyScored = 0, keyExact = 0;
    double keySum = 0, fSum = 0, decodeCpu = 0, decodeWall = 0, cpu = 0, wall = 0;
    std::vector<double> offsets;
    for (size_t i = 0; i < scores.size(); ++i) {
        const Score& s = scores[i];
        tempo += s.tempoRight;
        octave += s.octaveRight;
        fSum += s.fMeasure;
        if (pieces[i].steady) {
            ++steady;
            onBeat += s.onBeat;
            if (s.onBeat)
                offsets.push_back(s.medianAbsOffset);
        }
        if (s.downbeat >= 0) {
            ++downScored;
            downRight += s.downbeat;
        }
        if (s.keyScore >= 0) {
            ++keyScored;
            keySum += s.keyScore;
            keyExact += s.keyScore == 1.0;
        }
        decodeCpu += s.decodeCpu;
        decodeWall += s.decodeWall;
        cpu += s.cpu;
        wall += s.wall;
    }
    const double n = double(scores.size());
    const double medianOffsetMs = median(offsets) * 1000;
    std::printf("\n%zu pieces (%d with a steady tempo, %d in 4/4), range %.0f-%.0f BPM\n", scores.size(), steady,
        downScored, minBpm, maxBpm);
    std::printf("tempo within 2%% after folding      %5.1f %%   target >= 95 %%   %s\n", 100.0 * tempo / n,
        mark(tempo >= 0.95 * n));
    std::printf("  the same, octave errors allowed   %5.1f %%\n", 100.0 * octave / n);
    std::printf("beat F-measure (+-70 ms)            %5.3f     target >= 0.90   %s\n", fSum / n, mark(fSum / n >= 0.90));
    std::printf("grid on the beat (steady pieces)    %5.1f %%   target >= 95 %%   %s\n",
        steady ? 100.0 * onBeat / steady : 0.0, mark(onBeat >= 0.95 * steady));
    std::printf("median absolute grid offset         %5.1f ms  target <= 15 ms  %s\n", medianOffsetMs,
        mark(medianOffsetMs <= 15.0));
    std::printf("downbeats right (4/4 pieces)        %5.1f %%   target >= 80 %%   %s\n",
        downScored ? 100.0 * downRight / downScored : 0.0, mark(downRight >= 0.8 * downScored));
    if (keyScored) {
        std::printf("weighted key score (%3d pieces)     %5.3f     target >= 0.85   %s\n", keyScored, keySum / keyScored,
            mark(keySum >= 0.85 * keyScored));
        std::printf("key exactly right                   %5.1f %%   target >= 75 %%   %s\n", 100.0 * keyExact / keyScored,
            mark(keyExact >= 0.75 * keyScored));
    }
    if (!beatsOnly) {
        std::printf("CPU time, all six kinds / decode    %5.2f x   target <= 4      %s\n", cpu / decodeCpu,
            mark(cpu / decodeCpu <= 4.0));
        std::printf("elapsed time / decode               %5.2f x   target <= 2.5    %s\n", wall / decodeWall,
            mark(wall / decodeWall <= 2.5));
    }
    return 0;
}
