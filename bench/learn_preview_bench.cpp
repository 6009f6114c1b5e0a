// buildPreviewDocument against parse5 on node doing the same work (parse, the
// four insertions, serialisation) on the same learner documents of 1 KB,
// 100 KB and 1 MB. The peer times each build inside node, so process
// start-up and the pipe are not counted against it.

#include "app/learn/PreviewDocument.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zorvi {
namespace {

struct Size {
    const char *name;
    size_t bytes;
};
const Size sizes[] = {{"1KB", 1024}, {"100KB", 100 * 1024}, {"1MB", 1024 * 1024}};

// A learner's page: Czech text, entities, links, lists, tables, forms,
// comments, repeated until the HTML reaches the size.
std::string learnerHtml(size_t bytes) {
    std::string html = "<!DOCTYPE html>\n<html lang=\"cs\">\n<head>\n<meta charset=\"utf-8\">\n<title>Můj web</title>\n"
                       "<link rel=\"stylesheet\" href=\"styl.css\">\n</head>\n<body>\n<header><h1>Ahoj, světe!</h1>"
                       "<nav><a href=\"#o-mne\">O mně</a> | <a href=\"#kontakt\">Kontakt</a></nav></header>\n<main>\n";
    const std::string tail = "</main>\n<footer>&copy; 2026 Zorvi</footer>\n</body>\n</html>\n";
    for (int i = 1; html.size() + tail.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        html += "<section class=\"karta\" id=\"s" + n + "\">\n  <h2>Kapitola " + n +
                "</h2>\n  <p>Žluťoučký kůň úpěl ďábelské ódy &amp; <a href=\"https://example.cz/?a=1&amp;b=" + n +
                "\" title=\"odkaz &quot;" + n +
                "&quot;\">odkaz</a>, <strong>tučně</strong>, <em>kurzívou</em>&nbsp;a&nbsp;dál.</p>\n  <ul><li>první<li>druhá "
                "<code>&lt;div&gt;</code><li>třetí</ul>\n  <table><tr><th>A<th>B<tr><td>1<td>2</table>\n  <img "
                "src=\"data:image/png;base64,iVBORw0KGgo=\" alt=\"obrázek\"><br>\n  <form><input type=\"text\" "
                "placeholder=\"Jméno\" required><button>Odeslat</button></form>\n  <!-- poznámka " + n +
                " -->\n</section>\n";
    }
    return html + tail;
}

std::string learnerCss(size_t bytes) {
    std::string css;
    for (int i = 1; css.size() < bytes; ++i)
        css += ".karta:nth-child(" + std::to_string(i) +
               ") { color: #2563eb; margin: 4px 8px; }\nh2::after { content: \"</style>\"; }\n";
    return css;
}

std::string learnerJs(size_t bytes) {
    std::string js;
    for (int i = 1; js.size() < bytes; ++i)
        js += "document.querySelectorAll('.karta')[" + std::to_string(i) +
              "]?.addEventListener('click', () => { console.log('</SCRIPT>' + 1 < 2); });\n";
    return js;
}

struct Documents {
    std::map<std::string, CodeFiles> files;
    QString dir = QStringLiteral(ZORVI_BENCH_DIR "/preview-documents");

    Documents() {
        QDir().mkpath(dir);
        for (const Size &size : sizes) {
            // The panes grow with the page, a tenth of its size each.
            const std::string parts[] = {learnerHtml(size.bytes), learnerCss(size.bytes / 10), learnerJs(size.bytes / 10)};
            const char *extensions[] = {".html", ".css", ".js"};
            for (int i = 0; i < 3; ++i) {
                QFile file(dir + "/" + size.name + extensions[i]);
                if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                    file.write(parts[i].data(), qint64(parts[i].size())) != qint64(parts[i].size()))
                    std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            }
            CodeFiles f;
            f.html = QString::fromStdString(parts[0]);
            f.css = QString::fromStdString(parts[1]);
            f.js = QString::fromStdString(parts[2]);
            files[size.name] = f;
        }
    }
};

Documents &documents() {
    static Documents instance;
    return instance;
}

// parse5 on node, kept running for the whole benchmark.
class Peer {
public:
    static Peer *instance() {
        if (!started()) {
            started() = true;
            peer() = start();
        }
        return peer().get();
    }

    static void stop() {
        if (Peer *p = peer().get()) {
            p->m_node.closeWriteChannel();
            if (!p->m_node.waitForFinished(10000))
                p->m_node.kill();
            p->m_node.waitForFinished(1000);
        }
        peer().reset();
    }

    // Nanoseconds one build took inside node, or a negative number on failure.
    double run(const std::string &command) {
        m_node.write(QByteArray::fromStdString(command + "\n"));
        if (!m_node.waitForBytesWritten(-1))
            return -1;
        while (!m_node.canReadLine())
            if (!m_node.waitForReadyRead(60000))
                return -1;
        bool ok = false;
        const double value = m_node.readLine().trimmed().toDouble(&ok);
        return ok ? value : -1;
    }

private:
    static std::unique_ptr<Peer> &peer() {
        static std::unique_ptr<Peer> instance;
        return instance;
    }
    static bool &started() {
        static bool value = false;
        return value;
    }

    static std::unique_ptr<Peer> start() {
        const QString dir = QStringLiteral(ZORVI_SOURCE_DIR "/bench/node/preview");
        if (!QFile::exists(dir + "/node_modules/parse5/package.json")) {
            std::fprintf(stderr, "installing parse5 into %s\n", qPrintable(dir));
            QProcess npm;
            npm.setWorkingDirectory(dir);
            npm.setProcessChannelMode(QProcess::ForwardedChannels);
            npm.start(QStringLiteral("npm"), {"ci", "--no-audit", "--no-fund"});
            if (!npm.waitForFinished(300000) || npm.exitCode() != 0) {
                std::fprintf(stderr, "npm ci failed\n");
                return nullptr;
            }
        }
        auto peer = std::make_unique<Peer>();
        QStringList args{dir + "/peer.mjs"};
        for (const Size &size : sizes)
            args << QString::fromLatin1(size.name) + "=" + documents().dir + "/" + size.name;
        peer->m_node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer->m_node.start(QStringLiteral("node"), args);
        if (!peer->m_node.waitForStarted(30000)) {
            std::fprintf(stderr, "cannot start node\n");
            return nullptr;
        }
        return peer;
    }

    QProcess m_node;
};

void zorviBuild(benchmark::State &state, const char *size) {
    const CodeFiles &files = documents().files.at(size);
    for (auto _ : state)
        benchmark::DoNotOptimize(buildPreviewDocument(files));
    state.SetBytesProcessed(int64_t(state.iterations()) * files.html.toUtf8().size());
}

void parse5Build(benchmark::State &state, const char *size) {
    Peer *peer = Peer::instance();
    if (!peer) {
        state.SkipWithError("parse5 peer unavailable");
        return;
    }
    for (auto _ : state) {
        const double ns = peer->run(size);
        if (ns < 0) {
            state.SkipWithError("parse5 peer failed");
            return;
        }
        state.SetIterationTime(ns / 1e9);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * documents().files.at(size).html.toUtf8().size());
}

// Both sides must build the same document, or the race means nothing.
bool sameOutputs() {
    Peer *peer = Peer::instance();
    if (!peer)
        return false;
    bool same = true;
    for (const Size &size : sizes) {
        const QString path = documents().dir + "/" + size.name + ".parse5.out";
        peer->run(std::string("write ") + size.name + " " + path.toStdString());
        QFile file(path);
        const QByteArray theirs = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        const QByteArray ours = buildPreviewDocument(documents().files.at(size.name)).toUtf8();
        if (ours != theirs) {
            qsizetype at = 0;
            while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at])
                ++at;
            std::fprintf(stderr, "%s: the documents differ at byte %lld\n", size.name, static_cast<long long>(at));
            same = false;
        }
    }
    return same;
}

// Prints each size's times side by side once all rounds are in: the median
// of each side's rounds.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            // "preview/<side>/<size>/round:<n>[/manual_time]" -> "<side>/<size>"
            const std::string name = run.run_name.function_name;
            const size_t from = name.find('/') + 1;
            const size_t to = name.find('/', name.find('/', from) + 1);
            m_times[name.substr(from, to - from)].push_back(run.GetAdjustedRealTime());
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-6s %14s %14s %8s   (medians of %zu rounds)\n", "size", "zorvi (us)", "parse5 (us)", "speedup",
                    m_times.empty() ? size_t(0) : m_times.begin()->second.size());
        for (const Size &size : sizes) {
            const double ours = median(std::string("zorvi/") + size.name);
            const double theirs = median(std::string("parse5/") + size.name);
            std::printf("%-6s %14.1f %14.1f %7.2fx\n", size.name, ours, theirs, ours > 0 ? theirs / ours : 0.0);
        }
    }

private:
    double median(const std::string &key) {
        std::vector<double> &times = m_times[key];
        if (times.empty())
            return 0;
        std::sort(times.begin(), times.end());
        const size_t n = times.size();
        return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    }

    std::map<std::string, std::vector<double>> m_times;
};

} // namespace
} // namespace zorvi

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // Both sides run on a shared machine whose load comes and goes. Rounds
    // that take turns (ours, then parse5's, size by size) let both meet the
    // same load; each side's median over the rounds is compared.
    int rounds = 9;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--rounds=", 0) == 0)
            rounds = std::max(1, std::atoi(arg.c_str() + 9));
        else
            args.push_back(argv[i]);
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    using namespace zorvi;
    for (int round = 1; round <= rounds; ++round) {
        const std::string suffix = "/round:" + std::to_string(round);
        for (const Size &size : sizes) {
            benchmark::RegisterBenchmark((std::string("preview/zorvi/") + size.name + suffix).c_str(), zorviBuild,
                                         size.name)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((std::string("preview/parse5/") + size.name + suffix).c_str(), parse5Build,
                                         size.name)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
        }
    }
    std::fprintf(stderr, sameOutputs() ? "zorvi and parse5 build the same documents\n"
                                       : "zorvi and parse5 do not build the same documents\n");
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    Peer::stop();
    return 0;
}
