/*
 * Encodes a list of recording parts, one after another, into a single Ogg Vorbis file on a worker
 * thread. Float WAV parts are read straight from their sample data, others go through a decoder,
 * and both fill the same float block that feeds the encoder. The encoder's callback writes to the
 * output file. Two atomic flags, for stop and for error, are checked before each block and end
 * both loops. Progress and the result leave through one signal, sent from the worker thread.
 */
#include "audio/record/VorbisEncodeThread.h"

#include "audio/record/RecordingInfo.h"
#include "core/AudioRecords.h"
#include "core/sched.h"
#include "platform/codec/AudioDecoder.h"
#include "platform/codec/AudioEncoder.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <vector>

namespace dj::audio {

namespace {

constexpr int64_t kBlockFrames = 2048;

// The float samples of a WAV/RF64 file: where they start and how many bytes they take; an
// offset of -1 when the file is not float WAV (it is then decoded).
struct FloatData
{
    qint64 offset = -1;
    qint64 bytes = 0;
};

// Expects the file at its start and walks the chunks up to "data". A hit needs a "fmt " chunk
// ahead of the data that declares 32-bit float; otherwise the offset stays -1.
FloatData findFloatData(QFile& file)
{
    FloatData found;
    char head[12];
    if (file.read(head, 12) != 12 || (std::memcmp(head, "RIFF", 4) != 0 && std::memcmp(head, "RF64", 4) != 0)
        || std::memcmp(head + 8, "WAVE", 4) != 0)
        return found;
    bool isFloat = false;
    quint64 ds64Data = 0;
    while (!file.atEnd()) {
        char chunk[8];
        if (file.read(chunk, 8) != 8)
            return found;
        quint32 size = 0;
        std::memcpy(&size, chunk + 4, 4);
        const qint64 start = file.pos();
        if (std::memcmp(chunk, "ds64", 4) == 0 && size >= 16) {
            // In an RF64 file the first 8 bytes of "ds64" are the RIFF size and the next 8 the
            // 64-bit data size.
            char sizes[16];
            file.read(sizes, 16);
            std::memcpy(&ds64Data, sizes + 8, 8);
        } else if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            char format[16];
            file.read(format, 16);
            quint16 tag = 0;
            quint16 bits = 0;
            std::memcpy(&tag, format, 2);
            std::memcpy(&bits, format + 14, 2);
            // Format tag 3 is IEEE float. Integer PCM has tag 1 and so goes to the decoder.
            isFloat = tag == 3 && bits == 32;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!isFloat)
                return found;
            found.offset = start;
            // A size of 0xFFFFFFFF says that the real one is in "ds64".
            found.bytes = size == 0xFFFFFFFFu ? qint64(ds64Data) : qint64(size);
            // Limits the size to what is on disk: a chunk claiming 5000 bytes from offset 44 of a
            // 1044-byte file counts as 1000.
            found.bytes = std::min(found.bytes, file.size() - start);
            return found;
        }
        // Chunks are padded to an even length: with start 20 and size 5 the next one begins at 26.
        // Seeking from the start makes it irrelevant how much of the chunk was read above.
        file.seek(start + qint64(size) + qint64(size & 1));
    }
    return found;
}

} // namespace

VorbisEncodeThread::VorbisEncodeThread(const QString& input, unsigned int quality)
    : VorbisEncodeThread(QStringList {input}, quality)
{
}

// Rate and channel count keep their defaults of 44100 and 2; init sets others.
VorbisEncodeThread::VorbisEncodeThread(const QStringList& inputs, unsigned int quality)
    : m_inputs(inputs)
    , m_quality(quality)
{
}

VorbisEncodeThread::~VorbisEncodeThread()
{
    // A QThread must not be destroyed while it runs, so this waits for run to return.
    stop();
}

// Call it before the thread starts: run reads these fields without a lock.
void VorbisEncodeThread::init(const QStringList& inputs, unsigned int quality, int sampleRate, int channels)
{
    m_inputs = inputs;
    m_quality = quality;
    m_sampleRate = sampleRate;
    m_channels = channels;
}

void VorbisEncodeThread::stop()
{
    m_stop.store(true);
    wait();
}

QString VorbisEncodeThread::getEncPath() const
{
    QMutexLocker lock(&m_lock);
    return m_output;
}

void VorbisEncodeThread::report(int state, float percent, const QString& path, bool failed)
{
    AudioEncodeData data;
    data.state = state;
    data.percent = percent;
    data.path = path;
    // An error carries code 11 and the path, other reports code 9 and an empty text.
    if (state == 3 || failed)
        data.error = UIDJError(11, tr("Error encoding %1 ...").arg(path), 50, 0);
    else
        data.error = UIDJError(9, QString(), 4096, 0);
    emit encode_progress(AUDIO_PROPERTY_120, 0, QVariant::fromValue(data));
}

void VorbisEncodeThread::run()
{
    quvara::sched::setThreadRole(quvara::sched::ROLE_UTILITY);
    m_stop.store(false);
    m_error.store(false);
    if (m_inputs.isEmpty())
        return;
    const QFileInfo first(m_inputs.first());
    QString output = first.absoluteFilePath();
    // Only the suffix is cut and the dot stays: "mix.wav" becomes "mix." and then "mix.ogg".
    output.chop(first.suffix().size());
    output += QStringLiteral("ogg");
    const auto fail = [&] {
        report(3, 100.0f, output, true);
    };
    // Each input is opened once before the output is truncated, so an unreadable part ends the run
    // while an earlier .ogg is still intact. The sizes add up to the base of the percentage.
    qint64 total = 0;
    for (const QString& input : std::as_const(m_inputs)) {
        QFile probe(input);
        if (!probe.open(QIODevice::ReadOnly)) {
            fail();
            return;
        }
        total += probe.size();
    }

    QFile out(output);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail();
        return;
    }
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    quvara::codec::PcmFormat format;
    format.sampleRate = m_sampleRate;
    format.channels = m_channels;
    format.isFloat = true;
    // Quality is in tenths, so 5 is passed as 0.5. The callback can't return a failure; a short
    // write sets the error flag, which the loops see at their next check.
    auto encoder = quvara::codec::AudioEncoder::createVorbis(
        float(m_quality) / 10.0f, format, [&](const void* data, int64_t size, int64_t) {
            if (out.write(static_cast<const char*>(data), size) != size)
                m_error.store(true);
        },
        {{"ENCODER", "TEST"}});
    if (!encoder) {
        out.close();
        fail();
        return;
    }

    RecordingInfo merged;
    // Stereo float takes 8 bytes a frame, which makes the block 16384 bytes.
    const int64_t frameBytes = int64_t(m_channels) * 4;
    std::vector<char> block(size_t(kBlockFrames * frameBytes));
    qint64 processed = 0;
    float lastPercent = 0.0f;
    while (!m_inputs.isEmpty() && !m_stop.load() && !m_error.load()) {
        // Parts leave the list as they are taken, so a finished run leaves it empty and another
        // needs init first.
        const QString input = m_inputs.takeFirst();
        QFile file(input);
        file.open(QIODevice::ReadOnly);
        const FloatData wav = findFloatData(file);
        std::unique_ptr<quvara::codec::AudioDecoder> decoder;
        if (wav.offset < 0) {
            quvara::codec::DecoderOptions options;
            decoder = quvara::codec::AudioDecoder::openFile(input.toStdString(), 0, 0, options, nullptr);
            // The block and the byte counts assume m_channels, so a part with a different count is
            // an error.
            if (!decoder || decoder->info().channels != m_channels) {
                m_error.store(true);
                break;
            }
        } else {
            file.seek(wav.offset);
        }
        qint64 left = wav.bytes;
        for (;;) {
            if (m_stop.load() || m_error.load())
                break;
            int64_t frames = 0;
            if (decoder) {
                frames = decoder->read(block.data(), kBlockFrames);
                if (frames < 0)
                    m_error.store(true);
            } else {
                // Bounded by the bytes left, so that chunks after the samples are not encoded as
                // audio.
                const qint64 want = std::min<qint64>(left, qint64(block.size()));
                const qint64 got = want > 0 ? file.read(block.data(), want) : 0;
                if (got < 0)
                    m_error.store(true);
                // Only whole frames count: 20 bytes of stereo give 2 frames. A read error becomes
                // 0 frames and ends the part.
                frames = std::max<qint64>(got, 0) / frameBytes;
                left -= frames * frameBytes;
            }
            if (frames <= 0)
                break;
            // Decoded frames count half, 8192 bytes for a full stereo block instead of 16384. Only
            // the percentage depends on this.
            processed += frames * (decoder ? frameBytes / 2 : frameBytes);
            if (!encoder->write(block.data(), frames * frameBytes)) {
                m_error.store(true);
                break;
            }
            const float percent = total > 0 ? float(processed) * 100.0f / float(total) : 0.0f;
            // Reports go out in steps of more than one point, and 100 is kept for the final
            // report.
            if (percent < 100.0f && percent - lastPercent > 1.0f) {
                lastPercent = percent;
                report(1, percent, output, false);
            }
        }
        merged.loadRecordingInfoFile(input);
    }
    if (!encoder->finish())
        m_error.store(true);
    // The encoder's callback refers to the output file, so the encoder goes before the file is
    // flushed and closed.
    encoder.reset();
    if (!out.flush())
        m_error.store(true);
    out.close();
    {
        // getEncPath may be called from another thread. The path is set before the final report,
        // so a receiver of that report can already ask for it.
        QMutexLocker lock(&m_lock);
        m_output = output;
    }
    merged.saveRecordingInfoFile(output);
    if (m_error.load())
        fail();
    else
        report(2, 100.0f, output, false);
}

} // namespace dj::audio
