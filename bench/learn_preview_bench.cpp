// buildPreviewDocument against parse5 on node doing the same work (parse, the
// four insertions, serialisation) on the same learner documents of 1 KB,
// 10 KB, 100 KB and 1 MB, a text-heavy page and a markup-dense one of each.
// The peer times each build inside node, so process start-up and the pipe
// are not counted against it. Both must build the same documents, or the
// benchmark fails. Also reported: the peak memory of one build of each 1 MB
// page, against the size of its HTML.

#include "app/learn/PreviewDocument.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstring>
#include <malloc.h>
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
// reportPeakMemory takes the last entry, so the largest size has to stay at the end.
const Size sizes[] = {{"1KB", 1024}, {"10KB", 10 * 1024}, {"100KB", 100 * 1024}, {"1MB", 1024 * 1024}};
const char *const kinds[] = {"text", "markup"};

// This name, such as "text-1KB", ties together the key in Documents, the file names on disk, the
// request sent to node and the benchmark's name. It must not contain a slash, because Reporter
// cuts benchmark names at slashes.
std::string documentName(const char *kind, const Size &size) { return std::string(kind) + "-" + size.name; }

// A text-heavy page: long paragraphs of Czech prose with a little inline
// markup and a few references, headings between them.
std::string proseHtml(size_t bytes) {
    std::string html = "<!DOCTYPE html>\n<html lang=\"cs\">\n<head>\n<meta charset=\"utf-8\">\n<title>Deník</title>\n"
                       "</head>\n<body>\n<article>\n<h1>Můj deník</h1>\n";
    const std::string tail = "</article>\n</body>\n</html>\n";
    const std::string sentence = "Žluťoučký kůň úpěl ďábelské ódy, zatímco příliš žluťoučký kůň skákal přes "
                                 "plot a hledal čerstvou trávu u potoka. ";
    // Counting the tail here means the finished page is never shorter than asked for. Sections go
    // in whole: the twelve sentences of one already exceed 1024 bytes, so the 1KB page has a
    // single section and overshoots its target.
    for (int i = 1; html.size() + tail.size() < bytes; ++i) {
        html += "<h2>Den " + std::to_string(i) + "</h2>\n<p>";
        for (int j = 0; j < 6; ++j)
            html += sentence;
        html += "Pak přišel <em>déšť</em> &amp; vítr&nbsp;z hor.";
        for (int j = 0; j < 6; ++j)
            html += sentence;
        html += "</p>\n";
    }
    return html + tail;
}

// A markup-dense learner's page: Czech text, entities, links, lists, tables,
// forms, comments, repeated until the HTML reaches the size.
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

// The string "</style>" inside the CSS would end a style element early if it were copied into the
// page unchanged, so the comparison covers that case too. Rules are appended whole: a target of
// 102 bytes takes two passes of 92 bytes and gives 184.
std::string learnerCss(size_t bytes) {
    std::string css;
    for (int i = 1; css.size() < bytes; ++i)
        css += ".karta:nth-child(" + std::to_string(i) +
               ") { color: #2563eb; margin: 4px 8px; }\nh2::after { content: \"</style>\"; }\n";
    return css;
}

// HTML matches end tags without regard to case, so the capitals in '</SCRIPT>' would slip past a
// search for the lower-case form only. The bare "<" must stay unescaped, as script content is not
// decoded.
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
        for (const char *kind : kinds) {
            for (const Size &size : sizes) {
                // The panes grow with the page, a tenth of its size each.
                const std::string html = std::string(kind) == "text" ? proseHtml(size.bytes) : learnerHtml(size.bytes);
                const std::string parts[] = {html, learnerCss(size.bytes / 10), learnerJs(size.bytes / 10)};
                const char *extensions[] = {".html", ".css", ".js"};
                const std::string name = documentName(kind, size);
                for (int i = 0; i < 3; ++i) {
                    QFile file(dir + "/" + QString::fromStdString(name) + extensions[i]);
                    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                        file.write(parts[i].data(), qint64(parts[i].size())) != qint64(parts[i].size()))
                        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
                }
                CodeFiles f;
                f.html = QString::fromStdString(parts[0]);
                f.css = QString::fromStdString(parts[1]);
                f.js = QString::fromStdString(parts[2]);
                files[name] = f;
            }
        }
    }
};

// Built on the first call, which also writes the files; later calls return the same object. main
// calls it before starting a child, since a measuring process reads the files and does not create
// them.
Documents &documents() {
    static Documents instance;
    return instance;
}

// parse5 on node, kept running for the whole benchmark.
class Peer {
public:
    // The flag is set before the attempt, so a failed start is not repeated and later calls get
    // null at once. It stays set after stop, so the peer cannot be started again in this process.
    static Peer *instance() {
        if (!started()) {
            started() = true;
            peer() = start();
        }
        return peer().get();
    }

    // Closing node's input tells it to leave; if it is still running after ten seconds it is
    // killed. Does nothing without a peer. main calls this before returning, since the static
    // pointer would otherwise destroy the QProcess after main's QCoreApplication has gone.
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
        // The answer may already be buffered, so a line is looked for before waiting for new data.
        // The minute's limit starts afresh with each piece that arrives. Taking one line per
        // command keeps requests and answers in step.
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
        // One argument for each page, its name and its path without extension, such as
        // text-1KB=.../preview-documents/text-1KB. Calling documents() here makes sure the files
        // have been written before node starts.
        for (const auto &[name, files] : documents().files)
            args << QString::fromStdString(name) + "=" + documents().dir + "/" + QString::fromStdString(name);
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

// The timed loop holds only the build and the release of its result. The UTF-8 length is worked
// out afterwards, because throughput is reported in bytes of HTML while a QString counts UTF-16
// units.
void zorviBuild(benchmark::State &state, const std::string &name) {
    const CodeFiles &files = documents().files.at(name);
    for (auto _ : state)
        benchmark::DoNotOptimize(buildPreviewDocument(files));
    state.SetBytesProcessed(int64_t(state.iterations()) * files.html.toUtf8().size());
}

// Each iteration sends one page name and takes over the duration node measured. SetIterationTime
// wants seconds, so 250000 ns become 0.00025 s. The value counts because main registers this
// function with UseManualTime.
void parse5Build(benchmark::State &state, const std::string &name) {
    Peer *peer = Peer::instance();
    if (!peer) {
        state.SkipWithError("parse5 peer unavailable");
        return;
    }
    for (auto _ : state) {
        const double ns = peer->run(name);
        if (ns < 0) {
            state.SkipWithError("parse5 peer failed");
            return;
        }
        state.SetIterationTime(ns / 1e9);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * documents().files.at(name).html.toUtf8().size());
}

// Both sides must build the same document, or the race means nothing.
bool sameOutputs() {
    Peer *peer = Peer::instance();
    if (!peer)
        return false;
    bool same = true;
    for (const auto &[name, files] : documents().files) {
        const QString path = documents().dir + "/" + QString::fromStdString(name) + ".parse5.out";
        // The reply is not used, but run still has to read it: left in the pipe, it would be taken
        // as the answer to the next request.
        peer->run("write " + name + " " + path.toStdString());
        QFile file(path);
        const QByteArray theirs = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        const QByteArray ours = buildPreviewDocument(files).toUtf8();
        // An output file that cannot be opened compares as empty. When one document is the
        // beginning of the other, the reported position is the shorter length. The outer loop goes
        // on, so each differing page is named.
        if (ours != theirs) {
            qsizetype at = 0;
            while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at])
                ++at;
            std::fprintf(stderr, "%s: the documents differ at byte %lld\n", name.c_str(), static_cast<long long>(at));
            same = false;
        }
    }
    return same;
}

// Prints each size's times side by side once all rounds are in: the median
// of each side's rounds.
class Reporter : public benchmark::ConsoleReporter {
public:
    // Times are kept in the unit the benchmark was registered with, microseconds on both sides,
    // and the table's headings rely on that. Aggregates and failed runs are left out so that they
    // cannot shift a median.
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            // "preview/<side>/<kind>-<size>/round:<n>[/manual_time]" -> "<side>/<kind>-<size>"
            const std::string name = run.run_name.function_name;
            // For preview/zorvi/text-1KB/round:1 this gives from = 8 and to = 22, so the key is
            // zorvi/text-1KB. With the round cut off, all rounds of one side and page collect in
            // one list.
            const size_t from = name.find('/') + 1;
            const size_t to = name.find('/', name.find('/', from) + 1);
            m_times[name.substr(from, to - from)].push_back(run.GetAdjustedRealTime());
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-13s %14s %14s %8s   (medians of %zu rounds)\n", "page", "zorvi (us)", "parse5 (us)",
                    "speedup", m_times.empty() ? size_t(0) : m_times.begin()->second.size());
        for (const char *kind : kinds) {
            for (const Size &size : sizes) {
                const std::string name = documentName(kind, size);
                // A side without results has a median of 0, and the speedup then prints as 0 too.
                // Otherwise 50 us against 200 us prints 4.00x.
                const double ours = median("zorvi/" + name);
                const double theirs = median("parse5/" + name);
                std::printf("%-13s %14.1f %14.1f %7.2fx\n", name.c_str(), ours, theirs, ours > 0 ? theirs / ours : 0.0);
            }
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

// One figure of /proc/self/status in KB ("VmRSS", "VmHWM"), or -1.
long statusKb(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon check keeps a field from matching a longer name that begins with it. A line such
    // as "VmRSS: 5120 kB" is cut after the colon, trimmed and split at the space, giving 5120.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field) && line.size() > qsizetype(std::strlen(field)) && line[qsizetype(std::strlen(field))] == ':')
            return line.mid(qsizetype(std::strlen(field)) + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}

QString readText(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The resident memory one build of a page adds at its peak, measured in a
// fresh process (this program, run again) so that what the benchmark did
// before does not blur the figure: free memory is handed back first and the
// peak counter reset (Linux).
int measurePeakMemory(const QString &name) {
    const QString prefix = QStringLiteral(ZORVI_BENCH_DIR "/preview-documents/") + name;
    CodeFiles files;
    files.html = readText(prefix + ".html");
    files.css = readText(prefix + ".css");
    files.js = readText(prefix + ".js");
    // The order matters: the panes are read first, so their memory belongs to the starting figure.
    // Free heap then goes back to the system, as the build could otherwise reuse it and look
    // cheaper than it is.
    malloc_trim(0);
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (files.html.isEmpty() || !reset.open(QIODevice::WriteOnly) || reset.write("5") != 1) {
        std::fprintf(stderr, "peak memory: cannot read the page or reset the peak counter\n");
        return 1;
    }
    // Writing 5 sets the kernel's peak figure back to the current usage. QFile may hold the byte
    // in its buffer until it is closed, so this has to come before the first reading.
    reset.close();
    const long before = statusKb("VmRSS");
    const qsizetype length = buildPreviewDocument(files).size();
    // Read before the UTF-8 conversion below, which needs memory of its own. Both figures are in
    // KB: a growth of 10240 for 1048576 bytes of HTML prints 10.0 MB and 10.0x.
    const long peak = statusKb("VmHWM");
    const double htmlBytes = double(files.html.toUtf8().size());
    std::printf("peak memory %s: %.1f MB above the start for %.2f MB of HTML (%.1fx; output %lld characters)\n",
                qPrintable(name), double(peak - before) / 1024, htmlBytes / 1048576, double(peak - before) * 1024 / htmlBytes,
                static_cast<long long>(length));
    return 0;
}

void reportPeakMemory(const char *program) {
    for (const char *kind : kinds) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QString::fromLocal8Bit(program),
                    {"--peak-memory=" + QString::fromStdString(documentName(kind, sizes[std::size(sizes) - 1]))});
        if (!child.waitForFinished(120000) || child.exitCode() != 0)
            std::fprintf(stderr, "peak memory of %s: the measuring process failed\n", kind);
    }
}

} // namespace
} // namespace zorvi

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc == 2 && std::strncmp(argv[1], "--peak-memory=", 14) == 0)
        return zorvi::measurePeakMemory(QString::fromLocal8Bit(argv[1] + 14));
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
    documents(); // writes the pages the measuring processes read
    reportPeakMemory(argv[0]);
    // The library runs benchmarks in the order of registration, so the outermost loop is what
    // spreads each page's rounds over the whole run. Nine rounds of two kinds, four sizes and two
    // sides make 144 benchmarks.
    for (int round = 1; round <= rounds; ++round) {
        const std::string suffix = "/round:" + std::to_string(round);
        for (const char *kind : kinds) {
            for (const Size &size : sizes) {
                const std::string name = documentName(kind, size);
                benchmark::RegisterBenchmark(("preview/zorvi/" + name + suffix).c_str(), zorviBuild, name)
                    ->Unit(benchmark::kMicrosecond);
                benchmark::RegisterBenchmark(("preview/parse5/" + name + suffix).c_str(), parse5Build, name)
                    ->UseManualTime()
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    }
    // Checked before the timing begins. This also starts node, so its start-up is over when the
    // first round runs, and a peer that cannot start ends the program here with 1.
    if (!sameOutputs()) {
        std::fprintf(stderr, "zorvi and parse5 do not build the same documents\n");
        Peer::stop();
        return 1;
    }
    std::fprintf(stderr, "zorvi and parse5 build the same documents\n");
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    Peer::stop();
    return 0;
}
