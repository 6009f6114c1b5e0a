// Start-up of the program against a bare Qt Widgets window (the toolkit's own
// floor), in the same run: the time from starting the process to the first
// frame of the ready shell on screen, the resident memory once it is shown,
// and whether the web engine started before any preview was asked for.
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

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

qint64 steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Start {
    double toMarkerMs = 0;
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

// Starts `program`, waits for the line "<marker> <ns>" on its output, samples
// it after a short settling time and ends it.
std::optional<Start> measure(const QString &program, const QByteArray &marker, const QString &home) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 started = steadyNs();
    process.start(program, {});
    if (!process.waitForStarted(10000))
        return std::nullopt;
    std::optional<Start> result;
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    while (!result && timer.elapsed() < 60000 && process.state() == QProcess::Running) {
        process.waitForReadyRead(50);
        output += process.readAllStandardOutput();
        for (const QByteArray &line : output.split('\n'))
            if (line.startsWith(marker + ' ')) {
                result = Start{};
                result->toMarkerMs = double(line.mid(marker.size() + 1).toLongLong() - started) / 1e6;
            }
    }
    if (result) {
        QThread::msleep(300); // what is resident once the window is up and idle
        result->rssMb = rssMb(process.processId());
        result->webEngineProcesses = webEngineChildren(process.processId());
        result->webEngineMapped = mapsWebEngine(process.processId());
    }
    process.kill();
    process.waitForFinished(10000);
    return result;
}

const QString peer = QStringLiteral(ZORVI_BENCH_DIR "/peer_bare_window");
const QString host = QStringLiteral(ZORVI_STAGE_DIR "/zorvi_bench_host");

bool haveDisplay(benchmark::State &state) {
    if (std::getenv("DISPLAY"))
        return true;
    state.SkipWithError("needs an X display (run under xvfb-run)");
    return false;
}

void ColdStartToFirstFrame_BareWindow(benchmark::State &state) {
    if (!haveDisplay(state))
        return;
    QTemporaryDir home;
    double rss = 0;
    for (auto _ : state) {
        const auto s = measure(peer, "first-frame", home.path());
        if (!s) {
            state.SkipWithError("the bare window did not show");
            return;
        }
        state.SetIterationTime(s->toMarkerMs / 1000.0);
        rss = s->rssMb;
    }
    state.counters["rss_mb"] = rss;
}

// The program's ready shell, each iteration after one start of the peer, so
// that both meet the same machine state.
void ColdStartToReadyShell_Zorvi(benchmark::State &state) {
    if (!haveDisplay(state))
        return;
    QTemporaryDir home;
    double peerMs = 0, zorviMs = 0, peerRss = 0, zorviRss = 0, firstFrameMs = 0;
    int webEngineProcesses = 0;
    bool webEngineMapped = false;
    int n = 0;
    for (auto _ : state) {
        const auto p = measure(peer, "first-frame", home.path());
        const auto z = measure(host, "shell-frame", home.path());
        const auto f = measure(host, "first-frame", home.path());
        if (!p || !z || !f) {
            state.SkipWithError("a program did not show its window");
            return;
        }
        state.SetIterationTime(z->toMarkerMs / 1000.0);
        peerMs += p->toMarkerMs;
        zorviMs += z->toMarkerMs;
        firstFrameMs += f->toMarkerMs;
        peerRss = p->rssMb;
        zorviRss = z->rssMb;
        webEngineProcesses = std::max(webEngineProcesses, z->webEngineProcesses);
        webEngineMapped = webEngineMapped || z->webEngineMapped;
        ++n;
    }
    state.counters["peer_ms"] = peerMs / n;
    state.counters["first_frame_ms"] = firstFrameMs / n;
    state.counters["ratio_to_peer"] = zorviMs / peerMs; // goal: at most 1.5
    state.counters["rss_mb"] = zorviRss;
    state.counters["peer_rss_mb"] = peerRss;
    state.counters["rss_over_peer_mb"] = zorviRss - peerRss; // goal: at most 60
    state.counters["web_engine_processes"] = webEngineProcesses; // goal: 0 before the first preview
    state.counters["web_engine_library_mapped"] = webEngineMapped ? 1 : 0;
}

BENCHMARK(ColdStartToFirstFrame_BareWindow)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ColdStartToReadyShell_Zorvi)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
