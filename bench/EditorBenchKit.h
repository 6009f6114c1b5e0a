#pragma once

// Shared by the editor benchmarks: an editor screen on in-memory services,
// and running a peer program of bench/peers in the same run.

#include "app/core/AppState.h"
#include "app/core/Catalogue.h"
#include "app/learn/CheckRunner.h"
#include "app/learn/views/EditorScreen.h"
#include "app/platform/MemoryStores.h"
#include "app/platform/VirtualTime.h"
#include "app/ui/views/PageStack.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryFile>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace zorvi::bench {

struct EditorBench {
    std::shared_ptr<VirtualTime> time = std::make_shared<VirtualTime>(1772442000000);
    std::unique_ptr<AppState> state;
    std::unique_ptr<ThemeSource> themes;
    std::unique_ptr<PageStack> pages;
    std::unique_ptr<Ui> ui;
    EditorScreen *editor = nullptr;

    EditorBench(CodeFiles &files, PlatformPlugins plugins, QSize size, std::optional<Lesson> lesson = std::nullopt) {
        // Checks run as in the program, in its helper.
        setCheckHelperProgram(QStringLiteral(ZORVI_STAGE_DIR "/zorvi-check-helper"));
        auto assets = std::make_shared<MemoryAssetLoader>();
        assets->files.insert(QString::fromLatin1(catalogueAsset), QStringLiteral("[]"));
        state = std::make_unique<AppState>(memoryServices(time, std::make_shared<MemoryPreferenceStore>(), assets));
        QCoro::Task<> init = state->initialize();
        QCoro::waitFor(std::move(init));
        themes = std::make_unique<ThemeSource>(false);
        themes->setAnimated(false);
        pages = std::make_unique<PageStack>(*themes, time);
        ui = std::make_unique<Ui>(*state, *themes, *pages, std::move(plugins));
        pages->setRoot(new QWidget());
        PageStack *stack = pages.get();
        state->addListener([stack] { stack->refreshAll(); });
        pages->resize(size);
        pages->show();
        const std::optional<QString> title =
            lesson ? std::nullopt : std::optional<QString>(QStringLiteral("Benchmark"));
        editor = new EditorScreen(*ui, std::move(lesson), &files, title);
        [](PageStack &p, QWidget *page) -> QCoro::Task<> { co_await p.push(page); }(*pages, editor);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    ~EditorBench() {
        pages->pop(editor);
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

// Runs bench/peers/<name> with the arguments; its "sample_ns N" lines, in seconds.
inline std::vector<double> runPeer(const QString &name, const QStringList &arguments) {
    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(QDir(QStringLiteral(ZORVI_BENCH_DIR)).filePath(QStringLiteral("peer_") + name), arguments);
    peer.waitForFinished(300000);
    std::vector<double> samples;
    for (const QByteArray &line : peer.readAllStandardOutput().split('\n'))
        if (line.startsWith("sample_ns "))
            samples.push_back(line.mid(10).toDouble() / 1e9);
    return samples;
}

inline QString writeTemp(const QString &text) {
    auto *file = new QTemporaryFile(QDir::temp().filePath(QStringLiteral("zorvi-bench-XXXXXX.html")),
                                    QCoreApplication::instance());
    file->open();
    file->write(text.toUtf8());
    file->flush();
    return file->fileName();
}

// The median: other work on the machine shows up as outliers, not as a shift.
inline double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Replays measured samples as the benchmark's iteration times; false (and the
// benchmark skipped) when there are none or measuring failed.
inline bool replay(benchmark::State &state, const std::vector<double> &values, const QString &error) {
    if (!error.isEmpty() || values.empty()) {
        state.SkipWithError((error.isEmpty() ? QStringLiteral("no samples") : error).toStdString().c_str());
        return false;
    }
    size_t i = 0;
    for (auto _ : state)
        state.SetIterationTime(values[i++ % values.size()]);
    return true;
}

// main() of an offscreen benchmark program.
inline int runOffscreen(int argc, char **argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace zorvi::bench
