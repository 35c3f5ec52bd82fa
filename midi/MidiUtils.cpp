#include "midi/MidiUtils.h"

#include "midi/MidiProtocol.h"

#include <vector>

namespace dj::midi {

namespace layer = quvara::platform::midi;

namespace {

constexpr double kAttemptSeconds = 1.0;
constexpr double kReadPauseSeconds = 0.0005;
constexpr int kMaxAttempts = 4;
constexpr int kMaxReplyBytes = 512;
constexpr int kMasterChunkBytes = 122;
constexpr double kMasterChunkPauseSeconds = 0.040;

bool cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

bool isIdentityReply(const QString& text)
{
    return text.size() >= 16 && text.mid(6, 4) == QLatin1String("0602");
}

// One attempt: the reply's bytes from its F0 on, lower-case hexadecimal. It ends at the first
// identity reply; another whole message is kept (and returned when nothing follows it), as
// the reply may still come behind it.
QString listen(layer::Stream* input, const std::atomic<bool>* cancel)
{
    QString text;
    QString heard;
    int bytes = 0;
    const double start = layer::seconds();
    while (layer::seconds() - start < kAttemptSeconds && !cancelled(cancel)) {
        layer::Event event;
        int read = 0;
        while ((read = layer::read(input, &event, 1)) > 0) {
            // A real-time message arrives as an event of its own, also in the middle of a
            // reply; it is no part of it.
            if ((event.message & 0xFF) >= 0xF8)
                continue;
            for (int k = 0; k < 4; ++k) {
                const uint8_t byte = uint8_t(uint32_t(event.message) >> (8 * k));
                if (byte >= 0xF8)
                    continue;
                // Any other status but F7 ends a reply that was cut off; F0 starts the next.
                if (byte >= 0x80 && byte != 0xF7 && !text.isEmpty()) {
                    text.clear();
                    bytes = 0;
                }
                if (byte == 0xF0 || !text.isEmpty()) {
                    text += QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
                    ++bytes;
                }
                // A stray F7 (the tail of some earlier message) ends nothing.
                if (byte == 0xF7 && !text.isEmpty()) {
                    if (isIdentityReply(text))
                        return text;
                    heard = text;
                    text.clear();
                    bytes = 0;
                    break;
                }
                // A reply that never ends is cut here.
                if (bytes >= kMaxReplyBytes)
                    return text;
            }
        }
        if (read < 0)
            break;
        layer::sleep(kReadPauseSeconds);
    }
    return text.isEmpty() ? heard : text;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Two hexadecimal digits, or -1.
int hexByte(QStringView text)
{
    if (text.size() != 2)
        return -1;
    const int high = hexDigit(text[0]);
    const int low = hexDigit(text[1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Pairs of hexadecimal digits; false on an odd length or a pair that is not hexadecimal.
bool parseHex(const QString& hex, std::vector<uint8_t>& bytes)
{
    if (hex.size() % 2 != 0)
        return false;
    bytes.clear();
    bytes.reserve(std::size_t(hex.size() / 2));
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const int value = hexByte(QStringView(hex).mid(i, 2));
        if (value < 0)
            return false;
        bytes.push_back(uint8_t(value));
    }
    return true;
}

// F0, our maker's id, the body, F7 (element by element: GCC 12 misreads a range insert
// into a vector this small as an overflow).
std::vector<uint8_t> makerSysex(const QByteArray& body)
{
    std::vector<uint8_t> message;
    message.reserve(std::size_t(body.size()) + protocol::kManufacturerId.size() + 2);
    message.push_back(0xF0);
    for (const uint8_t byte : protocol::kManufacturerId)
        message.push_back(byte);
    for (const char byte : body)
        message.push_back(uint8_t(byte));
    message.push_back(0xF7);
    return message;
}

} // namespace

QString MidiUtils::getSysex(int inputIndex, int outputIndex, const std::atomic<bool>* cancel)
{
    if (inputIndex == -1 || outputIndex == -1)
        return {};
    layer::Stream* input = nullptr;
    if (layer::openInput(&input, inputIndex, 512) != layer::kNoError || !input)
        return {};
    layer::Stream* output = nullptr;
    if (layer::openOutput(&output, outputIndex, 7, 0) != layer::kNoError || !output) {
        layer::close(input);
        return {};
    }
    layer::Event drained;
    while (layer::read(input, &drained, 1) > 0) { }

    const std::vector<uint8_t> request(protocol::kIdentityRequest.begin(), protocol::kIdentityRequest.end());
    QString text;
    int attempts = 0;
    for (int sending = 0; sending < 2 && !isIdentityReply(text) && !cancelled(cancel); ++sending) {
        layer::writeSysEx(output, 0, request);
        for (int listening = 0; listening < 2 && attempts < kMaxAttempts && !cancelled(cancel); ++listening) {
            ++attempts;
            // A silent attempt keeps what an earlier one heard.
            const QString heard = listen(input, cancel);
            if (!heard.isEmpty())
                text = heard;
            if (isIdentityReply(text))
                break;
        }
    }
    layer::abort(output);
    layer::close(output);
    layer::close(input);
    return text.toUpper();
}

void MidiUtils::sendTalkover(int outputIndex)
{
    if (outputIndex == -1)
        return;
    layer::Stream* output = nullptr;
    if (layer::openOutput(&output, outputIndex, 0, 0) != layer::kNoError || !output)
        return;
    static const QByteArray kTalkover("\x0E\x02\x0C\0\0\0\0\0\0\0", 10);
    layer::writeSysEx(output, 0, makerSysex(kTalkover));
    layer::close(output);
}

int MidiUtils::sendSysex(MidiStream* stream, const QString& hex)
{
    if (hex.size() < 15)
        return layer::kBadData;
    std::vector<uint8_t> bytes;
    if (!parseHex(hex, bytes) || bytes.front() != 0xF0)
        return layer::kBadData;
    // The layer sends up to and including the first F7, and nothing without one.
    return layer::writeSysEx(stream, 0, bytes);
}

int MidiUtils::sendMIDI(MidiStream* stream, const QString& hex)
{
    if (hex.size() < 6)
        return layer::kBadData;
    const int status = hexByte(QStringView(hex).mid(0, 2));
    const int first = hexByte(QStringView(hex).mid(2, 2));
    const int second = hexByte(QStringView(hex).right(2));
    if (status < 0 || first < 0 || second < 0)
        return layer::kBadData;
    return layer::writeShort(stream, 0, status | first << 8 | second << 16);
}

int MidiUtils::sendMasterSysex(MidiStream* stream, const QByteArray& payload)
{
    QByteArray rest = generateCheckSum(payload).toLatin1() + payload;
    int result = layer::kNoError;
    while (!rest.isEmpty()) {
        const QByteArray chunk = rest.left(kMasterChunkBytes);
        rest.remove(0, chunk.size());
        QByteArray body = chunk;
        body.prepend(char(0x7F));
        const std::vector<uint8_t> message = makerSysex(body);
        result = layer::writeSysEx(stream, 0, message);
        layer::sleep(kMasterChunkPauseSeconds);
    }
    return result;
}

int MidiUtils::generateMessage(int first, int second, int third)
{
    return first << 16 | second << 8 | third;
}

QString MidiUtils::getMessageNotation(int message, int lsbMessage)
{
    if (message == 0)
        return {};
    const auto pair = [](int m) {
        return QStringLiteral("%1 %2").arg(m & 0xFF, 2, 16, QLatin1Char('0')).arg((m >> 8) & 0xFF, 2, 16, QLatin1Char('0'));
    };
    QString text = pair(message);
    if (lsbMessage != 0)
        text += QStringLiteral(" + ") + pair(lsbMessage);
    return text.toUpper();
}

bool MidiUtils::getVIDandPIDFromMIDIId(int64_t, int64_t, uint16_t&, uint16_t&)
{
    return true;
}

QString generateCheckSum(const QByteArray& payload)
{
    uint8_t high = protocol::kChecksumSeedHigh;
    uint8_t low = protocol::kChecksumSeedLow;
    for (qsizetype i = 0; i < payload.size(); ++i) {
        if (i % 2 == 0)
            low ^= uint8_t(payload[i]);
        else
            high ^= uint8_t(payload[i]);
    }
    return QStringLiteral("%1").arg(high * 256 + low, 4, 16, QLatin1Char('0'));
}

} // namespace dj::midi
