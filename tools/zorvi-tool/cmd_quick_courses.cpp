// zorvi-tool quick-courses FILE: checks a quick-course file with the
// application's own loader and prints how much it holds.

#include "app/platform/ZorviError.h"
#include "app/training/QuickCourses.h"
#include "tools/zorvi-tool/Command.h"

#include <QFile>
#include <cstdio>

namespace {

// Reads the named file as UTF-8, passes it to parseQuickCourses and prints the totals as one JSON
// line. A wrong argument count returns 2, while a file that cannot be opened or a ZorviError from
// the parser returns 1 with a message on standard error.
int runQuickCourses(const QStringList &args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: zorvi-tool quick-courses FILE\n");
        return 2;
    }
    QFile file(args.first());
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s\n", qPrintable(QStringLiteral("Soubor %1 nelze otevřít: %2")
                                                    .arg(args.first(), file.errorString())));
        return 1;
    }
    try {
        const auto courses = zorvi::parseQuickCourses(QString::fromUtf8(file.readAll()));
        qsizetype questions = 0;
        // Only the questions need a sum: two courses with 3 and 5 of them print {"courses": 2,
        // "questions": 8}.
        for (const auto &c : courses)
            questions += qsizetype(c.questions.size());
        std::printf("{\"courses\": %lld, \"questions\": %lld}\n", (long long)courses.size(),
                    (long long)questions);
        return 0;
    } catch (const zorvi::ZorviError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

const zorvi::tool::Registration registration{
    "quick-courses", "loads a quick-course file and prints its course and question counts",
    &runQuickCourses};

} // namespace
