#pragma once

// Carries one source (a deck's mixer, a microphone) to several output mixers at once: one
// split of it per output it is routed to, all started in the same mixing cycle.
#include "audio/engine/AudioElement.h"
#include "audio/engine/VumeterDSP.h"

#include <QList>

namespace dj::audio {

class AudioMixer;

struct AudioSplitter
{
    unsigned int split = 0;
    AudioMixer* mixer = nullptr; // not owned
};

class SplitterManager
{
public:
    SplitterManager() = default;
    SplitterManager(const SplitterManager&) = delete;
    SplitterManager& operator=(const SplitterManager&) = delete;
    virtual ~SplitterManager();

    void CreateSplitters(
        unsigned int source, unsigned int headphoneSource, const QList<AudioMixer*>& mixers, AudioElementType ownType);
    void DestroySplitters();
    // A routing change that keeps the source: the splits into the new outputs are made
    // paused beside the running ones, then take over from them in one mixing cycle.
    static QList<AudioSplitter> createSplits(
        unsigned int source, unsigned int headphoneSource, const QList<AudioMixer*>& mixers, AudioElementType ownType);
    // With every mixer of both sets locked (lockMixers): the fresh splits start where the
    // source stands and the running ones pause. Returns the old splits, for freeSplits.
    QList<AudioSplitter> swapSplitters(QList<AudioSplitter> fresh);
    static void freeSplits(const QList<AudioSplitter>& splits);
    // Locks each mixer once (outputs on the same channels share one stream); returns the
    // handles locked, in order, for unlockMixers. Holding them stops those mixers' clocks.
    static QList<unsigned int> lockMixers(const QList<unsigned int>& mixers);
    static void unlockMixers(const QList<unsigned int>& locked);
    // Blocks up to 500 ms per split while its output fills its latency.
    bool PlaySplitters();
    bool SetVolumeSplitters(float volume, bool headphones, bool all);
    bool setPrelistenVolume(float volume);
    void GetCurrentOutputLevel(float& left, float& right) const;
    void PlugStreamToHeadphones(unsigned int stream);
    void UnplugStreamFromHeadphones(unsigned int stream);

    const QList<AudioSplitter>& splitters() const { return m_splitters; }
    unsigned int source() const { return m_source; }
    void setPrelistenStream(unsigned int stream) { m_prelistenStream = stream; }
    unsigned int prelistenStream() const { return m_prelistenStream; }

protected:
    QList<AudioSplitter> m_splitters;
    unsigned int m_source = 0;
    unsigned int m_prelistenStream = 0;
    VumeterDSP m_meter;
};

} // namespace dj::audio
