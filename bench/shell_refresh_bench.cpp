// One AppState notification that changes what is shown (a lesson marked
// completed, with the overview shown: every visible screen re-reads the
// state, then the window is painted) against one paint of the same window
// without a refresh, in interleaved rounds. Goal: at most twice the paint
// alone.

#include "app/core/AppState.h"
#include "app/core/Catalogue.h"
#include "app/platform/MemoryStores.h"
#include "app/platform/VirtualTime.h"
#include "app/shell/views/AppShell.h"
#include "app/shell/views/ZorviBoot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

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

constexpr int kRounds = 40;

double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + qsizetype(v.size() / 2), v.end());
    return v[v.size() / 2];
}

template <typename Work>
double timedUs(Work work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1000.0;
}

// Each round: one paint alone and one lesson marked completed (which changes
// what the overview shows: XP, progress, the next lesson) with the paint
// after it, in an order that turns every round. The iteration time is the
// notification's; the counters compare the medians.
void BM_MarkCompletedWithRepaintVsRepaintOnly(benchmark::State &st) {
    Window &w = window();
    if (!w.boot->state().ready()) {
        st.SkipWithError("not ready");
        return;
    }
    AppState &state = w.boot->state();
    QStringList open;
    for (const Course &c : state.courses())
        for (const Lesson &l : c.lessons)
            if (!state.completed().contains(l.id))
                open << l.id;
    if (open.size() < kRounds) {
        st.SkipWithError("too few lessons left to complete");
        return;
    }
    QImage frame(w.boot->size(), QImage::Format_ARGB32_Premultiplied);
    repaintWindow(*w.boot, frame);
    std::vector<double> paint, notification;
    for (auto _ : st) {
        const QString lesson = open.at(qsizetype(paint.size()));
        const auto paintAlone = [&] { paint.push_back(timedUs([&] { repaintWindow(*w.boot, frame); })); };
        const auto complete = [&] {
            notification.push_back(timedUs([&] {
                state.markCompleted(lesson); // every listener: the visible screens re-read the state
                repaintWindow(*w.boot, frame);
            }));
        };
        if (paint.size() % 2 == 0) {
            paintAlone();
            complete();
        } else {
            complete();
            paintAlone();
        }
        st.SetIterationTime(notification.back() / 1e6);
        if (!state.completed().contains(lesson)) {
            st.SkipWithError("the lesson was not marked");
            return;
        }
    }
    st.counters["repaint_only_us"] = median(paint);
    st.counters["notification_us"] = median(notification);
    st.counters["ratio"] = median(notification) / median(paint); // goal: at most 2
}

BENCHMARK(BM_MarkCompletedWithRepaintVsRepaintOnly)->UseManualTime()->Iterations(kRounds)->Unit(benchmark::kMicrosecond);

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
