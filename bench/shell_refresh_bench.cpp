// One AppState notification with the overview shown (every visible screen
// re-reads the state, then the window is painted) against one paint of the
// same window without a refresh. Goal: at most twice the paint alone.

#include "app/core/AppState.h"
#include "app/core/Catalogue.h"
#include "app/platform/MemoryStores.h"
#include "app/platform/VirtualTime.h"
#include "app/shell/views/AppShell.h"
#include "app/shell/views/ZorviBoot.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <benchmark/benchmark.h>

using namespace zorvi;

namespace {

struct Window {
    std::shared_ptr<VirtualTime> time = std::make_shared<VirtualTime>(1772442000000);
    std::shared_ptr<MemoryPreferenceStore> preferences = std::make_shared<MemoryPreferenceStore>();
    std::unique_ptr<ZorviBoot> boot;

    Window() {
        auto assets = std::make_shared<MemoryAssetLoader>();
        QFile catalogue(QStringLiteral(ZORVI_SOURCE_DIR "/assets/lessons.json"));
        catalogue.open(QIODevice::ReadOnly);
        assets->files.insert(QString::fromLatin1(catalogueAsset), QString::fromUtf8(catalogue.readAll()));
        boot = std::make_unique<ZorviBoot>(memoryServices(time, preferences, assets), PlatformPlugins{}, QString());
        boot->resize(1280, 800);
        boot->show();
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        // A learner with some progress, so that the overview has figures to compute.
        AppState &state = boot->state();
        int n = 0;
        for (const Course &c : state.courses())
            for (const Lesson &l : c.lessons)
                if (n++ % 3 == 0)
                    state.markCompleted(l.id);
        state.addProject(QStringLiteral("Portfolio"));
        QApplication::processEvents();
    }
};

// The whole window painted once, every visible widget exactly once, after
// whatever the events so far left to do (the layouts and the on-screen
// updates a refresh asked for). A repaint through the window alone would
// paint nothing: its opaque children cover it completely and Qt leaves out
// what they cover.
void repaintWindow(QWidget &window, QImage &frame) {
    QCoreApplication::sendPostedEvents();
    window.render(&frame);
}

// Made after the application object and destroyed before it.
std::unique_ptr<Window> theWindow;

Window &window() {
    if (!theWindow)
        theWindow = std::make_unique<Window>();
    return *theWindow;
}

void BM_RepaintOnly(benchmark::State &st) {
    Window &w = window();
    if (!w.boot->state().ready()) {
        st.SkipWithError("not ready");
        return;
    }
    QImage frame(w.boot->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : st)
        repaintWindow(*w.boot, frame);
}

void BM_NotificationWithRepaint(benchmark::State &st) {
    Window &w = window();
    if (!w.boot->state().ready()) {
        st.SkipWithError("not ready");
        return;
    }
    AppState &state = w.boot->state();
    QImage frame(w.boot->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : st) {
        state.changed(); // every listener: the visible screens re-read the state
        repaintWindow(*w.boot, frame);
    }
}

BENCHMARK(BM_RepaintOnly)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_NotificationWithRepaint)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theWindow.reset();
    return 0;
}
