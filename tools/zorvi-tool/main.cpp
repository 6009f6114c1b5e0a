// zorvi-tool: commands for lesson authors and support. Each subcommand lives
// in its own file and registers itself in the table of Command.h.

#include "tools/zorvi-tool/Command.h"

#include <QCoreApplication>
#include <cstdio>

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
    return table.at(name).run(args);
}
