// xp, todayLessons and streakDays on 1,000 and 10,000 completions (three a
// day, one long streak up to today): the cost grows linearly with the number
// of completions (see the fitted complexity at the end of each group).

#include "app/core/AppState.h"
#include "app/platform/MemoryStores.h"
#include "app/platform/VirtualTime.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace zorvi;

namespace {

constexpr qint64 nowMs = 1772442000000; // 2 March 2026, 10:00 in Prague

// Restores the state from a record already in the store, so the completions enter through
// restoreLocalState. Three share each day going back from nowMs, so 1,000 completions cover 334
// days, the oldest holding just one.
std::unique_ptr<AppState> stateWith(int completions) {
    auto time = std::make_shared<VirtualTime>(nowMs);
    auto preferences = std::make_shared<MemoryPreferenceStore>();
    Json completed = Json::object();
    for (int i = 0; i < completions; ++i) {
        const char *prefix = i % 3 == 0 ? "practice-" : i % 3 == 1 ? "arena-quick-q-" : "lesson-";
        // The index in the key keeps keys unique. For example, i = 4 gives "arena-quick-q-4", one
        // day and ten minutes before nowMs. Times stay in mid-morning, so a daylight saving hour
        // cannot move a completion to another day in Prague.
        completed[prefix + std::to_string(i)] = nowMs - qint64(i / 3) * 86'400'000 - (i % 3) * 600'000;
    }
    // The record must be in the store before the state restores from it below.
    preferences->values.insert(QString::fromLatin1(AppState::recordKey),
                               QString::fromStdString(Json{{"completed", completed}}.dump()));
    auto state = std::make_unique<AppState>(memoryServices(time, preferences));
    QCoro::waitFor(state->restoreLocalState());
    return state;
}

template <typename Figure>
void run(benchmark::State &bench, Figure figure) {
    auto state = stateWith(int(bench.range(0)));
    // A short count would time a smaller input and spoil the fit; after SkipWithError the loop
    // below makes no passes.
    if (state->completed().size() != bench.range(0))
        bench.SkipWithError("record not restored");
    for (auto _ : bench)
        benchmark::DoNotOptimize(figure(*state));
    // Gives the complexity fit its N, the number of completions.
    bench.SetComplexityN(bench.range(0));
}

void Xp(benchmark::State &b) { run(b, [](const AppState &s) { return s.xp(); }); }
void TodayLessons(benchmark::State &b) { run(b, [](const AppState &s) { return s.todayLessons(); }); }
void StreakDays(benchmark::State &b) { run(b, [](const AppState &s) { return s.streakDays(); }); }

BENCHMARK(Xp)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN);
BENCHMARK(TodayLessons)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);
BENCHMARK(StreakDays)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
