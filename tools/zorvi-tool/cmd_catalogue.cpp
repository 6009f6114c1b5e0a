// zorvi-tool catalogue FILE: loads a lesson catalogue with the application's
// own loader and prints {"courses": N, "lessons": M}, or the error (exit 1).

#include "app/core/Catalogue.h"
#include "app/platform/ZorviError.h"
#include "tools/zorvi-tool/Command.h"

#include <QFile>
#include <cstdio>

namespace zorvi::tool {
namespace {

int runCatalogue(const QStringList &args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: zorvi-tool catalogue FILE\n");
        return 2;
    }
    QFile file(args[0]);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s\n", QStringLiteral("Soubor %1 nelze otevřít: %2").arg(args[0], file.errorString()).toUtf8().constData());
        return 1;
    }
    try {
        const auto courses = parseCatalogue(QString::fromUtf8(file.readAll()));
        size_t lessons = 0;
        for (const auto &course : courses)
            lessons += course.lessons.size();
        std::printf("{\"courses\": %zu, \"lessons\": %zu}\n", courses.size(), lessons);
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", displayText(error).toUtf8().constData());
        return 1;
    }
}

const Registration registration{"catalogue", "FILE: load a lesson catalogue, print its course and lesson counts", &runCatalogue};

} // namespace
} // namespace zorvi::tool
