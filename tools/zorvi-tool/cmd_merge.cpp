// zorvi-tool merge RECORD ANSWER: restores the local record in the file
// RECORD (as start-up does), merges the synchronisation answer in the file
// ANSWER into it as a run of the synchronisation would, without any network,
// and prints the record the next save would write, as one line.
//   exit 1: a file cannot be read or the record cannot be restored (nothing
//           merged, the message on standard error); or the merge fails (the
//           record as merged up to the failure is printed, the error goes to
//           standard error).
// Forms without "updatedAt" get the current time, or ZORVI_TOOL_NOW_MS
// (milliseconds since the epoch) when it is set.

#include "app/core/AppState.h"
#include "app/core/JsonText.h"
#include "app/core/LocalRecord.h"
#include "app/core/SyncMerge.h"
#include "app/platform/ZorviError.h"
#include "tools/zorvi-tool/Command.h"

#include <QDateTime>
#include <cstdio>

namespace zorvi::tool {
namespace {

void printLine(FILE *to, const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), to);
    std::fputc('\n', to);
}

qint64 nowMs() {
    bool ok = false;
    const qint64 fixed = qEnvironmentVariable("ZORVI_TOOL_NOW_MS").toLongLong(&ok);
    return ok ? fixed : QDateTime::currentMSecsSinceEpoch();
}

int runMerge(const QStringList &args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: zorvi-tool merge RECORD ANSWER\n");
        return 2;
    }
    const std::optional<QString> recordText = readTextFile(args[0]);
    if (!recordText)
        return 1;
    const std::optional<QString> answerText = readTextFile(args[1]);
    if (!answerText)
        return 1;
    const qint64 now = nowMs();

    QString apiBase = QString::fromLatin1(AppState::defaultApiBase);
    bool darkMode = true;
    QString difficulty = QStringLiteral("Vše");
    OrderedMap<qint64> completed;
    Drafts drafts;
    Projects projects;
    try {
        restoreRecord(*recordText, RecordFields{apiBase, darkMode, difficulty, completed, drafts, projects}, now);
    } catch (const std::exception &error) {
        printLine(stderr, displayText(error));
        return 1;
    }

    int status = 0;
    try {
        const QByteArray utf8 = answerText->toUtf8();
        const Json answer = Json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
        // Not JSON fails as an answer without "data" does.
        mergeSyncAnswer(answer.is_discarded() ? Json() : answer, completed, drafts, projects, now);
    } catch (const std::exception &error) {
        printLine(stderr, displayText(error));
        status = 1;
    }
    printLine(stdout, zorvi::recordText(apiBase, darkMode, difficulty, completed, drafts, projects));
    return status;
}

const Registration registration{"merge", "RECORD ANSWER: merge a synchronisation answer into a local record, print the result",
                                &runMerge};

} // namespace
} // namespace zorvi::tool
