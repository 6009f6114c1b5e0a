// evaluateLesson against the same algorithm on node with V8's regular
// expressions (bench/node/checker/checker.js), in alternating rounds of the
// same run. Cases: a 10-rule lesson on 1 MB of HTML, and a typical lesson (5
// rules, about 3 KB of code), each back to back and each evaluation after an
// idle pause of 5 ms. Counters: v8_us and ours_us (the medians of the rounds'
// mean time per evaluation) and ratio (ours / V8; the goal is at most 1.5).

#include "app/core/Json.h"
#include "app/learn/Checker.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// The node peer, kept running so that its rounds alternate with ours.
class Peer {
public:
    bool start(const std::vector<Case> &all) {
        Json input = Json::array();
        for (const Case &c : all) {
            Json rules = Json::array();
            for (const ValidationRule &r : c.lesson.validation) {
                Json o = {{"label", toJson(r.label)}, {"pattern", toJson(r.pattern)}};
                if (r.pane)
                    o["source"] = toJson(paneKey(*r.pane));
                rules.push_back(o);
            }
            input.push_back({{"name", c.name},
                             {"lesson", {{"mode", c.lesson.mode.toStdString()}, {"validation", rules}}},
                             {"files", {{"html", toJson(c.files.html)}, {"css", toJson(c.files.css)},
                                        {"js", toJson(c.files.js)}}}});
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

    // Mean nanoseconds per evaluation of one round, and the lines; none when the peer failed.
    std::optional<std::pair<double, QStringList>> round(const Case &c, int runs, int pauseMs) {
        const Json request = {{"name", c.name}, {"runs", runs}, {"pauseMs", pauseMs}};
        m_node.write(QByteArray::fromStdString(request.dump()) + '\n');
        while (!m_node.canReadLine())
            if (!m_node.waitForReadyRead(600000))
                return std::nullopt;
        const Json j = Json::parse(m_node.readLine().toStdString());
        QStringList lines;
        for (const auto &l : j.at("lines"))
            lines.append(QString::fromStdString(l.get<std::string>()));
        return std::make_pair(j.at("ns").get<double>(), lines);
    }

private:
    QProcess m_node;
};

Peer *g_peer = nullptr;

// Ours, the same round.
std::pair<double, QStringList> ownRound(const Case &c, int runs, int pauseMs) {
    QStringList lines;
    double total = 0;
    for (int i = 0; i < runs; ++i) {
        if (pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        const auto t0 = std::chrono::steady_clock::now();
        lines = evaluateLesson(c.lesson, c.files).lines();
        total += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(lines);
    }
    return {total / runs, lines};
}

double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + qsizetype(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// One benchmark iteration is one round of each side, in turn (each goes
// first every other round); the iteration time is ours. The counters compare
// the medians of the rounds.
void checkLesson(benchmark::State &state, const Case &c, int runs, int pauseMs) {
    if (!g_peer) {
        state.SkipWithError("node peer did not run");
        return;
    }
    // Both engines compile hot patterns and functions only after some runs.
    const int warmRuns = c.files.html.size() > 100000 ? 20 : 2000;
    g_peer->round(c, warmRuns, 0);
    ownRound(c, warmRuns, 0);
    std::vector<double> ours, v8;
    for (auto _ : state) {
        std::optional<std::pair<double, QStringList>> peer;
        std::pair<double, QStringList> own;
        if (ours.size() % 2 == 0) {
            peer = g_peer->round(c, runs, pauseMs);
            own = ownRound(c, runs, pauseMs);
        } else {
            own = ownRound(c, runs, pauseMs);
            peer = g_peer->round(c, runs, pauseMs);
        }
        if (!peer) {
            state.SkipWithError("node peer failed");
            return;
        }
        if (peer->second != own.second) {
            state.SkipWithError(("results differ from the V8 peer: " + own.second.join(u'|').toStdString() + " vs " +
                                 peer->second.join(u'|').toStdString())
                                    .c_str());
            return;
        }
        state.SetIterationTime(own.first / 1e9);
        ours.push_back(own.first);
        v8.push_back(peer->first);
    }
    state.counters["v8_us"] = median(v8) / 1000.0;
    state.counters["ours_us"] = median(ours) / 1000.0;
    state.counters["ratio"] = median(ours) / median(v8);
    state.SetBytesProcessed(int64_t(state.iterations()) * runs *
                            int64_t(c.files.html.size() + c.files.css.size() + c.files.js.size()) * 2);
}

} // namespace
} // namespace zorvi

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    static const std::vector<zorvi::Case> all = zorvi::cases();
    zorvi::Peer peer;
    if (peer.start(all))
        zorvi::g_peer = &peer;
    for (const zorvi::Case &c : all) {
        const int runs = c.runs;
        // Back to back, and each evaluation after 5 ms of idling (as when a learner presses the button).
        benchmark::RegisterBenchmark(("evaluateLesson/" + c.name).c_str(),
                                     [&c, runs](benchmark::State &s) { zorvi::checkLesson(s, c, runs, 0); })
            ->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("evaluateLesson/" + c.name + "/after_5ms_idle").c_str(),
                                     [&c, runs](benchmark::State &s) { zorvi::checkLesson(s, c, runs, 5); })
            ->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    zorvi::g_peer = nullptr;
    return 0;
}
