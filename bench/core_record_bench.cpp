// Saving and restoring a large local record (200 projects of 20 KB, 100
// drafts, 5,000 completions) through the file preference store, each against
// the same bytes handled without the application, in alternating rounds of
// the same run:
//   save    vs. a plain QFile write and a durable write (temporary file,
//           flush to disk, rename, sync the folder: what the atomic file
//           store does)
//   restore vs. reading the file and parsing it with plain nlohmann::json

#include "app/core/AppState.h"
#include "app/platform/FilePreferenceStore.h"
#include "app/platform/MemoryStores.h"
#include "app/platform/VirtualTime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace zorvi;

namespace {

QString largeRecord() {
    Json record = Json::object();
    record["apiBase"] = "https://api.zorvi.cz";
    record["darkMode"] = true;
    record["difficulty"] = "Vše";
    Json completed = Json::object();
    for (int i = 0; i < 5000; ++i)
        completed["lesson-" + std::to_string(i)] = 1767225600000LL + qint64(i) * 3'600'000;
    record["completed"] = completed;
    std::string block;
    while (block.size() < 20'000)
        block += "<section class=\"card\">\n  <h2>Příklad \"" + std::to_string(block.size()) + "\"</h2>\n\t<p>Žluťoučký kůň</p>\n</section>\n";
    block.resize(20'000);
    Json drafts = Json::object();
    for (int i = 0; i < 100; ++i)
        drafts["lesson-" + std::to_string(i)] = {{"html", block.substr(0, 4000)}, {"css", "h1 { color: red; }"}, {"js", "console.log(1);"}, {"updatedAt", 1767225600000LL + i}};
    record["drafts"] = drafts;
    Json projects = Json::array();
    for (int i = 0; i < 200; ++i)
        projects.push_back({{"id", "p-" + std::to_string(1767225600000000LL + i)}, {"name", "Projekt " + std::to_string(i)},
                            {"updatedAt", 1767225600000LL + i}, {"files", {{"html", block}, {"css", ""}, {"js", ""}}}});
    record["projects"] = projects;
    return QString::fromStdString(record.dump());
}

struct Fixture {
    QTemporaryDir dir;
    QString recordText = largeRecord();
    QByteArray recordBytes = recordText.toUtf8();
    std::shared_ptr<VirtualTime> time = std::make_shared<VirtualTime>(1767225600000LL);

    Services services() {
        Services s;
        const QString folder = dir.path() + QStringLiteral("/store");
        s.openPreferences = [folder]() { return FilePreferenceStore::open(folder); };
        s.secureStore = std::make_shared<MemorySecureStore>();
        s.assets = std::make_shared<MemoryAssetLoader>();
        s.clock = time;
        s.timers = time;
        s.log = std::make_shared<MemoryLog>();
        return s;
    }
    // Puts the record into the store, as a previous run would have left it.
    void seedStore() {
        auto store = QCoro::waitFor(FilePreferenceStore::open(dir.path() + QStringLiteral("/store")));
        QCoro::waitFor(store->write(QString::fromLatin1(AppState::recordKey), recordText));
    }
};

Fixture &fixture() {
    static Fixture f;
    return f;
}

constexpr int kRounds = 30;

double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + qsizetype(v.size() / 2), v.end());
    return v[v.size() / 2];
}

template <typename Work>
double timedMs(Work work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Rounds of ours and the peers, in an order that turns every round; the
// iteration time is ours, the counters the medians and their ratios.
template <typename Ours>
void alternate(benchmark::State &state, Ours ours, std::vector<std::pair<const char *, std::function<void()>>> peers) {
    std::vector<double> own;
    std::vector<std::vector<double>> theirs(peers.size());
    size_t round = 0;
    for (auto _ : state) {
        const size_t sides = peers.size() + 1;
        for (size_t slot = 0; slot < sides; ++slot) {
            const size_t side = (slot + round) % sides;
            if (side == peers.size())
                own.push_back(timedMs(ours));
            else
                theirs[side].push_back(timedMs(peers[side].second));
        }
        ++round;
        state.SetIterationTime(own.back() / 1000.0);
    }
    state.counters["ours_ms"] = median(own);
    for (size_t i = 0; i < peers.size(); ++i) {
        state.counters[std::string(peers[i].first) + "_ms"] = median(theirs[i]);
        state.counters[std::string("ratio_to_") + peers[i].first] = median(own) / median(theirs[i]);
    }
    state.SetBytesProcessed(state.iterations() * fixture().recordBytes.size());
}

// Restoring against reading the file and parsing it with plain nlohmann::json.
void RestoreVsReadAndParse(benchmark::State &state) {
    auto &f = fixture();
    f.seedStore();
    const QString path = f.dir.path() + QStringLiteral("/peer-read.json");
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(f.recordBytes);
    }
    bool complete = true;
    alternate(
        state,
        [&] {
            AppState app(f.services());
            QCoro::waitFor(app.restoreLocalState());
            complete = complete && app.projects().size() == 200 && app.completed().size() == 5000;
            benchmark::DoNotOptimize(app.projects().data());
        },
        {{"read_and_parse", [&] {
              QFile file(path);
              file.open(QIODevice::ReadOnly);
              const QByteArray bytes = file.readAll();
              auto json = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size());
              benchmark::DoNotOptimize(json);
          }}});
    if (!complete)
        state.SkipWithError("restore incomplete");
}

// Saving against a plain QFile write and a durable one (temporary file, flush
// to disk, rename, sync the folder: what the atomic file store does).
void SaveNowVsFileWrites(benchmark::State &state) {
    auto &f = fixture();
    f.seedStore();
    AppState app(f.services());
    QCoro::waitFor(app.restoreLocalState());
    const QString plain = f.dir.path() + QStringLiteral("/peer-plain.json");
    const QString durable = f.dir.path() + QStringLiteral("/peer-durable.json");
    alternate(
        state, [&] { QCoro::waitFor(app.saveNow()); },
        {{"plain_write",
          [&] {
              QFile file(plain);
              file.open(QIODevice::WriteOnly | QIODevice::Truncate);
              file.write(f.recordBytes);
              file.close();
          }},
         {"durable_write", [&] {
              QSaveFile file(durable);
              file.open(QIODevice::WriteOnly);
              file.write(f.recordBytes);
              file.commit();
#if defined(Q_OS_UNIX)
              const int folder = ::open(QFile::encodeName(f.dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
              ::fsync(folder);
              ::close(folder);
#endif
          }}});
}

BENCHMARK(RestoreVsReadAndParse)->UseManualTime()->Iterations(kRounds)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveNowVsFileWrites)->UseManualTime()->Iterations(kRounds)->Unit(benchmark::kMillisecond);

// Parts of a save, for reading the figures: building the text, encoding it.
void SavePartRecordText(benchmark::State &state) {
    auto &f = fixture();
    f.seedStore();
    AppState app(f.services());
    QCoro::waitFor(app.restoreLocalState());
    for (auto _ : state) {
        QString t = app.recordText();
        benchmark::DoNotOptimize(t.data());
    }
}
void SavePartUtf8(benchmark::State &state) {
    auto &f = fixture();
    for (auto _ : state) {
        QByteArray t = f.recordText.toUtf8();
        benchmark::DoNotOptimize(t.data());
    }
}
BENCHMARK(SavePartRecordText)->Unit(benchmark::kMillisecond);
BENCHMARK(SavePartUtf8)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
