// The lesson check against the same algorithm on node with V8's regular
// expressions (bench/node/checker/checker.js), in alternating rounds of the
// same run. Cases: a 10-rule lesson on 1 MB of HTML, and a typical lesson (5
// rules, about 3 KB of code), each back to back and each evaluation after an
// idle pause of 5 ms (as when a learner presses the button).
//
// checkInBackground is the path of the application: from the window's thread
// to the check helper process and back, timed until the result is in the
// caller's hands. Its peer is V8 behind the same kind of boundary: a node
// process that gets the lesson and the texts on its input and answers on its
// output, timed from the request's write to the answer's read.
// evaluateLesson is the check alone, run as the helper process runs it (on
// the asking thread), against V8 evaluating with nothing around it.
//
// Counters: v8_us and ours_us (the medians of the rounds' mean time per
// evaluation) and ratio (ours / V8; the goal is at most 1.5).

#include "app/core/Json.h"
#include "app/learn/CheckRunner.h"
#include "app/learn/Checker.h"
#include "app/learn/EcmaRegex.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace zorvi {
namespace {

struct Case {
    std::string name;
    Lesson lesson;
    CodeFiles files;
    int runs = 3; // evaluations per round
};

ValidationRule rule(const char *label, const char *source, const char *pattern) {
    return ruleFromMembers({{QStringLiteral("label"), QString::fromUtf8(label)},
                            {QStringLiteral("source"), QString::fromUtf8(source)},
                            {QStringLiteral("pattern"), QString::fromUtf8(pattern)}});
}

QString section(int n) {
    const QString i = QString::number(n);
    return QStringLiteral("<!-- oddíl ") + i + QStringLiteral(" -->\n<section class=\"karta\" id=\"s") + i +
           QStringLiteral("\">\n  <h2>Nadpis ") + i +
           QStringLiteral("</h2>\n  <p>Text <strong>tučně</strong> a <a href=\"https://example.cz/") + i +
           QStringLiteral("\">odkaz</a>.<br>\n  <img src=\"obr-") + i + QStringLiteral(".png\" alt=\"Obrázek ") + i +
           QStringLiteral("\"></p>\n  <ul>\n    <li>Položka 1</li>\n    <li>Položka 2</li>\n  </ul>\n</section>\n");
}

QString page(qsizetype size) {
    QString body;
    for (int n = 0; body.size() < size; ++n)
        body += section(n);
    return QStringLiteral("<!doctype html>\n<html lang=\"cs\">\n<head><meta charset=\"utf-8\"><title>Stránka</title>"
                          "</head>\n<body>\n<h1>Moje stránka</h1>\n") +
           body + QStringLiteral("<footer>Konec</footer>\n</body>\n</html>\n");
}

QString styles(int blocks) {
    QString css;
    for (int n = 0; n < blocks; ++n)
        css += QStringLiteral("/* blok %1 */\n.karta-%1 {\n  color: #333;\n  margin: 0 auto;\n  padding: 8px;\n}\n").arg(n);
    return css;
}

QString script(int handlers) {
    QString js;
    for (int n = 0; n < handlers; ++n)
        js += QStringLiteral("// obsluha %1\nconst b%1 = document.querySelector('#s%1');\n"
                             "b%1.addEventListener('click', () => { b%1.classList.toggle('aktivni'); });\n")
                  .arg(n);
    return js;
}

std::vector<Case> cases() {
    Case big{"ten_rules_1MB_html", {}, {page(1 << 20), styles(200), script(50), 0}};
    big.lesson.validation = {
        rule("Nadpis", "html", "<h1>.*?</h1>"),
        rule("Seznam", "html", "<ul>\\s*<li>"),
        rule("Obrázek s popisem", "html", "<img[^>]+alt=\"[^\"]+\""),
        rule("Odkaz", "html", "<a\\s+href=\"https?://"),
        rule("Tabulka", "html", "<table"),
        rule("Patička", "html", "<footer>.*</footer>"),
        rule("Barva", "css", "color\\s*:"),
        rule("Mřížka", "css", "display\\s*:\\s*grid"),
        rule("Kliknutí", "js", "addEventListener\\(\\s*['\"]click"),
        rule("Formulář", "html", "<form\\b"),
    };
    Case typical{"five_rules_3KB", {}, {page(1400), styles(12), script(4), 0}, 50};
    typical.lesson.validation = {
        rule("Nadpis", "html", "<h1>.*?</h1>"),
        rule("Seznam", "html", "<ul>.*<li>.*</ul>"),
        rule("Odkaz", "html", "<a\\s+href="),
        rule("Barva", "css", "\\.karta-\\d+\\s*\\{[^}]*color"),
        rule("Kliknutí", "js", "addEventListener\\("),
    };
    return {big, typical};
}

Json toJson(const QString &s) { return Json(s.toStdString()); }

Json caseJson(const Case &c) {
    Json rules = Json::array();
    for (const ValidationRule &r : c.lesson.validation) {
        Json o = {{"label", toJson(r.label)}, {"pattern", toJson(r.pattern)}};
        if (r.pane)
            o["source"] = toJson(paneKey(*r.pane));
        rules.push_back(o);
    }
    return {{"name", c.name},
            {"lesson", {{"mode", c.lesson.mode.toStdString()}, {"validation", rules}}},
            {"files", {{"html", toJson(c.files.html)}, {"css", toJson(c.files.css)}, {"js", toJson(c.files.js)}}}};
}

QStringList linesOf(const Json &j) {
    QStringList lines;
    for (const auto &l : j.at("lines"))
        lines.append(QString::fromStdString(l.get<std::string>()));
    return lines;
}

void idle(int pauseMs) {
    if (pauseMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
}

double nsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
}

// Mean nanoseconds per evaluation of one round, and the lines.
using Round = std::pair<double, QStringList>;

// The node peer, kept running so that its rounds alternate with ours.
class Peer {
public:
    bool start(const std::vector<Case> &all) {
        Json input = Json::array();
        for (const Case &c : all) {
            input.push_back(caseJson(c));
            m_requests[c.name] = QByteArray::fromStdString(Json{{"check", caseJson(c)}}.dump()) + '\n';
        }
        const QString path = QStringLiteral(ZORVI_BENCH_DIR "/checker_cases.json");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        f.write(QByteArray::fromStdString(input.dump()));
        f.close();
        m_node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_node.start(QStringLiteral("node"), {QStringLiteral(ZORVI_SOURCE_DIR "/bench/node/checker/checker.js"), path});
        return m_node.waitForStarted(30000);
    }
    ~Peer() {
        m_node.write("\n");
        m_node.closeWriteChannel();
        if (!m_node.waitForFinished(5000))
            m_node.kill();
    }

    // V8 alone, timed inside node; none when the peer failed.
    std::optional<Round> evaluate(const Case &c, int runs, int pauseMs) {
        const Json request = {{"name", c.name}, {"runs", runs}, {"pauseMs", pauseMs}};
        const std::optional<Json> j = ask(QByteArray::fromStdString(request.dump()) + '\n');
        if (!j)
            return std::nullopt;
        return Round{j->at("ns").get<double>(), linesOf(*j)};
    }

    // V8 behind a process boundary: the lesson and the texts go to node with
    // every request (encoded once, ahead), the lines come back.
    std::optional<Round> check(const Case &c, int runs, int pauseMs) {
        const QByteArray &request = m_requests.at(c.name);
        double total = 0;
        std::optional<Json> j;
        for (int i = 0; i < runs; ++i) {
            idle(pauseMs);
            const auto t0 = std::chrono::steady_clock::now();
            j = ask(request);
            if (!j)
                return std::nullopt;
            const QStringList lines = linesOf(*j);
            total += nsSince(t0);
            benchmark::DoNotOptimize(lines);
        }
        return Round{total / runs, linesOf(*j)};
    }

private:
    std::optional<Json> ask(const QByteArray &line) {
        m_node.write(line);
        while (!m_node.canReadLine())
            if (!m_node.waitForReadyRead(600000))
                return std::nullopt;
        return Json::parse(m_node.readLine().toStdString());
    }

    QProcess m_node;
    std::map<std::string, QByteArray> m_requests;
};

Peer *g_peer = nullptr;

// Ours: the check alone, on this thread.
std::optional<Round> ownEvaluate(const Case &c, int runs, int pauseMs) {
    QStringList lines;
    double total = 0;
    for (int i = 0; i < runs; ++i) {
        idle(pauseMs);
        const auto t0 = std::chrono::steady_clock::now();
        lines = evaluateLesson(c.lesson, c.files).lines();
        total += nsSince(t0);
        benchmark::DoNotOptimize(lines);
    }
    return Round{total / runs, lines};
}

// Ours: the application's path, through the helper process and this
// thread's event loop, until the result is back here.
std::optional<Round> ownCheck(const Case &c, int runs, int pauseMs) {
    QStringList lines;
    double total = 0;
    for (int i = 0; i < runs; ++i) {
        idle(pauseMs);
        QEventLoop loop;
        bool done = false;
        const auto t0 = std::chrono::steady_clock::now();
        [](const Case &c, QEventLoop &loop, bool &done, QStringList &lines, double &ns,
           std::chrono::steady_clock::time_point t0) -> QCoro::Task<> {
            const LessonCheck check = co_await checkInBackground(c.lesson, c.files);
            ns += nsSince(t0);
            lines = check.lines();
            done = true;
            loop.quit();
        }(c, loop, done, lines, total, t0);
        if (!done)
            loop.exec();
        benchmark::DoNotOptimize(lines);
    }
    return Round{total / runs, lines};
}

double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + qsizetype(v.size() / 2), v.end());
    return v[v.size() / 2];
}

enum class Path { App, Alone };

// One benchmark iteration is one round of each side, in turn (each goes
// first every other round); the iteration time is ours. The counters compare
// the medians of the rounds.
void checkLesson(benchmark::State &state, const Case &c, Path path, int pauseMs) {
    if (!g_peer) {
        state.SkipWithError("node peer did not run");
        return;
    }
    const auto peerRound = [&](int runs, int pause) {
        return path == Path::App ? g_peer->check(c, runs, pause) : g_peer->evaluate(c, runs, pause);
    };
    const auto ownRound = [&](int runs, int pause) {
        return path == Path::App ? ownCheck(c, runs, pause) : ownEvaluate(c, runs, pause);
    };
    // Both engines compile hot patterns and functions only after some runs.
    const int warmRuns = c.files.html.size() > 100000 ? 20 : 2000;
    peerRound(warmRuns, 0);
    ownRound(warmRuns, 0);
    std::vector<double> ours, v8;
    for (auto _ : state) {
        std::optional<Round> peer, own;
        if (ours.size() % 2 == 0) {
            peer = peerRound(c.runs, pauseMs);
            own = ownRound(c.runs, pauseMs);
        } else {
            own = ownRound(c.runs, pauseMs);
            peer = peerRound(c.runs, pauseMs);
        }
        if (!peer || !own) {
            state.SkipWithError("a side failed");
            return;
        }
        if (peer->second != own->second) {
            state.SkipWithError(("results differ from the V8 peer: " + own->second.join(u'|').toStdString() +
                                 " vs " + peer->second.join(u'|').toStdString())
                                    .c_str());
            return;
        }
        state.SetIterationTime(own->first / 1e9);
        ours.push_back(own->first);
        v8.push_back(peer->first);
    }
    state.counters["v8_us"] = median(v8) / 1000.0;
    state.counters["ours_us"] = median(ours) / 1000.0;
    state.counters["ratio"] = median(ours) / median(v8);
    state.SetBytesProcessed(int64_t(state.iterations()) * c.runs *
                            int64_t(c.files.html.size() + c.files.css.size() + c.files.js.size()) * 2);
}

} // namespace
} // namespace zorvi

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    zorvi::setCheckHelperProgram(QStringLiteral(ZORVI_STAGE_DIR "/zorvi-check-helper"));
    zorvi::prepareChecks();
    // evaluateLesson runs here as it does in the helper: on the asking thread.
    zorvi::runRegexStepsHere([] {
        std::fputs("a benchmark rule ran away\n", stderr);
        std::_Exit(1);
    });
    static const std::vector<zorvi::Case> all = zorvi::cases();
    zorvi::Peer peer;
    if (peer.start(all))
        zorvi::g_peer = &peer;
    using zorvi::Path;
    for (const Path path : {Path::App, Path::Alone})
        for (const zorvi::Case &c : all)
            for (const int pauseMs : {0, 5}) {
                const std::string name = std::string(path == Path::App ? "checkInBackground/" : "evaluateLesson/") +
                                         c.name + (pauseMs ? "/after_5ms_idle" : "");
                benchmark::RegisterBenchmark(name.c_str(), [&c, path, pauseMs](benchmark::State &s) {
                    zorvi::checkLesson(s, c, path, pauseMs);
                })->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);
            }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    zorvi::g_peer = nullptr;
    return 0;
}
