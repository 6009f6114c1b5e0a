// The whole check of a typical lesson (js-15-pocitadlo with its reference
// solution: the rules, the syntax line and two behaviour tests that click
// through the page), from "Zkontrolovat" to the result lines on screen,
// against a bare QWebEngineView that loads the same document and runs the
// same test scripts (peer_bare_check_webview), in the same run:
//   - with the engine already started: both sides kept running in their own
//     process, taking turns round by round, each first every other round;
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

// Rounds -1: the peer's rounds are asked for one by one.
QStringList peerArguments(int peerRounds) {
    const Lesson lesson = benchLesson();
    QJsonArray scripts;
    for (const BehaviourTest &test : lesson.tests)
        scripts.append(test.script);
    return {bench::writeTemp(buildPreviewDocument(benchFiles(lesson))),
            bench::writeTemp(QString::fromUtf8(QJsonDocument(scripts).toJson())),
            peerRounds < 0 ? QStringLiteral("-") : QString::number(peerRounds)};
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
std::vector<double> oursWarm;
std::vector<double> oursFirst;

// The peer kept running: each round it is asked for on its standard input.
class PeerTurns {
public:
    PeerTurns() {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QDir(QStringLiteral(ZORVI_BENCH_DIR)).filePath(QStringLiteral("peer_bare_check_webview")),
                        peerArguments(-1));
        m_ready = next("first_ns ") > 0; // the engine's start and a first round
    }
    ~PeerTurns() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    bool ready() const { return m_ready; }
    // One round's seconds; 0 when the peer failed.
    double round() {
        m_process.write("\n");
        return next("sample_ns ");
    }

private:
    // Our own engine keeps running while the peer works.
    double next(const QByteArray &marker) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000 && m_process.state() != QProcess::NotRunning) {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                if (line.startsWith(marker))
                    return line.mid(marker.size()).toDouble() / 1e9;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            m_process.waitForReadyRead(5);
        }
        return 0;
    }
    QProcess m_process;
    bool m_ready = false;
};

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
    oursWarm.clear();
    std::vector<double> peer;
    CheckBench bench;
    PeerTurns turns;
    const auto [warmSeconds, warmError] = bench.check(); // starts the engine and the page
    QString error = warmError;
    if (error.isEmpty() && !turns.ready())
        error = QStringLiteral("the peer did not start");
    for (int i = 0; i < rounds && error.isEmpty(); ++i) {
        for (int side = 0; side < 2 && error.isEmpty(); ++side) {
            if ((side + i) % 2 == 0) {
                const double seconds = turns.round();
                if (seconds <= 0)
                    error = QStringLiteral("the peer failed");
                peer.push_back(seconds);
            } else {
                const auto [seconds, failure] = bench.check();
                error = failure;
                oursWarm.push_back(seconds);
            }
        }
    }
    if (!error.isEmpty())
        oursWarm.clear();
    if (!bench::replay(state, peer, error))
        return;
    peerWarmMedian = bench::median(peer);
    state.counters["median_ms"] = peerWarmMedian * 1e3;
}

void BM_EditorCheck(benchmark::State &state) {
    if (!bench::replay(state, oursWarm, oursWarm.empty() ? QStringLiteral("the checks gave no samples") : QString()))
        return;
    state.counters["median_ms"] = bench::median(oursWarm) * 1e3;
    if (peerWarmMedian > 0)
        state.counters["vs_bare_check_webview_median"] = bench::median(oursWarm) / peerWarmMedian;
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
    if (!bench::replay(state, peer, {}))
        return;
    peerFirstMedian = bench::median(peer);
    state.counters["median_ms"] = peerFirstMedian * 1e3;
}

void BM_EditorFirstCheck(benchmark::State &state) {
    if (!bench::replay(state, oursFirst, oursFirst.empty() ? QStringLiteral("the first checks gave no samples") : QString()))
        return;
    state.counters["median_ms"] = bench::median(oursFirst) * 1e3;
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
