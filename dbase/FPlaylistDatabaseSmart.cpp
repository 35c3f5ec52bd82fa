// Smart playlists: the tracks of the library that satisfy a list's rules.
#include "core/ConstantsTables.h"
#include "core/global_settings.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/ParallelParts.h"

namespace dj::dbase {

namespace {

// Turns a smart playlist's rules into the list of library tracks that satisfy them. Each rule is
// first compiled into an object holding its converted value, and that object is then tested
// against track records whose lock is held. A refresh keeps the tracks already listed in their
// order if they still match, then adds the other matches in the order of the track map, and hands
// the result to the playlist. The single-rule entry points run the same compiled test, taking the
// lock themselves. The day and the key notation are read once per run, so all rules of a refresh
// see the same ones.
enum RuleField : int {
    FieldArtist = 0,
    FieldBpm = 1,
    FieldComments = 2,
    FieldDateAdded = 3,
    FieldGenre = 4,
    FieldKey = 5,
    FieldRating = 6,
    FieldYear = 7,
    FieldEnergy = 8,
};

// The order counts: the constructor refuses number rules whose operator lies above OpGreater, so a
// new comparison for numbers has to stand before OpInTheLast.
enum RuleOperator : int {
    OpEqual = 0,
    OpDifferent = 1,
    OpLess = 2,
    OpGreater = 3,
    OpInTheLast = 4,
    OpContains = 5,
};

// With the record's lock held.
int columnInt(const Track& track, Column column)
{
    bool ok = false;
    const int value = track.tagLocked(column).toInt(&ok, 10);
    // A missing or unreadable number counts as 0, so a track without a year satisfies "year less
    // than 2000".
    return ok ? value : 0;
}

// A rule with its value converted once, so a refresh over the whole library does no parsing
// per track.
class CompiledRule
{
public:
    CompiledRule(const SmartPlaylistSetRules& rule, const QDate& today, bool standardNotation)
        : m_field(rule.rule)
        , m_op(rule.param)
        , m_text(rule.value.toString())
        , m_standardNotation(standardNotation)
    {
        if (m_field < FieldArtist || m_field > FieldEnergy) {
            m_never = true;
            return;
        }
        if (isIntegerField()) {
            bool ok = false;
            m_number = rule.value.toInt(&ok);
            m_never = !ok || m_op > OpGreater;
            return;
        }
        if (m_field == FieldDateAdded) {
            // One part is a count of days or months; three parts are day/month/year, so "5/3/2024"
            // becomes 5 March 2024. A part that is no number becomes 0.
            const QStringList parts = m_text.split(u'/');
            const auto part = [&parts](int i) {
                bool ok = false;
                const int value = parts[i].toInt(&ok, 10);
                return ok ? value : 0;
            };
            if (parts.size() == 1) {
                m_days = part(0);
                m_target = today;
            } else if (parts.size() == 3) {
                m_target = QDate(part(2), part(1), part(0));
            } else {
                m_never = true;
            }
            // An impossible date such as 31/2/2024 gives an invalid target, and the rule then
            // matches nothing. OpInTheLast is exempt, because its target is replaced by today just
            // below.
            m_never = m_never || m_op == OpContains || (m_op != OpInTheLast && !m_target.isValid());
            if (m_op == OpInTheLast) {
                m_target = today;
                m_monthPeriod = rule.period != 0;
                // Counted back from today: a month end that the earlier month lacks stands at
                // that month's last day (30 months before 31 December is 30 June).
                if (m_monthPeriod)
                    m_since = today.addMonths(-m_days);
            }
            return;
        }
        // matchesText treats whatever is neither equal nor different as "contains", so other
        // operators have to be ruled out here.
        m_never = m_op != OpEqual && m_op != OpDifferent && m_op != OpContains;
        m_sensitivity = m_field == FieldGenre ? Qt::CaseSensitive : Qt::CaseInsensitive;
    }

    bool matches(const TrackPtr& track) const
    {
        if (m_never || !track)
            return false;
        // The lock is held for the whole test, as matchesLocked reads the record's tags and dates
        // in place.
        QMutexLocker lock(&track->m_mutex);
        return matchesLocked(*track);
    }

    // With the record's lock held: the texts are compared where they are stored.
    bool matchesLocked(const Track& track) const
    {
        if (m_never)
            return false;
        if (isIntegerField())
            return compare(integerOf(track), m_number);
        if (m_field == FieldDateAdded)
            return matchesDate(track.m_dates.date(ColFirstSeen));
        switch (m_field) {
        case FieldArtist:
            return matchesText(track.tagLocked(ColArtist));
        case FieldComments:
            return matchesText(track.tagLocked(ColComment));
        case FieldGenre:
            return matchesText(track.tagLocked(ColGenre));
        default: {
            // A track without a known key matches no key rule, not even "different". Otherwise the
            // name compared depends on the notation setting, so the rule's text has to be in the
            // notation now chosen.
            const int key = track.getKey();
            if (key < 0 || key >= dj::KEY_COUNT)
                return false;
            return matchesText(QLatin1String(m_standardNotation ? dj::key_name[size_t(key)] : dj::open_key_name[size_t(key)]));
        }
        }
    }

private:
    template <typename Text> bool matchesText(const Text& text) const
    {
        switch (m_op) {
        case OpEqual:
            return text.compare(m_text, m_sensitivity) == 0;
        case OpDifferent:
            return text.compare(m_text, m_sensitivity) != 0;
        default:
            return text.contains(m_text, m_sensitivity);
        }
    }

    bool isIntegerField() const
    {
        return m_field == FieldBpm || m_field == FieldRating || m_field == FieldYear || m_field == FieldEnergy;
    }
    int integerOf(const Track& track) const
    {
        switch (m_field) {
        case FieldBpm:
            // The fraction is cut off, not rounded: 127.9 equals a rule's 127 and is not greater
            // than it.
            return int(track.getFloatBpm());
        case FieldRating:
            return columnInt(track, ColRating);
        case FieldYear:
            return columnInt(track, ColYear);
        default:
            return columnInt(track, ColEnergy);
        }
    }
    template <typename T> bool compare(const T& value, const T& target) const
    {
        switch (m_op) {
        case OpEqual:
            return value == target;
        case OpDifferent:
            return value != target;
        case OpLess:
            return value < target;
        case OpGreater:
            return value > target;
        default:
            return false;
        }
    }
    bool matchesDate(const QDate& date) const
    {
        // A track without a valid date fails every date rule, "different" included.
        if (!date.isValid())
            return false;
        // Both limits are inclusive. With 7 days and today 10 March, 3 March is 7 days back and
        // passes, while 2 March is 8 back and fails. Dates after today pass as well.
        if (m_op == OpInTheLast)
            return m_monthPeriod ? date >= m_since : date.daysTo(m_target) <= m_days;
        return compare(date, m_target);
    }

    int m_field;
    int m_op;
    QString m_text;
    bool m_standardNotation;
    // Set when the rule can match no track; it is tested before the other members, some of which
    // may then be unset.
    bool m_never = false;
    int m_number = 0;
    // Counts months instead of days when m_monthPeriod is set.
    int m_days = 0;
    bool m_monthPeriod = false;
    QDate m_target;
    // First day that still matches; set only for periods in months.
    QDate m_since;
    Qt::CaseSensitivity m_sensitivity = Qt::CaseInsensitive;
};

} // namespace

bool FPlaylistDatabase::TrackMatchRule(TrackPtr track, SmartPlaylistSetRules rule)
{
    return TrackMatchRule(std::move(track), std::move(rule), QDate::currentDate());
}

bool FPlaylistDatabase::TrackMatchRule(TrackPtr track, SmartPlaylistSetRules rule, const QDate& today)
{
    const bool standard = dj::global_settings.general.get().tonalityStandardNotation;
    return CompiledRule(rule, today, standard).matches(track);
}

void FPlaylistDatabase::UpdateSmartPlaylistSongs(InternalPlaylistPtr playlist)
{
    if (!playlist)
        return;
    const QList<SmartPlaylistSetRules> rules = playlist->getSmartPlayPlaylistSetRules();
    const bool matchAll = playlist->getSmartPlaylistMatch() == SMART_MATCH_ALL;
    const bool standard = dj::global_settings.general.get().tonalityStandardNotation;
    const QDate today = QDate::currentDate();
    std::vector<CompiledRule> compiled;
    compiled.reserve(size_t(rules.size()));
    for (const SmartPlaylistSetRules& rule : rules)
        compiled.emplace_back(rule, today, standard);

    const QHash<QString, TrackPtr> tracks = getTracks();
    QList<QString> result;
    QSet<QString> taken;
    // The rules first, under one lock of the record; the path's type only for a record
    // they take.
    const auto matches = [&](const QString& path, const TrackPtr& track) {
        // Without this check a list with no rules under "match all" would take the whole library.
        if (!track || compiled.empty())
            return false;
        bool taken = matchAll;
        {
            QMutexLocker lock(&track->m_mutex);
            for (const CompiledRule& rule : compiled) {
                // The first rule that settles the outcome ends the loop: a failed one under "match
                // all", a satisfied one under "match any". If none does, the starting value
                // stands.
                if (rule.matchesLocked(*track) != matchAll) {
                    taken = !matchAll;
                    break;
                }
            }
        }
        return taken && isTrack(path);
    };
    // The tracks already listed keep their places; the map's keys are unique, so only
    // those can repeat.
    for (const QString& path : playlist->getTracks()) {
        // A listed path that the library no longer holds gives a null record here and is dropped.
        if (!taken.contains(path) && matches(path, tracks.value(path))) {
            taken.insert(path);
            result.append(path);
        }
    }
    // The rules are tested in parts side by side (each part marks its own records); the
    // result is then put together in the map's order.
    std::vector<QHash<QString, TrackPtr>::const_iterator> records;
    records.reserve(size_t(tracks.size()));
    for (auto it = tracks.cbegin(); it != tracks.cend(); ++it)
        records.push_back(it);
    // Bytes rather than vector<bool>, whose packed bits would make neighbouring parts write to the
    // same memory.
    std::vector<char> matched(records.size(), 0);
    runInParts(records.size(), 8192, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            matched[i] = matches(records[i].key(), records[i].value());
    });
    for (size_t i = 0; i < records.size(); ++i) {
        // The parts test the whole library, so tracks kept from the old list are marked again and
        // have to be skipped here.
        if (matched[i] && (taken.isEmpty() || !taken.contains(records[i].key())))
            result.append(records[i].key());
    }
    playlist->SetTracks(result);
}

} // namespace dj::dbase
