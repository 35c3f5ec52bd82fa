/*
 * Writes a mapped action as one line of key=value text and reads such a line back. The writer
 * emits separate conditionN keys, while the reader also accepts a single hexadecimal "conditions="
 * mask, which takes precedence. Missing keys fall back to defaults, except for the value and the
 * buddy list, which keep what the caller passed in.
 */
#include "midi/MidiActionText.h"

#include "midi/ActionTextFields.h"

namespace dj {

QString get_string_from_midi_action(const ConsoleAction& action)
{
    // A non-zero fileChannel is written in preference to channel.
    const int channel = action.fileChannel != 0 ? action.fileChannel : action.channel;
    QString text = QStringLiteral("chann=") + get_channel_name(channel) + QStringLiteral("  action=")
        + get_action_name(action.action) + QStringLiteral(" value=\"") + get_string_value_by_value(action.value)
        + QLatin1Char('"');
    for (int k = 0; k < 4; ++k) {
        // Negative means no condition, so it is left out; the reader restores it as -1. Index 0 is
        // written as condition1.
        if (action.conditions[k] >= 0)
            text += QStringLiteral(" condition%1=\"%2\"").arg(k + 1).arg(action.conditions[k]);
    }
    if (action.takeover)
        text += QStringLiteral(" takeover=\"1\"");
    if (!action.takeoverBuddies.isEmpty())
        text += QStringLiteral(" takeover-buddy=\"") + action.takeoverBuddies.join(QLatin1Char(';')) + QLatin1Char('"');
    return text;
}

bool get_midi_action_from_string(const QString& text, UIActionEnum& action, int& channel, control_value& value,
    int32_t conditions[4], bool& takeover, QStringList& takeoverBuddies)
{
    const ActionTextFields fields(text);
    constexpr QLatin1StringView kAction("action=");
    constexpr QLatin1StringView kChannel("chann=");
    constexpr QLatin1StringView kValue("value=");
    constexpr QLatin1StringView kMask("conditions=");
    constexpr QLatin1StringView kTakeover("takeover=");
    constexpr QLatin1StringView kBuddies("takeover-buddy=");

    action = UIActionEnum(0);
    if (fields.has(kAction))
        action = get_action_id_by_name(fields.field(kAction));
    channel = fields.has(kChannel) ? get_channel_id_by_name(fields.field(kChannel)) : 0;
    if (fields.has(kValue))
        value = get_value_by_string_value(fields.valueField(kValue));

    // Every slot is reset first, so conditions from an earlier use of the array cannot remain.
    for (int k = 0; k < 4; ++k)
        conditions[k] = -1;
    bool maskRead = false;
    if (fields.has(kMask)) {
        bool ok = false;
        const qulonglong mask = fields.field(kMask).toULongLong(&ok, 16);
        if (ok && mask <= 0xFFFFFFFFull) {
            maskRead = true;
            // The top bit selects the state required of all the marked conditions: 5 sets
            // conditions 1 and 3 to 1, while 80000005 sets the same two to 0.
            const int state = (mask & 0x80000000ull) ? 0 : 1;
            for (int k = 0; k < 4; ++k) {
                if (mask & (1ull << k))
                    conditions[k] = state;
            }
        }
    }
    // A valid mask, even 0, suppresses the single keys; one that does not parse or exceeds 32 bits
    // lets them be read.
    if (!maskRead) {
        for (int k = 0; k < 4; ++k) {
            const QString key = QStringLiteral("condition%1=").arg(k + 1);
            // The view only points into this byte array, so the array has to stay alive until the
            // last lookup.
            const QByteArray latin = key.toLatin1();
            const QLatin1StringView view(latin);
            if (!fields.has(view))
                continue;
            bool ok = false;
            const int n = fields.field(view).toInt(&ok, 10);
            if (ok)
                conditions[k] = n;
        }
    }

    takeover = false;
    if (fields.has(kTakeover)) {
        bool ok = false;
        const long long n = fields.field(kTakeover).toLongLong(&ok, 10);
        // Any non-zero integer switches takeover on; text that is not a number leaves it off.
        takeover = ok && n != 0;
    }
    if (fields.has(kBuddies))
        takeoverBuddies = fields.field(kBuddies).split(QLatin1Char(';'));
    return true;
}

} // namespace dj
