// The window while a lesson check runs away: the longest gap between the
// ticks of a 50 ms timer on the window's thread while the editor checks a rule
// that backtracks beyond its budget, against the same timer over the same
// span with no check running (the peer), in alternating rounds. Offscreen,
// like the tests.

#include "bench/EditorBenchKit.h"
#include "app/learn/EcmaRegex.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace zorvi;

namespace {

constexpr int rounds = 3;
constexpr int tickMs = 50;
constexpr std::chrono::milliseconds budget{300};

struct Samples {
    std::vector<double> idle, checking; // longest gap of each round, in seconds
    QString error;
};

// Runs the event loop until `done`, and returns the longest gap between the
// timer's ticks (or between the start, the ticks and the end).
template <typename Done>
double longestGap(Done done) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer timer;
    timer.setInterval(tickMs);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.nsecsElapsed() - last);
        last = clock.nsecsElapsed();
    });
    timer.start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    longest = std::max(longest, clock.nsecsElapsed() - last);
    return double(longest) / 1e9;
}

QAbstractButton *checkButton(EditorScreen *editor) { return editor->button(QStringLiteral("Zkontrolovat")); }

const Samples &samples() {
    static const Samples all = [] {
        Samples s;
        setRegexStepBudget(budget);
        Lesson lesson;
        lesson.id = QStringLiteral("bench");
        lesson.title = QStringLiteral("Past");
        lesson.validation = {ruleFromMembers({{QStringLiteral("label"), QStringLiteral("Past")},
                                              {QStringLiteral("source"), QStringLiteral("html")},
                                              {QStringLiteral("pattern"), QStringLiteral(".*.*.*.*=$")}})};
        CodeFiles files;
        bench::EditorBench bench(files, {}, {1280, 800}, lesson);
        for (int round = 0; round < rounds; ++round) {
            // A text of its own each round: a rule given up on a text is not run on it again.
            files.html = QStringLiteral("<p>") + QString(20000 + round, u'a') + QStringLiteral("</p>");
            QElapsedTimer span;
            span.start();
            QAbstractButton *check = checkButton(bench.editor);
            if (!check) {
                s.error = QStringLiteral("no check button");
                break;
            }
            check->click();
            s.checking.push_back(longestGap([&] { return !bench.editor->isChecking(); }));
            const qint64 took = span.elapsed();
            if (bench.editor->results() != QStringList{QStringLiteral("✕ Neplatné pravidlo kontroly: Past")})
                s.error = QStringLiteral("the check did not give the rule up");
            s.idle.push_back(longestGap([&] { return span.elapsed() >= 2 * took; }));
        }
        return s;
    }();
    return all;
}

void replay(benchmark::State &state, const std::vector<double> &values) {
    if (bench::replay(state, values, samples().error))
        state.counters["longest_gap_ms"] = *std::max_element(values.begin(), values.end()) * 1e3;
}

void BM_IdleTimerLongestGap(benchmark::State &state) { replay(state, samples().idle); }

void BM_TimerDuringRunawayCheckLongestGap(benchmark::State &state) {
    replay(state, samples().checking);
    const auto &idle = samples().idle, &checking = samples().checking;
    if (!idle.empty() && !checking.empty())
        state.counters["vs_idle_timer"] = *std::max_element(checking.begin(), checking.end()) /
                                          *std::max_element(idle.begin(), idle.end());
}

BENCHMARK(BM_IdleTimerLongestGap)->UseManualTime()->Iterations(rounds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimerDuringRunawayCheckLongestGap)->UseManualTime()->Iterations(rounds)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return bench::runOffscreen(argc, argv); }
