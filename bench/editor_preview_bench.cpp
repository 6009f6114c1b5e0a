// From "Spustit náhled" to the page loaded and painted (the page reports its
// second animation frame), against a bare QWebEngineView loading the same
// document with setHtml in a fresh view (peer_bare_webview) in the same run.
// Needs a display: run under xvfb-run.

#include "app/learn/PreviewDocument.h"
#include "app/learn/views/CodePreview.h"
#include "app/ui/views/Widgets.h"
#include "bench/EditorBenchKit.h"
#include "plugins/web_view/WebViewPlugin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace zorvi;

namespace {

// Passed to the peer as its load count and used as the iteration count of both benchmarks.
constexpr int loads = 15;
// Written by the bare view's benchmark and read by the editor's; it stays 0 when the peer gave no
// samples or its benchmark was filtered out.
double peerMedian = 0;

CodeFiles benchFiles() {
    QString html = QStringLiteral("<header><h1>Moje stránka</h1><p>Učím se weby.</p></header>\n<ul>\n");
    for (int i = 1; i <= 200; ++i)
        html += QStringLiteral("  <li class=\"polozka\">Položka %1 <em>se zvýrazněním</em></li>\n").arg(i);
    html += QStringLiteral("</ul>\n");
    const QString css = QStringLiteral("body { font-family: sans-serif; margin: 24px; }\n"
                                       ".polozka { color: #7c3aed; padding: 2px 0; }\nh1 { font-size: 32px; }\n");
    // The inner callback runs one frame after the outer one, so the line is logged only once a
    // first frame has been produced; painted() looks for this exact text.
    const QString js = QStringLiteral("requestAnimationFrame(() => requestAnimationFrame(() => console.log('painted')));\n");
    return {html, css, js, 0};
}

// A missing preview counts as not painted, so callers can poll before the pane exists.
bool painted(CodePreview *preview) {
    if (!preview)
        return false;
    for (const auto &entry : preview->console())
        if (entry.text == QLatin1String("painted"))
            return true;
    return false;
}

void BM_BareWebViewLoad(benchmark::State &state) {
    // The peer does all its loads here, before the loop below, which only reports the recorded
    // times.
    const std::vector<double> samples = bench::runPeer(
        QStringLiteral("bare_webview"), {bench::writeTemp(buildPreviewDocument(benchFiles())), QString::number(loads)});
    if (samples.empty()) {
        state.SkipWithError("peer_bare_webview gave no samples");
        return;
    }
    size_t i = 0;
    for (auto _ : state)
        state.SetIterationTime(samples[i++ % samples.size()]);
    peerMedian = bench::median(samples);
}

void BM_EditorPreviewLoad(benchmark::State &state) {
    CodeFiles files = benchFiles();
    PlatformPlugins plugins;
    plugins.webViews = makeWebViewFactory();
    // 1280 wide: the preview pane is beside the code, 620 wide like the peer's view.
    bench::EditorBench bench(files, plugins, {1280, 700});
    IconButton *run = bench.editor->action(QStringLiteral("Spustit náhled"));
    // Waits up to 20 s for a first paint before timing, so that the engine's start is not counted
    // in the samples.
    QElapsedTimer warm;
    warm.start();
    while (!painted(bench.editor->preview()) && warm.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The wait below relies on the click discarding the last load's console: an old "painted"
        // entry would end it at once.
        run->click();
        while (!painted(bench.editor->preview()) && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!painted(bench.editor->preview())) {
            state.SkipWithError("the preview did not paint");
            return;
        }
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    // Above 1 means the editor is slower: medians of 300 ms and 200 ms give 1.5.
    if (peerMedian > 0)
        state.counters["vs_bare_webview_median"] = bench::median(samples) / peerMedian;
}

// Registered first because benchmarks run in this order and the editor's ratio needs the peer's
// median.
BENCHMARK(BM_BareWebViewLoad)->UseManualTime()->Iterations(loads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorPreviewLoad)->UseManualTime()->Iterations(loads)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Checked before QApplication is built, which would abort the process without a display.
    if (qgetenv("DISPLAY").isEmpty() && qgetenv("WAYLAND_DISPLAY").isEmpty()) {
        std::fprintf(stderr, "editor_preview_bench needs a display (run it under xvfb-run)\n");
        return 1;
    }
    // Qt WebEngine requires custom URL schemes to be registered before the application object
    // exists.
    registerWebViewSchemes();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
