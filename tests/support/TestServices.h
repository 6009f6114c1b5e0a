#pragma once

// A services bundle for tests: virtual time and in-memory stores, all
// reachable so a test can prepare them and look at them afterwards.

#include "app/core/AppState.h"
#include "app/platform/MemoryStores.h"
#include "app/platform/VirtualTime.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace zorvi::test {

// Monday 2 March 2026, 10:00 in Prague (winter time).
inline constexpr qint64 defaultStartMs = 1772442000000;

// A catalogue of two courses: "HTML" (available, lessons l1 and l2) and "CSS" (no lessons).
extern const char *const smallCatalogue;

struct TestServices {
    explicit TestServices(qint64 startMs = defaultStartMs);

    std::shared_ptr<VirtualTime> time;
    std::shared_ptr<MemoryPreferenceStore> preferences;
    std::shared_ptr<MemorySecureStore> secure;
    std::shared_ptr<MemoryAssetLoader> assets;
    std::shared_ptr<MemoryLog> log;
    // What services() hands out as the secure store (`secure` unless a test
    // puts another in place) and as the HTTP client (none unless set).
    std::shared_ptr<SecureStore> secureStore;
    std::shared_ptr<HttpClient> http;
    // When set, obtaining the preference store fails with this text.
    std::optional<QString> failOpenPreferences;

    // Talks to a real service at `apiBase`: the HTTP client trusts the test
    // CA, and the stored record names the address.
    void useService(const QString &apiBase);

    Services services();
    // The stored record text, or empty.
    QString storedRecord() const;
};

// Runs a task to its end and rethrows its error (QCoro::waitFor alone would
// wait for ever on a task that throws).
void run(QCoro::Task<> &&task);

template <typename T>
T run(QCoro::Task<T> &&task) {
    std::optional<T> result;
    run([](QCoro::Task<T> inner, std::optional<T> &out) -> QCoro::Task<> {
        out.emplace(co_await std::move(inner));
    }(std::move(task), result));
    return std::move(*result);
}

// An AppState on these services, initialised (the catalogue is smallCatalogue
// unless the test put another one in place).
std::unique_ptr<AppState> readyState(TestServices &services);

} // namespace zorvi::test
