// zorvi-tool record FILE: restores FILE's text as the stored local record (as
// start-up does, without a session) and prints the record the next save would
// write, as one JSON line. A restore failure prints its diagnostic line to
// standard error; the exit code is 0 either way.

#include "app/core/AppState.h"
#include "app/platform/MemoryStores.h"
#include "app/platform/VirtualTime.h"
#include "app/platform/ZorviError.h"
#include "tools/zorvi-tool/Command.h"

#include <QDateTime>
#include <cstdio>

namespace zorvi::tool {
namespace {

class StderrLog final : public DiagnosticLog {
public:
    void write(const QString &line) override { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); }
};

QCoro::Task<> restore(AppState &state, std::exception_ptr &failure) {
    try {
        co_await state.restoreLocalState();
    } catch (...) {
        failure = std::current_exception();
    }
}

int runRecord(const QStringList &args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: zorvi-tool record FILE\n");
        return 2;
    }
    const std::optional<QString> text = readTextFile(args[0]);
    if (!text)
        return 1;
    auto preferences = std::make_shared<MemoryPreferenceStore>();
    preferences->values.insert(QString::fromLatin1(AppState::recordKey), *text);
    // Virtual time starting now: forms stored without a time get the time of reading.
    auto time = std::make_shared<VirtualTime>(QDateTime::currentMSecsSinceEpoch());
    Services services = memoryServices(time, preferences, std::make_shared<MemoryAssetLoader>(),
                                       std::make_shared<MemorySecureStore>(), std::make_shared<StderrLog>());

    AppState state(services);
    std::exception_ptr failure;
    QCoro::waitFor(restore(state, failure));
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "%s\n", displayText(error).toUtf8().constData());
            return 1;
        }
    }
    const QByteArray record = state.recordText().toUtf8();
    std::fwrite(record.constData(), 1, size_t(record.size()), stdout);
    std::fputc('\n', stdout);
    return 0;
}

const Registration registration{"record", "FILE: restore a stored local record, print the record the next save writes", &runRecord};

} // namespace
} // namespace zorvi::tool
