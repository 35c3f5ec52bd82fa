/*
 * Parses a preset file into a flat list of effect records. readAvsPreset removes the file header
 * and starts Walk at the top level; level reads one list record by record and calls itself for
 * nested lists, so their effects land in the same flat sequence, followed by an End. Payloads are
 * not copied: a record stores positions into the preset's own data, and avsReadInt checks each
 * read against the level's end. Damaged input sets the truncated flag and keeps what was read
 * before.
 */
#include "visuals/AvsPreset.h"

#include <cstring>

namespace dj::visuals {

namespace {

constexpr char kHeader[] = "Nullsoft AVS Preset 0.";
constexpr int kHeaderText = 22;
constexpr int kHeaderSize = 24;
constexpr int kNameSize = 32;
constexpr int kNamedIds = 0x3FFF;

// The state of one parse. It refers to the preset's data and fills the same preset's effects, so
// the preset must outlive it and its data must not change meanwhile.
struct Walk {
    const QByteArray& data;
    AvsPresetOptions options;
    AvsPreset& out;
    // Shared by all levels: a mode set inside a nested list still holds for scopes that come after
    // that list. 2 is also what avsRenderModeEdit returns when there is no word to read.
    int renderMode = 2;

    // Room is kept for the End of every open level and the closing Render.
    bool full() const { return int(out.effects.size()) >= kMaxEffects - kMaxListDepth - 1; }

    // Drops the record once the limit is reached and marks the preset, while parsing goes on.
    void append(AvsRecord record)
    {
        if (full()) {
            out.truncated = true;
            return;
        }
        out.effects.push_back(record);
    }

    // Steps over one value and two strings with a length in front. Returns false as soon as a
    // length is negative or runs past the end.
    bool readConfigStrings(int end, int& position)
    {
        int32_t field = 0;
        if (!avsReadInt(data, end, position, field))
            return false;
        for (int s = 0; s < 2; ++s) {
            int32_t length = 0;
            if (!avsReadInt(data, end, position, length) || length < 0 || length > end - position)
                return false;
            position += length;
        }
        return true;
    }

    // Reads one list level from position up to end; position is shared with nested levels.
    void level(int end, int& position, int depth)
    {
        bool extended = false;
        if (position < end) {
            // The first byte of a level is its mode. With the high bit set, a flag word and eight
            // more values follow before the records.
            const auto mode = uint8_t(data.at(position));
            ++position;
            if (mode & 0x80) {
                int32_t word = 0;
                int32_t fields[8] = {};
                bool ok = avsReadInt(data, end, position, word);
                for (int i = 0; ok && i < 8; ++i)
                    ok = avsReadInt(data, end, position, fields[i]);
                // With the list's fields cut short, the start of its records is unknown, so the
                // rest of the level is given up.
                if (!ok) {
                    out.truncated = true;
                    position = end;
                } else {
                    extended = true;
                    AvsRecord list;
                    list.index = avs_index::kEffectList;
                    // A word of 0x00040001 means clear on and blend mode 4.
                    list.clear = (word & 1) != 0;
                    list.blendMode = (word >> 16) & 0xFF;
                    list.blendValue = float(fields[1]);
                    append(list);
                }
            }
        }
        while (position < end) {
            int32_t id = 0;
            // A local copy, so that a record with a broken head leaves position where the record
            // began. The check after the loop then sees the bytes left over.
            int p = position;
            if (!avsReadInt(data, end, p, id))
                break;
            QByteArray name;
            // Ids above 0x3FFF are followed by a 32-byte name field, filled up with zeros when the
            // name is shorter.
            if (id > kNamedIds) {
                if (kNameSize > end - p)
                    break;
                name = data.mid(p, kNameSize);
                const int zero = name.indexOf('\0');
                if (zero >= 0)
                    name.truncate(zero);
                p += kNameSize;
            }
            int32_t length = 0;
            // Comparing with the bytes left, instead of adding the length to p, cannot overflow
            // for a huge length.
            if (!avsReadInt(data, end, p, length) || length < 0 || length > end - p)
                break;
            const int payload = p;
            // Set before the record is looked at, so a skipped record needs no further step.
            position = payload + length;
            AvsRecord record;
            record.payloadPosition = payload;
            // The limit for later reads of the payload is the end of the level, not the end of the
            // record.
            record.levelEnd = end;
            if (id == avs_index::kEffectList) {
                // Bounds the recursion, which a file could otherwise drive as deep as it likes.
                // The list's content is skipped and an End is added in its place.
                if (depth + 1 >= kMaxListDepth) {
                    out.truncated = true;
                    AvsRecord endRecord;
                    endRecord.index = avs_index::kEnd;
                    endRecord.payloadPosition = position;
                    endRecord.levelEnd = position;
                    append(endRecord);
                    continue;
                }
                // The nested level moves its own position, and this level goes on from where it
                // stopped. That is the end of the list when all of its records could be read.
                int nested = payload;
                level(payload + length, nested, depth + 1);
                position = nested;
                continue;
            }
            if (!name.isEmpty()) {
                // A prefix match, so text after "Color Map" in the name field does no harm.
                if (name.startsWith("Color Map")) {
                    record.index = avs_index::kColorMap;
                    append(record);
                } else if (extended && name == "AVS 2.8+ Effect List Config") {
                    // Its strings are read and dropped; a bad length ends the level.
                    int q = payload;
                    if (!readConfigStrings(end, q)) {
                        out.truncated = true;
                        position = end;
                        break;
                    }
                    position = q;
                }
                continue;
            }
            switch (id) {
            case avs_index::kFadeout:
            case avs_index::kMovement:
            case avs_index::kDynamicMovement:
            case avs_index::kBufferSave:
            case avs_index::kInvert:
                record.index = id;
                append(record);
                break;
            case avs_index::kBlur:
                record.index = id;
                // Fixed while parsing, from the option the caller passed in.
                record.computeBlur = options.openGL43;
                append(record);
                break;
            case avs_index::kSuperScope:
                record.index = id;
                // A scope gets the mode in force at this point of the file, so the order of mode
                // records and scopes matters.
                record.renderMode = renderMode;
                append(record);
                break;
            case avs_index::kSetRenderMode:
                record.index = id;
                renderMode = avsRenderModeEdit(data, end, payload);
                append(record);
                break;
            default:
                break; // another plug-in's record: skipped by its length
            }
        }
        // Bytes are left only when the loop stopped at a record it could not read, such as three
        // stray bytes that cannot hold an id.
        if (position < end)
            out.truncated = true;
        AvsRecord endRecord;
        endRecord.index = avs_index::kEnd;
        endRecord.payloadPosition = position;
        endRecord.levelEnd = end;
        // The End of every level is kept even when the effect limit was reached, so lists pair.
        out.effects.push_back(endRecord);
    }
};

} // namespace

// Reads four bytes, low byte first: 2C 01 00 00 gives 300. On failure neither position nor value
// changes, so callers can rely on a default they set before.
bool avsReadInt(const QByteArray& data, int end, int& position, int32_t& value)
{
    if (position < 0 || end > data.size() || end - position < 4)
        return false;
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(data.at(position + i));
    value = int32_t(v);
    position += 4;
    return true;
}

// start is a copy, so the caller's position does not move.
int avsRenderModeEdit(const QByteArray& data, int end, int start)
{
    int32_t word = 0;
    if (!avsReadInt(data, end, start, word))
        return 2;
    return AvsRenderMode::fromWord(uint32_t(word)).edit();
}

// An empty file is valid input and gives an End and a Render.
AvsPreset readAvsPreset(const QByteArray& file, const AvsPresetOptions& options)
{
    AvsPreset preset;
    preset.data = file;
    // The size is tested first, which keeps the accesses to bytes 22 and 23 in range. Data without
    // a matching header is parsed from its first byte as it stands.
    if (file.size() >= 27 && std::memcmp(file.constData(), kHeader, kHeaderText) == 0
        && (file.at(22) == '1' || file.at(22) == '2') && uint8_t(file.at(23)) == 0x1A)
        preset.data = file.mid(kHeaderSize);
    // Payload positions count from the start of preset.data, after the header was removed, so they
    // do not fit the original file bytes.
    Walk walk {preset.data, options, preset};
    int position = 0;
    walk.level(int(preset.data.size()), position, 0);
    AvsRecord render;
    render.index = avs_index::kRender;
    preset.effects.push_back(render);
    return preset;
}

} // namespace dj::visuals
