// zorvi-tool known-items LESSONS QUICK_COURSES OUT: writes every completion key
// the application can record (lesson ids, "practice-" + puzzle id,
// "arena-quick-" + course id + "-" + question index), one per line and sorted,
// with the application's own loaders and key functions. The build runs it so
// that zorvi-server counts only keys that exist.

#include "app/core/Catalogue.h"
#include "app/platform/ZorviError.h"
#include "app/training/Practice.h"
#include "app/training/QuickCourses.h"
#include "tools/zorvi-tool/Command.h"

#include <QSaveFile>
#include <algorithm>
#include <cstdio>

namespace zorvi::tool {
namespace {

int runKnownItems(const QStringList &args) {
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: zorvi-tool known-items LESSONS QUICK_COURSES OUT\n");
        return 2;
    }
    const auto lessons = readTextFile(args[0]);
    const auto quick = readTextFile(args[1]);
    if (!lessons || !quick)
        return 1;
    QStringList keys;
    try {
        for (const Course &course : parseCatalogue(*lessons))
            for (const Lesson &lesson : course.lessons)
                keys << lesson.id;
        for (const CodingPuzzle &puzzle : codingPuzzles())
            keys << practiceCompletionKey(puzzle);
        for (const QuickCourse &course : parseQuickCourses(*quick))
            for (int i = 0; i < int(course.questions.size()); ++i)
                keys << quickCompletionKey(course.id, i);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", displayText(error).toUtf8().constData());
        return 1;
    }
    keys.sort();
    keys.removeDuplicates();
    QSaveFile out(args[2]);
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "%s\n", QStringLiteral("Soubor %1 nelze zapsat: %2").arg(args[2], out.errorString()).toUtf8().constData());
        return 1;
    }
    out.write((keys.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    if (!out.commit()) {
        std::fprintf(stderr, "%s\n", QStringLiteral("Soubor %1 nelze zapsat: %2").arg(args[2], out.errorString()).toUtf8().constData());
        return 1;
    }
    return 0;
}

const Registration registration{"known-items", "LESSONS QUICK_COURSES OUT: write every completion key the app can record",
                                &runKnownItems};

} // namespace
} // namespace zorvi::tool
