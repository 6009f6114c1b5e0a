// Start-up of the program against a Qt Widgets window that shows one line of
// text in a QLabel (the toolkit's own floor, peer_bare_window), in the same
// run: the time from starting the process to the first frame of the ready
// shell on screen (goal: at most 1.5 times the floor's first frame), the
// resident memory after 2 s of idling once it is shown,
// and whether the web engine started before any preview was asked for. A
// window with just the shell's text styles is timed alongside, as the part
// of the start that any screen in that type scale costs.
//
// Needs an X display: run under xvfb-run (and, for a real secure store, a
// D-Bus session with a keyring, as the test command does).

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

qint64 steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Start {
    double toMarkerMs = 0;
    double firstFrameMs = 0;
    double rssMb = 0;
    int webEngineProcesses = 0;
    bool webEngineMapped = false;
};

double rssMb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Children of `pid` running the web engine's helper program.
int webEngineChildren(qint64 pid) {
    int count = 0;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const int close = text.lastIndexOf(')');
        const QByteArray comm = text.mid(text.indexOf('(') + 1, close - text.indexOf('(') - 1);
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        if (rest.size() > 1 && rest[1].toLongLong() == pid && comm.startsWith("QtWebEngine"))
            ++count;
    }
    return count;
}

bool mapsWebEngine(qint64 pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

// Starts `program`, waits for the line "<marker> <ns>" on its output (noting
// every other marker line on the way), samples it after a short settling time
// and ends it.
std::optional<Start> measure(const QString &program, const QStringList &arguments, const QByteArray &marker,
                             const QString &home) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 started = steadyNs();
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return std::nullopt;
    std::optional<Start> result;
    std::map<QByteArray, double> seen;
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    while (!result && timer.elapsed() < 60000 && process.state() == QProcess::Running) {
        process.waitForReadyRead(50);
        output += process.readAllStandardOutput();
        for (const QByteArray &line : output.split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 2 && !seen.count(fields[0]))
                seen[fields[0]] = double(fields[1].toLongLong() - started) / 1e6;
        }
        if (seen.count(marker)) {
            result = Start{};
            result->toMarkerMs = seen[marker];
            result->firstFrameMs = seen.count("first-frame") ? seen["first-frame"] : 0;
        }
    }
    if (result) {
        QThread::msleep(2000); // what is resident once the window is up and idle
        result->rssMb = rssMb(process.processId());
        result->webEngineProcesses = webEngineChildren(process.processId());
        result->webEngineMapped = mapsWebEngine(process.processId());
    }
    process.kill();
    process.waitForFinished(10000);
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

const QString bareWindow = QStringLiteral(ZORVI_BENCH_DIR "/peer_bare_window");
const QString typeScaleWindow = QStringLiteral(ZORVI_BENCH_DIR "/peer_type_scale_window");
const QString iconFont = QStringLiteral(ZORVI_STAGE_DIR "/data/bundle/fonts/MaterialIcons-Regular.ttf");
const QString host = QStringLiteral(ZORVI_STAGE_DIR "/zorvi_bench_host");

bool haveDisplay(benchmark::State &state) {
    if (std::getenv("DISPLAY"))
        return true;
    state.SkipWithError("needs an X display (run under xvfb-run)");
    return false;
}

// Each round starts the bare window, the type-scale window and the program,
// in an order that turns each round, every start after the same pause: a
// start right after another one's exit meets a busier machine (the display
// server and the keyring still tidying up), and a fixed order would hand
// that to the same program every time. The figures are medians of rounds.
void ColdStartToReadyShell_Zorvi(benchmark::State &state) {
    if (!haveDisplay(state))
        return;
    QTemporaryDir home;
    std::vector<double> bare, typeScale, zorvi, firstFrame, ratios, zorviRss, bareRss;
    int webEngineProcesses = 0;
    bool webEngineMapped = false;
    int round = 0;
    for (auto _ : state) {
        std::optional<Start> b, t, z;
        for (int slot = 0; slot < 3; ++slot) {
            QThread::msleep(250);
            switch ((slot + round) % 3) {
            case 0: b = measure(bareWindow, {}, "first-frame", home.path()); break;
            case 1: t = measure(typeScaleWindow, {iconFont}, "first-frame", home.path()); break;
            default: z = measure(host, {}, "shell-frame", home.path()); break;
            }
        }
        ++round;
        if (!b || !t || !z) {
            state.SkipWithError("a program did not show its window");
            return;
        }
        state.SetIterationTime(z->toMarkerMs / 1000.0);
        bare.push_back(b->toMarkerMs);
        typeScale.push_back(t->toMarkerMs);
        zorvi.push_back(z->toMarkerMs);
        firstFrame.push_back(z->firstFrameMs);
        ratios.push_back(z->toMarkerMs / b->toMarkerMs);
        zorviRss.push_back(z->rssMb);
        bareRss.push_back(b->rssMb);
        webEngineProcesses = std::max(webEngineProcesses, z->webEngineProcesses);
        webEngineMapped = webEngineMapped || z->webEngineMapped;
    }
    const double bareMs = median(bare);
    state.counters["peer_ms"] = bareMs;
    state.counters["zorvi_ms"] = median(zorvi);
    state.counters["first_frame_ms"] = median(firstFrame);
    state.counters["ratio_to_peer"] = median(zorvi) / bareMs; // goal: at most 1.5
    state.counters["ratio_round_median"] = median(ratios);
    state.counters["type_scale_ms"] = median(typeScale);
    state.counters["type_scale_ratio_to_peer"] = median(typeScale) / bareMs;
    state.counters["rss_mb"] = median(zorviRss);
    state.counters["peer_rss_mb"] = median(bareRss);
    state.counters["rss_over_peer_mb"] = median(zorviRss) - median(bareRss); // goal: at most 60
    state.counters["web_engine_processes"] = webEngineProcesses; // goal: 0 before the first preview
    state.counters["web_engine_library_mapped"] = webEngineMapped ? 1 : 0;
}

BENCHMARK(ColdStartToReadyShell_Zorvi)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
