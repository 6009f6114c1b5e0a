// zorvi-tool: commands for lesson authors and support. Each subcommand lives
// in its own file and registers itself in the table of Command.h.

#include "tools/zorvi-tool/Command.h"

#include <QCoreApplication>
#include <cstdio>
#include <new>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    auto &table = zorvi::tool::commands();
    if (args.isEmpty() || !table.contains(args.first().toStdString())) {
        std::fprintf(stderr, "usage: zorvi-tool COMMAND [ARGS]\n\ncommands:\n");
        for (const auto &[name, info] : table)
            std::fprintf(stderr, "  %-14s %s\n", name.c_str(), info.summary.c_str());
        return 2;
    }
    const std::string name = args.takeFirst().toStdString();
    try {
        return table.at(name).run(args);
    } catch (const std::bad_alloc &) {
        // An input too large for the memory at hand is a failure to report, not a crash.
        std::fprintf(stderr, "zorvi-tool %s: %s\n", name.c_str(),
                     QStringLiteral("na zpracování vstupu nestačí paměť.").toUtf8().constData());
        return 1;
    }
}
