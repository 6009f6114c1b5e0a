// zorvi-tool: commands for lesson authors and support. Each subcommand lives
// in its own file and registers itself in the table of Command.h.

#include "plugins/web_view/WebViewPlugin.h"
#include "tools/zorvi-tool/Command.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <cstdio>
#include <memory>
#include <new>

int main(int argc, char **argv) {
    auto &table = zorvi::tool::commands();
    const auto command = argc > 1 ? table.find(argv[1]) : table.end();
    std::unique_ptr<QCoreApplication> app;
    if (command != table.end() && command->second.needsWebEngine) {
        // No display needed: the pages run off screen.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // The engine's report of its graphics set-up is noise between the
        // messages about bad input lines.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext*=false"));
        zorvi::registerWebViewSchemes();
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    if (command == table.end()) {
        std::fprintf(stderr, "usage: zorvi-tool COMMAND [ARGS]\n\ncommands:\n");
        for (const auto &[name, info] : table)
            std::fprintf(stderr, "  %-14s %s\n", name.c_str(), info.summary.c_str());
        return 2;
    }
    try {
        return command->second.run(app->arguments().mid(2));
    } catch (const std::bad_alloc &) {
        // An input too large for the memory at hand is a failure to report, not a crash.
        std::fprintf(stderr, "zorvi-tool %s: %s\n", command->first.c_str(),
                     QStringLiteral("na zpracování vstupu nestačí paměť.").toUtf8().constData());
        return 1;
    }
}
