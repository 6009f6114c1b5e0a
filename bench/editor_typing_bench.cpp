// One keystroke in a code pane holding 5,000 lines: the edit through
// AppState, its notification and the screen's refresh, and the repaint;
// against the same keystroke in a bare QScintilla editor (peer_bare_scintilla)
// in the same run. Offscreen, like the tests.

#include "bench/EditorBenchKit.h"
#include "app/learn/views/CodeEditor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <benchmark/benchmark.h>

using namespace zorvi;

namespace {

constexpr int rounds = 5;
constexpr int keysPerRound = 100;

QString fiveThousandLines() {
    QString text;
    for (int i = 1; i <= 5000; ++i)
        text += QStringLiteral("<p class=\"radek\">Řádek %1 a v něm <strong>kousek</strong> textu.</p>\n").arg(i);
    return text;
}

void keystroke(QWidget *target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    // The first pass paints and queues the edit, the second delivers it.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Both sides are measured in alternating rounds, so that other load on the
// machine falls on both alike.
struct Samples {
    std::vector<double> peer, editor;
    QString error;
};

const Samples &samples() {
    static const Samples all = [] {
        Samples s;
        const QString text = fiveThousandLines();
        const QString file = bench::writeTemp(text);
        CodeFiles files{text, QString(), QString(), 0};
        // A lesson's editor: its panel is part of every refresh.
        Lesson lesson;
        lesson.id = QStringLiteral("bench");
        lesson.title = QStringLiteral("Dlouhá stránka");
        lesson.task = QStringLiteral("Uprav odstavce tak, aby každý měl třídu <p class=\"radek\">.");
        lesson.brief = QStringLiteral("Třída se píše do atributu class.");
        bench::EditorBench bench(files, {}, {1280, 800}, lesson);
        CodeEditor *html = bench.editor->editor(Pane::Html);
        html->setFocus();
        html->setCursorPosition(2500, 0);
        QCoreApplication::processEvents();
        for (int round = 0; round < rounds; ++round) {
            const auto peer = bench::runPeer(QStringLiteral("bare_scintilla"), {file, QString::number(keysPerRound)});
            if (peer.empty())
                s.error = QStringLiteral("peer_bare_scintilla gave no samples");
            s.peer.insert(s.peer.end(), peer.begin(), peer.end());
            for (int i = 0; i < keysPerRound; ++i) {
                QElapsedTimer timer;
                timer.start();
                const qsizetype before = files.html.size();
                keystroke(html);
                s.editor.push_back(double(timer.nsecsElapsed()) / 1e9);
                if (files.html.size() != before + 1)
                    s.error = QStringLiteral("the keystroke did not reach AppState");
            }
        }
        return s;
    }();
    return all;
}

void replay(benchmark::State &state, const std::vector<double> &values) {
    if (bench::replay(state, values, samples().error))
        state.counters["median_us"] = bench::median(values) * 1e6;
}

void BM_BareScintillaKeystroke(benchmark::State &state) { replay(state, samples().peer); }

void BM_EditorKeystroke(benchmark::State &state) {
    replay(state, samples().editor);
    state.counters["vs_bare_scintilla_median"] = bench::median(samples().editor) / bench::median(samples().peer);
}

BENCHMARK(BM_BareScintillaKeystroke)->UseManualTime()->Iterations(rounds * keysPerRound)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorKeystroke)->UseManualTime()->Iterations(rounds * keysPerRound)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return bench::runOffscreen(argc, argv); }
