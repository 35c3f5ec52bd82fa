// Resolving action names is what loading a mapping file or a skin does thousands of times.
#include "core/UIActionEnum.h"
#include "core/control_value.h"

#include <QHash>
#include <QStringList>
#include <benchmark/benchmark.h>

namespace {

QStringList allNames()
{
    QStringList names;
    for (const auto& row : dj::actionTable())
        names << QString::fromUtf8(row.name);
    return names;
}

// All 273 names, as a mapping file spells them (quoted, other case).
void BM_ActionLookupAll273(benchmark::State& state)
{
    QStringList names;
    for (const QString& n : allNames())
        names << u'"' + n.toUpper() + u'"';
    dj::get_action_id_by_name(names.first()); // the index is built once, outside the loop
    for (auto _ : state) {
        int sum = 0;
        for (const QString& n : names)
            sum += dj::toInt(dj::get_action_id_by_name(n));
        benchmark::DoNotOptimize(sum);
    }
    state.counters["names"] = static_cast<double>(names.size());
}
BENCHMARK(BM_ActionLookupAll273)->Unit(benchmark::kMicrosecond);

// Baseline: a plain QHash of the exact names, without folding.
void BM_BareQHashAll273(benchmark::State& state)
{
    const QStringList names = allNames();
    QHash<QString, int> hash;
    for (int i = 0; i < names.size(); ++i)
        hash.insert(names[i], i);
    for (auto _ : state) {
        int sum = 0;
        for (const QString& n : names)
            sum += hash.value(n);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BareQHashAll273)->Unit(benchmark::kMicrosecond);

void BM_ValueTextParse(benchmark::State& state)
{
    const QStringList texts = {"0", "+1", "-64 temporary", "auto", "range:0.25-0.75", "reset", "1 temporary"};
    for (auto _ : state) {
        for (const QString& t : texts)
            benchmark::DoNotOptimize(dj::get_value_by_string_value(t));
    }
}
BENCHMARK(BM_ValueTextParse)->Unit(benchmark::kMicrosecond);

} // namespace
