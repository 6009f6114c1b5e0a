// Saving and restoring a large local record (200 projects of 20 KB, 100
// drafts, 5,000 completions) through the file preference store, each against
// the same bytes handled without the application in the same run:
//   save    vs. PeerPlainFileWrite (QFile write) and PeerDurableFileWrite
//           (temporary file, flush to disk, rename, sync the folder: what the
//           atomic file store does)
//   restore vs. PeerReadAndParse (read the file, parse it with nlohmann alone)

#include "app/core/AppState.h"
#include "app/platform/FilePreferenceStore.h"
#include "app/platform/MemoryStores.h"
#include "app/platform/VirtualTime.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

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

void Restore(benchmark::State &state) {
    auto &f = fixture();
    f.seedStore();
    for (auto _ : state) {
        AppState app(f.services());
        QCoro::waitFor(app.restoreLocalState());
        if (app.projects().size() != 200 || app.completed().size() != 5000)
            state.SkipWithError("restore incomplete");
        benchmark::DoNotOptimize(app.projects().data());
    }
    state.SetBytesProcessed(state.iterations() * f.recordBytes.size());
}

void PeerReadAndParse(benchmark::State &state) {
    auto &f = fixture();
    const QString path = f.dir.path() + QStringLiteral("/peer-read.json");
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(f.recordBytes);
    }
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        auto json = nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size());
        benchmark::DoNotOptimize(json);
    }
    state.SetBytesProcessed(state.iterations() * f.recordBytes.size());
}

// The same with nlohmann's plain (key-sorted) objects, which lose the order the record needs.
void PeerReadAndParseUnordered(benchmark::State &state) {
    auto &f = fixture();
    const QString path = f.dir.path() + QStringLiteral("/peer-read.json");
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        auto json = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size());
        benchmark::DoNotOptimize(json);
    }
    state.SetBytesProcessed(state.iterations() * f.recordBytes.size());
}

void SaveNow(benchmark::State &state) {
    auto &f = fixture();
    f.seedStore();
    AppState app(f.services());
    QCoro::waitFor(app.restoreLocalState());
    for (auto _ : state)
        QCoro::waitFor(app.saveNow());
    state.SetBytesProcessed(state.iterations() * f.recordBytes.size());
}

void PeerPlainFileWrite(benchmark::State &state) {
    auto &f = fixture();
    const QString path = f.dir.path() + QStringLiteral("/peer-plain.json");
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(f.recordBytes);
        file.close();
    }
    state.SetBytesProcessed(state.iterations() * f.recordBytes.size());
}

void PeerDurableFileWrite(benchmark::State &state) {
    auto &f = fixture();
    const QString path = f.dir.path() + QStringLiteral("/peer-durable.json");
    for (auto _ : state) {
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(f.recordBytes);
        file.commit();
#if defined(Q_OS_UNIX)
        const int folder = ::open(QFile::encodeName(f.dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(folder);
        ::close(folder);
#endif
    }
    state.SetBytesProcessed(state.iterations() * f.recordBytes.size());
}

BENCHMARK(Restore)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerReadAndParse)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerReadAndParseUnordered)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveNow)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerPlainFileWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerDurableFileWrite)->Unit(benchmark::kMillisecond);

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
