/*
 * Builds the bundle of in-memory services that tests run an AppState on, and drives coroutine
 * tasks to their end from plain test code. A test constructs the bundle, changes its public
 * members as it needs, and then lets readyState make an initialised AppState from them. The bundle
 * keeps its own pointers to the stores, so the test can still look at them afterwards.
 */
#include "tests/support/TestServices.h"

#include "app/core/Catalogue.h"
#include "app/platform/ZorviError.h"
#include "tests/support/ScriptedHttpsServer.h"

namespace zorvi::test {

const char *const smallCatalogue = R"([
  {"id": "html", "name": "HTML", "subtitle": "Základy", "color": "#e34c26", "available": true, "lessons": [
    {"id": "l1", "title": "Nadpis", "level": "začátečník", "brief": "b", "task": "t", "hint": "h",
     "html": "<h1>", "css": "h1 {}", "js": "", "minutes": 5},
    {"id": "l2", "title": "Odstavec", "level": "začátečník", "brief": "b", "task": "t", "hint": "h"}
  ]},
  {"id": "css", "name": "CSS", "available": true}
])";

TestServices::TestServices(qint64 startMs)
    : time(std::make_shared<VirtualTime>(startMs)),
      preferences(std::make_shared<MemoryPreferenceStore>()),
      secure(std::make_shared<MemorySecureStore>()),
      assets(std::make_shared<MemoryAssetLoader>()),
      log(std::make_shared<MemoryLog>()), secureStore(secure) {
    assets->files.insert(QString::fromLatin1(catalogueAsset), QString::fromUtf8(smallCatalogue));
}

void TestServices::useService(const QString &apiBase) {
    http = ScriptedHttpsServer::trustingClient(time);
    // Replaces the whole stored record. Call this before services() or readyState(), since
    // services() hands out `http` as it is at that moment.
    preferences->values.insert(QString::fromLatin1(AppState::recordKey),
                               QStringLiteral(R"({"apiBase":"%1"})").arg(apiBase));
}

Services TestServices::services() {
    Services s;
    // The lambda holds `this`, so the bundle must outlive its use. failOpenPreferences is read
    // when the task runs, so a test may still set it after calling services().
    s.openPreferences = [this]() -> QCoro::Task<std::shared_ptr<PreferenceStore>> {
        if (failOpenPreferences)
            throw ZorviError(*failOpenPreferences);
        // A copy: QCoro's co_return moves from a non-const lvalue.
        co_return std::shared_ptr<PreferenceStore>(preferences);
    };
    s.secureStore = secureStore;
    s.assets = assets;
    s.clock = time;
    s.timers = time;
    s.log = log;
    s.http = http;
    return s;
}

QString TestServices::storedRecord() const { return preferences->values.value(QString::fromLatin1(AppState::recordKey)); }

void run(QCoro::Task<> &&task) {
    std::exception_ptr error;
    // The wrapper catches everything, so it finishes normally even when `inner` throws. `error`
    // outlives it because waitFor blocks until it is done.
    QCoro::waitFor([](QCoro::Task<> inner, std::exception_ptr &failure) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (...) {
            failure = std::current_exception();
        }
    }(std::move(task), error));
    if (error)
        std::rethrow_exception(error);
}

std::unique_ptr<AppState> readyState(TestServices &services) {
    auto state = std::make_unique<AppState>(services.services());
    run(state->initialize());
    return state;
}

} // namespace zorvi::test
