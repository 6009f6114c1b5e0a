// The whole check of a typical lesson (js-15-pocitadlo with its reference
// solution: the rules, the syntax line and two behaviour tests that click
// through the page), from "Zkontrolovat" to the result lines on screen,
// against a bare QWebEngineView that loads the same document and runs the
// same test scripts (peer_bare_check_webview), in the same run:
//   - with the engine already started: rounds in one process each;
//   - the first check of a session, the engine's start included: each sample
//     a fresh process, ours and the peer's in turn.
// The editor is narrow, so no live preview runs beside the check.
// Needs a display: run under xvfb-run.

#include "bench/EditorBenchKit.h"
#include "app/core/Catalogue.h"
#include "app/learn/PreviewDocument.h"
#include "plugins/web_view/WebViewPlugin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>

using namespace zorvi;

namespace {

constexpr int rounds = 15;
constexpr int firstRounds = 7;
const QString kLessonId = QStringLiteral("js-15-pocitadlo");

QByteArray readFile(const QString &path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

Lesson benchLesson() {
    for (const Course &course : parseCatalogue(QString::fromUtf8(readFile(ZORVI_SOURCE_DIR "/assets/lessons.json"))))
        for (const Lesson &lesson : course.lessons)
            if (lesson.id == kLessonId)
                return lesson;
    return {};
}

CodeFiles benchFiles(const Lesson &lesson) {
    const QJsonObject solution = QJsonDocument::fromJson(readFile(ZORVI_SOURCE_DIR "/tests/curriculum/fixtures/solutions.json"))
                                     .object()
                                     .value(kLessonId)
                                     .toObject()
                                     .value(QStringLiteral("solution"))
                                     .toObject();
    CodeFiles files{lesson.html, lesson.css, lesson.js, 0};
    files.html = solution.value(QStringLiteral("html")).toString(files.html);
    files.css = solution.value(QStringLiteral("css")).toString(files.css);
    files.js = solution.value(QStringLiteral("js")).toString(files.js);
    return files;
}

QStringList peerArguments(int peerRounds) {
    const Lesson lesson = benchLesson();
    QJsonArray scripts;
    for (const BehaviourTest &test : lesson.tests)
        scripts.append(test.script);
    return {bench::writeTemp(buildPreviewDocument(benchFiles(lesson))),
            bench::writeTemp(QString::fromUtf8(QJsonDocument(scripts).toJson())), QString::number(peerRounds)};
}

struct CheckBench {
    Lesson lesson = benchLesson();
    CodeFiles files = benchFiles(lesson);
    std::unique_ptr<bench::EditorBench> editor;

    CheckBench() {
        PlatformPlugins plugins;
        plugins.webViews = makeWebViewFactory();
        editor = std::make_unique<bench::EditorBench>(files, plugins, QSize(800, 700), lesson);
    }
    // Seconds from the press to the lines; an error text when they are not all met.
    std::pair<double, QString> check() {
        QElapsedTimer timer;
        timer.start();
        editor->editor->checkLesson();
        while (editor->editor->isChecking() && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        const QStringList lines = editor->editor->results();
        for (const QString &line : lines)
            if (!line.startsWith(u'✓'))
                return {seconds, QStringLiteral("the check failed: ") + lines.join(QStringLiteral(" / "))};
        return {seconds, lines.isEmpty() ? QStringLiteral("no result lines") : QString()};
    }
};

double peerWarmMedian = 0;
double peerFirstMedian = 0;
std::vector<double> oursFirst;

// One process per sample: this program with --first-check, or the peer.
std::vector<double> firstSamples(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    process.waitForFinished(120000);
    std::vector<double> samples;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n'))
        if (line.startsWith("first_ns "))
            samples.push_back(line.mid(9).toDouble() / 1e9);
    return samples;
}

void BM_BareCheckWebView(benchmark::State &state) {
    const std::vector<double> samples = bench::runPeer(QStringLiteral("bare_check_webview"), peerArguments(rounds));
    if (bench::replay(state, samples, {}))
        peerWarmMedian = bench::median(samples);
}

void BM_EditorCheck(benchmark::State &state) {
    CheckBench bench;
    const auto [warmSeconds, warmError] = bench.check(); // starts the engine and the page
    if (!warmError.isEmpty()) {
        state.SkipWithError(warmError.toStdString().c_str());
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        const auto [seconds, error] = bench.check();
        if (!error.isEmpty()) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    if (peerWarmMedian > 0)
        state.counters["vs_bare_check_webview_median"] = bench::median(samples) / peerWarmMedian;
}

void BM_BareCheckWebViewFirst(benchmark::State &state) {
    std::vector<double> peer;
    oursFirst.clear();
    const QString self = QCoreApplication::applicationFilePath();
    const QString peerProgram = QDir(QStringLiteral(ZORVI_BENCH_DIR)).filePath(QStringLiteral("peer_bare_check_webview"));
    const QStringList peerArgs = peerArguments(0);
    for (int i = 0; i < firstRounds; ++i) {
        // In turn, each starting first every other round.
        for (int side = 0; side < 2; ++side) {
            if ((side + i) % 2 == 0) {
                for (double s : firstSamples(peerProgram, peerArgs))
                    peer.push_back(s);
            } else {
                for (double s : firstSamples(self, {QStringLiteral("--first-check")}))
                    oursFirst.push_back(s);
            }
        }
    }
    if (bench::replay(state, peer, {}))
        peerFirstMedian = bench::median(peer);
}

void BM_EditorFirstCheck(benchmark::State &state) {
    if (!bench::replay(state, oursFirst, oursFirst.empty() ? QStringLiteral("the first checks gave no samples") : QString()))
        return;
    if (peerFirstMedian > 0)
        state.counters["vs_bare_check_webview_median"] = bench::median(oursFirst) / peerFirstMedian;
}

BENCHMARK(BM_BareCheckWebView)->UseManualTime()->Iterations(rounds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorCheck)->UseManualTime()->Iterations(rounds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCheckWebViewFirst)->UseManualTime()->Iterations(firstRounds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorFirstCheck)->UseManualTime()->Iterations(firstRounds)->Unit(benchmark::kMillisecond);

// --first-check: one check in a fresh process, timed from the press.
int firstCheck() {
    CheckBench bench;
    const auto [seconds, error] = bench.check();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "editor_page_check_bench: %s\n", error.toUtf8().constData());
        return 1;
    }
    std::printf("first_ns %lld\n", static_cast<long long>(seconds * 1e9));
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (qgetenv("DISPLAY").isEmpty() && qgetenv("WAYLAND_DISPLAY").isEmpty()) {
        std::fprintf(stderr, "editor_page_check_bench needs a display (run it under xvfb-run)\n");
        return 1;
    }
    registerWebViewSchemes();
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--first-check") == 0)
        return firstCheck();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
