/*
 * Moves the recording options between the settings store, which holds them as text, and a
 * cfg_record. Reading starts from a full set of defaults and lets a stored value replace a field
 * once it passes its check, so even an empty store gives a complete record. Start-up builds the
 * defaults, reads the store over them, publishes the result in global_settings and writes it back.
 */
#include "audio/record/RecordSettings.h"

#include "core/SettingsCategory_enum.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "core/settings_manager.h"

#include <QDir>
#include <cmath>

namespace dj::audio {

namespace {

// Doubles as a marker: readUInt clamps instead of taking the default when its upper bound equals
// this value, so another setting given the same bound would be clamped too.
constexpr uint32_t kMaxBufferMb = 4096;

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

QString splitSizeText(double splitSizeKb)
{
    // The conversion of +inf (or anything past the range) is undefined: the stored files
    // have always held this text for "no split".
    if (!std::isfinite(splitSizeKb) || splitSizeKb >= 9223372036854775808.0)
        return QString::fromLatin1(cfg_record::kUnlimitedSplitText);
    // A negative size becomes 0 and the fraction is dropped: 1536.7 is stored as 1536. The check
    // above keeps the cast in range.
    return QString::number(quint64(std::max(0.0, splitSizeKb)));
}

cfg_record recordDefaults()
{
    cfg_record r = cfg_record::withDefaults();
    QDir().mkpath(r.directory);
    r.directoryChanged = false;
    r.splitSizeKb = std::numeric_limits<double>::infinity();
    r.directMode = false;
    r.bufferSizeMb = 200;
    r.format = 1;
    r.bitrate = 320;
    r.encodingQuality = 5;
    r.outputFile = QDir::fromNativeSeparators(get_user_directory()) + QStringLiteral("/playing.txt");
    return r;
}

cfg_record readRecordSettings(settings_manager& store, const cfg_record& defaults)
{
    cfg_record r = defaults;
    const auto get = [&](const char* key) { return store.get_property(SETTINGS_AUDIO, QLatin1String(key)); };
    const auto put = [&](const char* key, const QString& value) {
        store.set_property(SETTINGS_AUDIO, QLatin1String(key), value);
    };
    // The field must already hold its default. Text that is no number, or a value out of range,
    // leaves it alone and writes that default to the store: a bitrate of 100001 gives 320 with
    // recordDefaults(). A buffer size of 5000 becomes 4096 in the record, but its row is not
    // rewritten here.
    const auto readUInt = [&](const char* key, uint32_t* field, uint32_t low, uint32_t high) {
        bool ok = false;
        const int v = get(key).toInt(&ok);
        // The signed comparison comes first: -1 fails it and never reaches the unsigned cast,
        // which would make it a huge number.
        if (ok && v >= int(low) && uint32_t(v) <= high)
            *field = uint32_t(v);
        else if (ok && v > int(high) && high == kMaxBufferMb)
            *field = high; // a ring larger than the bound is clamped, not forgotten
        else
            put(key, QString::number(*field));
    };

    readUInt("record-format", &r.format, 0, 1);
    readUInt("record-bitrate", &r.bitrate, 0, 100000);
    r.encoderPath = get("record-encoder");
    if (r.encoderPath.isEmpty()) {
        r.encoderPath = defaults.encoderPath;
        put("record-encoder", r.encoderPath);
    }
    {
        bool ok = false;
        const double v = get("record-file-size").toDouble(&ok);
        // Sizes from 2^63 up read as infinity, the bound at which splitSizeText writes the
        // no-split text. Zero and negative sizes take the default.
        if (ok && !std::isnan(v) && v > 0.0)
            r.splitSizeKb = v >= 9223372036854775808.0 ? std::numeric_limits<double>::infinity() : v;
        else
            put("record-file-size", splitSizeText(r.splitSizeKb));
    }
    r.directory = get("record-directory");
    if (r.directory.isEmpty()) {
        r.directory = defaults.directory;
        put("record-directory", r.directory);
        // The flag is reset together with the path, before it is read below; a leftover 1 would
        // mark the default folder as changed.
        put("record-directory-changed", flag(defaults.directoryChanged));
    }
    {
        bool ok = false;
        const int v = get("record-directory-changed").toInt(&ok);
        if (ok)
            r.directoryChanged = v != 0;
        else
            put("record-directory-changed", flag(r.directoryChanged));
    }
    // Needs the flag read just above: an unchanged folder at the old location moves to the present
    // default, while the same path with the flag set is kept.
    if (!r.directoryChanged && r.directory == get_old_records_directory() + QStringLiteral("/Mix")) {
        r.directory = defaults.directory;
        put("record-directory", r.directory);
    }
    readUInt("record-buffer-size", &r.bufferSizeMb, 1, kMaxBufferMb);
    readUInt("encoding-quality", &r.encodingQuality, 0, 10);
    // Read back (unlike the other hidden rows) so that a DJ who sets it gets the time-shift.
    r.directMode = get("record-direct-mode") == QLatin1String("1") ? true : defaults.directMode;

    // Empty rows in this category keep the default in the record and are not written back here.
    const auto getConnect = [&](const char* key) { return store.get_property(SETTINGS_CONNECT, QLatin1String(key)); };
    const QString enabled = getConnect("output-enabled");
    if (!enabled.isEmpty())
        r.outputEnabled = enabled != QLatin1String("0");
    const QString format = getConnect("output-format");
    if (!format.isEmpty())
        r.outputFormat = format;
    const QString file = getConnect("output-file");
    if (!file.isEmpty())
        r.outputFile = file;
    return r;
}

void storeRecordSettings(settings_manager& store, const cfg_record& r)
{
    const auto put = [&](const char* key, const QString& value) {
        store.set_property(SETTINGS_AUDIO, QLatin1String(key), value);
    };
    put("record-file-size", splitSizeText(r.splitSizeKb));
    put("record-directory", r.directory);
    put("record-directory-changed", flag(r.directoryChanged));
    put("record-format", QString::number(r.format));
    put("record-encoder", r.encoderPath);
    put("record-bitrate", QString::number(r.bitrate));
    put("record-direct-mode", flag(r.directMode));
    put("record-buffer-size", QString::number(r.bufferSizeMb));
    store.set_property(SETTINGS_CONNECT, QStringLiteral("output-enabled"), flag(r.outputEnabled));
    store.set_property(SETTINGS_CONNECT, QStringLiteral("output-format"), r.outputFormat);
    store.set_property(SETTINGS_CONNECT, QStringLiteral("output-file"), r.outputFile);
}

void fillRecordSettingsAtStart()
{
    settings_manager& store = *settings_manager::instance();
    const cfg_record record = readRecordSettings(store, recordDefaults());
    global_settings.record.set(record);
    // Stores what reading alone leaves out: the clamped buffer size and the defaults for empty
    // output rows.
    storeRecordSettings(store, record);
    store.modifyWhileActive();
}

} // namespace dj::audio
