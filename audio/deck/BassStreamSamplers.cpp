// The deck as a sampler: four slots of four cells, sample packs, the pages a controller
// with fewer pads walks through, the state report every pad light follows, and the deck's
// sampler file that keeps the sampler from one run to the next.
#include "audio/deck/BassStream.h"
#include "audio/deck/SampleRecorder.h"

#include "core/SamplePackDescription.h"
#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace dj::audio {

namespace {
// Slots are numbered from 1 everywhere outside the array, which samplerSlot indexes with slot - 1.
bool validSlot(int slot)
{
    return slot >= 1 && slot <= BassStream::kSamplerSlots;
}
} // namespace

// The deck number is part of the name, so deck 2 uses samples2.xml and decks do not overwrite each
// other. readSamples loads this file, saveSamples(-1) writes or removes it, and saveSongs removes
// it.
QString BassStream::samplerFilePath() const
{
    return dj::toUniversalSeparators(dj::get_user_directory() + QStringLiteral("/samples%1.xml").arg(m_deckNumber));
}

// The one place that turns a slot number into an object. It gives null both for a number out of
// range and for a slot not created yet, so callers test the pointer and need no range check of
// their own.
BassSample3* BassStream::samplerSlot(int slot) const
{
    return validSlot(slot) ? m_samplerSlots[size_t(slot - 1)].get() : nullptr;
}

void BassStream::deleteSamplerSlots()
{
    for (auto& slot : m_samplerSlots)
        slot.reset();
    // Cleared after the slots are gone, because each of them was given the address of this mask.
    m_samplerPlayingMask = 0;
}

// Rebuilds the sampler from nothing: drops the old slots, creates and configures new ones,
// connects them to the mixer if there is one, and last loads the deck's saved pack into them.
void BassStream::readSamples()
{
    deleteSamplerSlots();
    // These are addresses of deck members, not copies, so the slots follow the deck's clock as it
    // changes. The slots must therefore not outlive the deck.
    const BassSample3::ClockView clock {&m_samplerStepCounter, &m_samplerByteOffset, &m_samplerClockBpm};
    for (int n = 1; n <= kSamplerSlots; ++n) {
        auto slot = std::make_unique<BassSample3>(n, m_deckNumber, &m_beatSource, clock, &m_keyRatio, &m_samplerPlayingMask);
        slot->setTrackLibrary(m_library);
        connect(slot.get(), &BassSample3::sample_property_changed, this, &BassStream::stream_property_changed);
        connect(slot.get(), &BassSample3::sample_error, this, &BassStream::stream_error);
        // The mixing thread leaves its reports behind; the deck's own timer delivers them.
        BassSample3* raw = slot.get();
        // Passing the slot as context ends this connection when the slot is destroyed, so the
        // captured pointer is not used after deleteSamplerSlots. A direct connection runs the call
        // in the thread that emits the timeout.
        connect(&m_syncTimer, &QTimer::timeout, raw, [raw] { raw->deliverAudioThreadReports(); }, Qt::DirectConnection);
        // A new slot takes over the deck's present settings here; changes made while no slots
        // existed would otherwise be lost.
        slot->enableSampler(m_samplersEnabled);
        slot->setQuantization(m_samplersQuantization);
        slot->setQuantizationSizeInBeats(m_samplerQuantizationSize);
        slot->setKeyLock(m_keylock);
        slot->setStrechRatio(float(m_samplerStretchRatio));
        slot->enableSync(m_syncEnabled);
        m_samplerSlots[size_t(n - 1)] = std::move(slot);
    }
    // Without a mixer the slots stay unplugged until plugSamplerIntoAudioPipeLine is called again.
    if (m_deckMixer)
        plugSamplerIntoAudioPipeLine();
    // The slots' reports are delivered on this timer, so a sampler deck needs it running.
    if (m_deckMode == PANEL_DECK_SAMPLERS)
        m_syncTimer.start();
    // Comes last because it fills the slots created above. The result is not checked: with no
    // saved file the slots simply stay empty.
    loadSamplePack(samplerFilePath());
}

void BassStream::retargetSamplerSlots()
{
    for (const auto& slot : m_samplerSlots) {
        if (!slot)
            continue;
        slot->setKeyLock(m_keylock);
        slot->setStrechRatio(float(m_samplerStretchRatio));
        // Called after the two setters so that the target is worked out from the new key lock and
        // stretch ratio.
        slot->compute_target_bpm();
    }
}

void BassStream::plugSamplerIntoAudioPipeLine()
{
    for (const auto& slot : m_samplerSlots) {
        if (!slot)
            continue;
        // The slot has to know its mixer and sample rate before it is plugged in.
        slot->SetAudioMixers(m_deckMixer, m_deckSampleRate);
        slot->plugToMixer();
    }
}

// Reports the state of every existing slot, not just the changed one; changedSlot only marks which
// one caused the report. Nothing is sent when no slots exist.
void BassStream::sendSamples(int changedSlot)
{
    dj::AUDIODeckSamplersInfo info;
    for (int n = 1; n <= kSamplerSlots; ++n) {
        const BassSample3* slot = samplerSlot(n);
        if (!slot)
            continue;
        dj::AUDIOSamplerSlotInfo entry;
        entry.slot = n;
        for (int cell = 0; cell < 4; ++cell) {
            entry.titles << slot->mediaInfo(cell).media.title;
            entry.colors << slot->getSampleColor(cell);
            entry.types << slot->getSampleType(cell);
        }
        entry.paths = slot->sampleList();
        entry.current = slot->currentIndex();
        // volume() has no const form, so the const is cast away here; the property is only read.
        const AudioProperty& volume = const_cast<BassSample3*>(slot)->volume();
        entry.volume.value = volume.value;
        entry.volume.defaultValue = volume.defaultValue;
        entry.volume.uiValue = volume.uiValue();
        entry.playing = slot->isPlaying();
        entry.recording = false;
        info.entries << entry;
    }
    if (info.entries.isEmpty())
        return;
    info.changedSlot = changedSlot;
    info.pages = m_samplerPages;
    report(AUDIO_SAMPLES, QVariant::fromValue(info));
}

void BassStream::sendSamplesProperties()
{
    for (const auto& slot : m_samplerSlots)
        if (slot)
            slot->sendProperties();
}

// A slot answers whether the file concerned it, and only those slots cause a report.
void BassStream::fileTagsUpdated(const QString& path)
{
    for (int n = 1; n <= kSamplerSlots; ++n)
        if (BassSample3* slot = samplerSlot(n); slot && slot->fileTagsUpdated(path))
            sendSamples(n);
}

void BassStream::sampleRenamed(const QString& oldPath, const QString& newPath)
{
    for (const auto& slot : m_samplerSlots) {
        if (!slot)
            continue;
        // Edits a copy and hands it back once, after all matching cells are replaced, so a file
        // used in several cells is renamed in each. The comparison is exact, so both paths must
        // use the same separators as the list.
        QList<QString> list = slot->sampleList();
        bool changed = false;
        for (QString& entry : list) {
            if (entry == oldPath) {
                entry = newPath;
                changed = true;
            }
        }
        if (changed)
            slot->renameSamples(list);
    }
}

// ---------------------------------------------------------------- loading

bool BassStream::loadSample(int slot, int cellIndex)
{
    BassSample3* s = samplerSlot(slot);
    // The checks run left to right, so open is reached only with a valid slot and a cell from 0 to
    // 3. A report goes out only on success.
    if (!s || cellIndex < 0 || cellIndex > 3 || !s->open(cellIndex))
        return false;
    sendSamples(slot);
    return true;
}

// Loads a file into a cell and gives that cell the deck's default sample type. The type is set and
// the report sent even if opening failed, while the return value tells whether it worked.
bool BassStream::loadSample(int slot, int cellIndex, const QString& path)
{
    if (m_library && !m_track.media.path.isEmpty()) {
        dj::AUDIOTrackInfo info;
        // Only a record the library really holds replaces the pack's own description.
        if (m_library->GetMediaInfo(m_track.media.path, info) && !info.media.title.isEmpty())
            m_track.media = info.media;
    }
    BassSample3* s = samplerSlot(slot);
    if (!s || cellIndex < 0 || cellIndex > 3)
        return false;
    // A recording still running into this slot is given up before new content arrives.
    abandonSampleRecording(s);
    const bool ok = s->open(path, cellIndex, false, false);
    s->changeSampleType(cellIndex, dj::SampleType(m_defaultSampleType));
    sendSamples(slot);
    return ok;
}

// Loads a pack into the slots and makes it the deck's current medium. The file is checked and
// parsed before anything changes, so a missing or unreadable pack leaves the deck as it was.
bool BassStream::loadSamplePack(const QString& path)
{
    if (!QFileInfo::exists(path))
        return false;
    QList<QList<dj::SampleInfo>> cells;
    if (!dj::getDJSSampleListFromXML(path, cells))
        return false;
    if (m_deckMode != PANEL_DECK_SAMPLERS)
        setDeckMode(PANEL_DECK_SAMPLERS);

    // The library registers packs once its sample tables exist; until then the pack's own
    // description gives the sampler settings.
    float quantSize = -1.0f;
    // These start values stand wherever the reader below does not write them. A size of -1 then
    // keeps the deck's present quantization size, while the quantization switch is set in any
    // case.
    bool quantEnabled = false;
    dj::SampleType defaultType = dj::SampleType(m_defaultSampleType);
    dj::AudioMediaInfo pack;
    QString cover;
    dj::getDJSFromXML(path, &pack, &cover, &quantSize, &quantEnabled, &defaultType);
    m_defaultSampleType = int(defaultType);
    if (quantSize > 0.0f)
        setSamplerQuantizationSizeInBeats(double(quantSize));
    setSamplersQuantization(quantEnabled);

    bool escaped = false;
    QStringList missing;
    // Rows beyond the number of slots are ignored, and slots without a row keep what they hold.
    for (int c = 0; c < cells.size() && c < kSamplerSlots; ++c) {
        QList<QString> paths;
        QList<QString> titles;
        BassSample3* slot = samplerSlot(c + 1);
        for (int i = 0; i < cells[c].size(); ++i) {
            const dj::SampleInfo& cell = cells[c][i];
            QString file = dj::resolveSamplePackFile(path, cell.file);
            // An empty result for a cell that does name a file means that the path was turned
            // down, which is not the same as an empty cell.
            if (file.isEmpty() && !cell.file.isEmpty())
                escaped = true;
            if (!file.isEmpty())
                file = dj::toUniversalSeparators(file);
            // A missing file keeps its cell, so that the pack is whole again once it is back.
            if (!file.isEmpty() && !QFileInfo::exists(file))
                missing << QDir::toNativeSeparators(file);
            // Each cell adds one path and one title, empty or not, so list positions stay equal to
            // cell numbers. If the second of three files is turned down, the third still lands in
            // cell 2.
            paths << file;
            titles << cell.title;
            // Reported once with the files below, not cell by cell with the old ones.
            if (slot) {
                slot->changeSampleType(i, dj::SampleType(cell.type));
                slot->setSampleColor(i, cell.color);
            }
        }
        loadSamplePackInSampler(c + 1, paths, titles);
    }
    if (escaped)
        sendError(DJERROR_FILE,
            tr("Some samples of this pack lie outside its folder and were not loaded: %1").arg(path));
    if (!missing.isEmpty())
        sendError(DJERROR_FILE, tr("Samples missing from this pack: %1").arg(missing.join(QStringLiteral(", "))));

    // The absolute path with universal separators is the form used to look the pack up in the
    // library and to report it.
    const QString normalised = dj::toUniversalSeparators(QFileInfo(path).absoluteFilePath());
    dj::AUDIOTrackInfo info;
    if (m_library && m_library->GetMediaInfo(normalised, info) && !info.media.title.isEmpty())
        pack = info.media;
    // Set after the library's record may have replaced the description, so the path is that of the
    // file just loaded in both cases.
    pack.path = normalised;
    m_track.media = pack;
    // Sent after the slots are filled, so a listener that reacts to the new medium finds the
    // samples in place.
    report(AUDIO_TRACK_INFO, QVariant::fromValue(m_track.media));
    report(AUDIO_PROPERTY_8, normalised);
    report(AUDIO_BPM_RESULTS, QVariant::fromValue(m_track.bpmResults));
    return true;
}

void BassStream::loadSamplePackInSampler(int slot, const QList<QString>& paths, const QList<QString>& titles)
{
    BassSample3* s = samplerSlot(slot);
    if (!s)
        return;
    abandonSampleRecording(s);
    s->openSampleList(paths, titles);
    sendSamples(slot);
}

void BassStream::setSamplerCellInfo(int slot, int cell, const dj::SampleCellInfo& info)
{
    // Cells are 1 ... 4: a pad value of 0 addresses nothing.
    BassSample3* s = samplerSlot(slot);
    // Pads count from 1, the slot's cells from 0, hence the subtraction below: pad 4 is cell 3.
    if (!s || cell < 1 || cell > 4)
        return;
    s->changeSampleType(cell - 1, info.type);
    s->setSampleColor(cell - 1, info.color);
    sendSamples(slot);
}

bool BassStream::generateSampleFromFile(int slot, int cellIndex, const QString& trackPath, double start, double end)
{
    BassSample3* s = samplerSlot(slot);
    if (!s)
        return false;
    // The report below follows whether or not the loop could be opened.
    const bool ok = s->openLoop(trackPath, start, end, cellIndex, dj::SampleType(m_defaultSampleType));
    sendSamples(slot);
    return ok;
}

// ---------------------------------------------------------------- playing

void BassStream::playSample(int slot)
{
    BassSample3* s = samplerSlot(slot);
    if (!s || !s->stream())
        return;
    // One call works as a toggle: a playing slot stops, a stopped one starts. A slot without a
    // stream returned above and sends no report.
    if (s->isPlaying())
        s->stop();
    else
        s->play();
    sendSamples(slot);
}

void BassStream::stopSample(int slot)
{
    BassSample3* s = samplerSlot(slot);
    if (!s || !s->stream())
        return;
    if (s->isPlaying())
        s->stop();
    sendSamples(slot);
}

void BassStream::stopIfSampleHold(int slot)
{
    BassSample3* s = samplerSlot(slot);
    if (!s || !s->stream())
        return;
    if (s->isPlaying())
        s->stopIfSampleHold();
    sendSamples(slot);
}

// Stops each slot without first asking whether it plays, and sends one report per slot.
void BassStream::stopAllSamples()
{
    for (int n = 1; n <= kSamplerSlots; ++n) {
        if (BassSample3* s = samplerSlot(n)) {
            s->stop();
            sendSamples(n);
        }
    }
}

void BassStream::restartSample(int slot)
{
    if (BassSample3* s = samplerSlot(slot); s && s->stream())
        s->restartSample();
}

bool BassStream::sampleIsPlaying(int slot) const
{
    const BassSample3* s = samplerSlot(slot);
    return s && s->isPlaying();
}

void BassStream::toggleLoopForSample(int slot, int cell)
{
    BassSample3* s = samplerSlot(slot);
    // The cell is a pad number from 1 to 4, as in setSamplerCellInfo, and is lowered by one for
    // the slot.
    if (!s || !s->stream() || cell < 1 || cell > 4)
        return;
    s->setLoop(!s->getLoop(cell - 1), cell - 1);
    sendSamples(slot);
}

void BassStream::toggleSamplers()
{
    // The flag lives in the deck, so slots that readSamples creates later take it over too.
    m_samplersEnabled = !m_samplersEnabled;
    for (const auto& slot : m_samplerSlots)
        if (slot)
            slot->enableSampler(m_samplersEnabled);
    report(AUDIO_PROPERTY_128, bool(m_samplersEnabled));
}

void BassStream::setSampleVolume(int slot, float volume)
{
    BassSample3* s = samplerSlot(slot);
    if (!s)
        return;
    s->setVolume(volume);
    sendSamples(slot);
}

// Never returns null: an unknown slot gets the deck's shared default property. A pointer to a
// slot's own property is good only until the slots are deleted.
AudioProperty* BassStream::getSampleVolume(int slot)
{
    BassSample3* s = samplerSlot(slot);
    return s ? &s->volume() : &m_defaultSampleVolume;
}

// ---------------------------------------------------------------- recording and saving

void BassStream::recordSample(int slot)
{
    BassSample3* s = samplerSlot(slot);
    if (!s)
        return;
    // Holding the shared pointer keeps the recorder alive for the whole call.
    const std::shared_ptr<SampleRecorder> recorder = SampleRecorder::current();
    if (!recorder) {
        sendError(DJERROR_NOTICE, tr("Recording into a sampler pad is not available in this version."));
    } else if (s->isRecording()) {
        // A second press on a recording slot ends the recording and passes false, unlike
        // abandonSampleRecording, which passes true.
        recorder->recordSampleStop(s, false);
    } else if (!recorder->recordSampleStart(s, m_deckMixer)) {
        sendError(DJERROR_FILE, tr("Could not start recording the sample."));
    }
    // Sent in every outcome, including the errors, so the pad light follows the slot's real state
    // and not the press.
    sendSamples(slot);
}

// Called before a slot gets new content. It accepts null and does nothing when the slot is not
// recording or no recorder exists.
void BassStream::abandonSampleRecording(BassSample3* slot)
{
    if (slot && slot->isRecording())
        if (const std::shared_ptr<SampleRecorder> recorder = SampleRecorder::current())
            recorder->recordSampleStop(slot, true);
}

void BassStream::stopRecordSample(int slot)
{
    BassSample3* s = samplerSlot(slot);
    if (!s)
        return;
    if (s->isRecording())
        if (const std::shared_ptr<SampleRecorder> recorder = SampleRecorder::current())
            recorder->recordSampleStop(s, false);
    sendSamples(slot);
}

void BassStream::saveSample(int slot, const QString& path)
{
    BassSample3* s = samplerSlot(slot);
    if (!s)
        return;
    s->saveSample(path);
    sendSamples(slot);
}

// Collects the cells of every slot, then writes them to the deck's own file when mode is -1 and
// otherwise sends them out as a report for that mode.
void BassStream::saveSamples(int mode)
{
    // Saving samples removes the deck's song file, just as saveSongs removes the sampler file.
    QFile::remove(dj::toUniversalSeparators(dj::get_user_directory() + QStringLiteral("/song%1.xml").arg(m_deckNumber)));
    QList<QList<dj::SampleInfo>> cells;
    for (int n = 1; n <= kSamplerSlots; ++n) {
        QList<dj::SampleInfo> list;
        if (const BassSample3* s = samplerSlot(n)) {
            const QList<QString>& entries = s->sampleList();
            for (int i = 0; i < entries.size(); ++i) {
                dj::SampleInfo cell;
                // An empty cell is still added with its type and color. Leaving it out would shift
                // the later cells by one when the pack is loaded again.
                if (!entries[i].isEmpty()) {
                    dj::AUDIOTrackInfo info;
                    // The library's record comes first; the slot's own information fills in when
                    // there is no library or it does not know the file.
                    if (!m_library || !m_library->GetMediaInfo(entries[i], info))
                        info = s->mediaInfo(i);
                    // An untitled sample is named after its file without the last extension:
                    // kick.01.wav becomes kick.01.
                    cell.title = info.media.title.isEmpty() ? QFileInfo(entries[i]).completeBaseName() : info.media.title;
                    cell.artist = info.media.artist;
                    cell.album = info.media.album;
                    cell.genre = info.media.genre;
                    cell.year = info.media.year;
                    cell.file = entries[i];
                    cell.key = QString::number(info.media.key);
                    cell.bpm = info.media.bpm;
                    cell.length = float(info.media.length);
                }
                cell.type = s->getSampleType(i);
                cell.color = s->getSampleColor(i);
                list << cell;
            }
        }
        // Added even for a slot that does not exist, because loadSamplePack takes the row number
        // as the slot number.
        cells << list;
    }
    const dj::AudioMediaInfo pack = m_track.media;
    const QString cover = pack.coverPath;
    if (mode == -1) {
        const QString file = samplerFilePath();
        // A pack without a title is not kept, and the old file is removed so that the next
        // readSamples does not bring back an earlier pack.
        if (pack.title.isEmpty())
            QFile::remove(file);
        else
            dj::saveDJSSamplePackToXML(file, pack, cells, cover, float(m_samplerQuantizationSize),
                m_samplersQuantization, dj::SampleType(m_defaultSampleType));
        return;
    }
    dj::AUDIOPackInfo info;
    info.mode = mode;
    info.pack = pack;
    info.defaultType = dj::SampleType(m_defaultSampleType);
    info.cells = cells;
    info.coverPath = cover;
    info.quantizationSize = float(m_samplerQuantizationSize);
    info.quantization = m_samplersQuantization;
    report(AUDIO_PROPERTY_135, QVariant::fromValue(info));
}

void BassStream::saveSongs()
{
    QFile::remove(samplerFilePath());
}

// ---------------------------------------------------------------- polled queries

double BassStream::getSamplePosition(int slot) const
{
    BassSample3* s = samplerSlot(slot);
    // The value -1 means that there is no slot or nothing loaded, which keeps it apart from 0, the
    // very start of a sample.
    return s && s->stream() ? s->getPos01() : -1.0;
}

// While a quantized start or swap waits for its beat, this returns the deck's beat progress, so a
// display can show the wait. In other states it gives -1.
double BassStream::getSampleQuantizationInProgress(int slot) const
{
    const BassSample3* s = samplerSlot(slot);
    if (!s || !s->stream() || !s->quantization())
        return -1.0;
    if (s->isWaitingForStart() || s->isSwapPending())
        return getBeatProgress();
    return -1.0;
}

double BassStream::getSampleCurrentTrackIndex(int slot) const
{
    const BassSample3* s = samplerSlot(slot);
    return s && s->stream() ? double(s->getCurrentTrackIndex()) : -1.0;
}

// ---------------------------------------------------------------- pages

void BassStream::setCurrentSamplerNumberOfPages(int pages)
{
    // The count is fixed first, because the current page is limited by it: on page 3 of four
    // pages, a change to two pages moves to page 1. Pages count from 0.
    m_samplerPages.pages = std::max(pages, 1);
    m_samplerPages.current = std::min(m_samplerPages.current, m_samplerPages.pages - 1);
    report(AUDIO_SAMPLER_PAGE, QVariant::fromValue(m_samplerPages));
}

// Steps and direct values stop at the first and last page: with three pages, an increment on page
// 2 stays on 2, where setNextSamplePage goes back to 0. Other kinds keep the page but still send
// the report.
void BassStream::setCurrentSamplerPageNumber(dj::control_value value)
{
    int page = m_samplerPages.current;
    switch (value.kind) {
    case CONTROL_INCREMENT:
        page += int(value.number);
        break;
    case CONTROL_DECREMENT:
        page -= int(value.number);
        break;
    case CONTROL_SET:
        page = int(value.number);
        break;
    default:
        break;
    }
    m_samplerPages.current = std::clamp(page, 0, m_samplerPages.pages - 1);
    report(AUDIO_SAMPLER_PAGE, QVariant::fromValue(m_samplerPages));
}

void BassStream::setNextSamplePage()
{
    // The lower bound of 1 keeps the remainder from dividing by zero.
    m_samplerPages.current = (m_samplerPages.current + 1) % std::max(1, m_samplerPages.pages);
    report(AUDIO_SAMPLER_PAGE, QVariant::fromValue(m_samplerPages));
}

// ---------------------------------------------------------------- the rest

void BassStream::MultiplyArrangerStepsPerBeat(double factor)
{
    emit MultiplyStepsPerBeat(factor);
}

void BassStream::cancelBreakageEffect(bool cancel)
{
    m_playBuffer.cancelBreakingEffect(cancel);
}

} // namespace dj::audio
