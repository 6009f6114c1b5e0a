// evaluateLesson against the same algorithm on node with V8's regular
// expressions (bench/node/checker/checker.js), measured in the same run.
// Cases: a 10-rule lesson on 1 MB of HTML, and a typical lesson (5 rules,
// about 3 KB of code). Counters: v8_us (the peer's time per evaluation) and
// ratio (ours / V8; the goal is at most 1.5); the *_best counters compare the
// fastest batch of each side, which holds up better on a loaded machine.

#include "app/core/Json.h"
#include "app/learn/Checker.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace zorvi {
namespace {

struct Case {
    std::string name;
    Lesson lesson;
    CodeFiles files;
    int batch = 1; // evaluations per timed batch (the fastest batch is compared too)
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

struct PeerResult {
    double ns = 0;
    double bestNs = 0;
    QStringList lines;
};
std::map<std::string, PeerResult> g_peer;

Json toJson(const QString &s) { return Json(s.toStdString()); }

// Runs the node peer once on every case; an empty map when node is missing.
std::map<std::string, PeerResult> runPeer(const std::vector<Case> &all) {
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
                         {"weight", c.files.html.size() > 100000 ? 1.0 : 200.0},
                         {"batch", c.batch},
                         {"lesson", {{"mode", c.lesson.mode.toStdString()}, {"validation", rules}}},
                         {"files", {{"html", toJson(c.files.html)}, {"css", toJson(c.files.css)},
                                    {"js", toJson(c.files.js)}}}});
    }
    const QString path = QStringLiteral(ZORVI_BENCH_DIR "/checker_cases.json");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    f.write(QByteArray::fromStdString(input.dump()));
    f.close();

    QProcess node;
    node.start(QStringLiteral("node"),
               {QStringLiteral(ZORVI_SOURCE_DIR "/bench/node/checker/checker.js"), path, QStringLiteral("20")});
    if (!node.waitForFinished(600000) || node.exitCode() != 0) {
        std::fprintf(stderr, "node peer failed: %s\n", node.readAllStandardError().constData());
        return {};
    }
    std::map<std::string, PeerResult> out;
    for (const QByteArray &line : node.readAllStandardOutput().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const Json j = Json::parse(line.toStdString());
        PeerResult p;
        p.ns = j.at("nsPerIteration").get<double>();
        p.bestNs = j.at("bestNs").get<double>();
        for (const auto &l : j.at("lines"))
            p.lines.append(QString::fromStdString(l.get<std::string>()));
        out[j.at("name").get<std::string>()] = p;
    }
    return out;
}

void checkLesson(benchmark::State &state, const Case &c) {
    QStringList lines;
    double total = 0, batchTotal = 0, best = 1e300;
    int inBatch = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        lines = evaluateLesson(c.lesson, c.files).lines();
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(lines);
        total += ns;
        batchTotal += ns;
        if (++inBatch == c.batch) {
            best = std::min(best, batchTotal / c.batch);
            batchTotal = 0;
            inBatch = 0;
        }
    }
    auto it = g_peer.find(c.name);
    if (it == g_peer.end()) {
        state.SkipWithError("node peer did not run");
        return;
    }
    if (it->second.lines != lines) {
        state.SkipWithError(("results differ from the V8 peer: " + lines.join(u'|').toStdString() + " vs " +
                             it->second.lines.join(u'|').toStdString())
                                .c_str());
        return;
    }
    const double ours = total / double(state.iterations());
    state.counters["v8_us"] = it->second.ns / 1000.0;
    state.counters["ours_us"] = ours / 1000.0;
    state.counters["ratio"] = ours / it->second.ns;
    if (best < 1e300) {
        state.counters["v8_best_us"] = it->second.bestNs / 1000.0;
        state.counters["ours_best_us"] = best / 1000.0;
        state.counters["ratio_best"] = best / it->second.bestNs;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(c.files.html.size() + c.files.css.size() + c.files.js.size()) * 2);
}

} // namespace
} // namespace zorvi

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    static const std::vector<zorvi::Case> all = zorvi::cases();
    zorvi::g_peer = zorvi::runPeer(all);
    for (const zorvi::Case &c : all)
        benchmark::RegisterBenchmark(("evaluateLesson/" + c.name).c_str(),
                                     [&c](benchmark::State &s) { zorvi::checkLesson(s, c); })
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(2.0); // the engine compiles hot patterns and functions only after some runs
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
