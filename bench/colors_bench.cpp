// The chart colour resolver over all 51 roles with a custom up colour set, so that the roles with
// defaults take the comparing path. One iteration is one call.
#include "bench_main.h"
#include "platform/preferences.h"
#include "settings/color_preferences.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

void BM_ChartRoleColor(benchmark::State &state)
{
    platform::MemoryPreferenceStore store;
    settings::ColorPreferences prefs(store);
    prefs.setCustomRoleColor(settings::ChartColor::Up, QColor::fromRgba(0xFF00BCD4));
    settings::setCurrentColorPreferences(&prefs);
    int role = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(settings::chartRoleColor(settings::chartColorAt(role)));
        role = role == settings::kChartColorCount - 1 ? 0 : role + 1;
    }
    settings::setCurrentColorPreferences(nullptr);
}
BENCHMARK(BM_ChartRoleColor);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
