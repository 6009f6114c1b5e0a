#pragma once

// Subcommands of zorvi-tool register themselves from their own source file:
//   static const zorvi::tool::Registration reg{"check", "reads JSON lines ...", &runCheck};

#include <QFile>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace zorvi::tool {

// Arguments after the subcommand name; returns the process exit code.
using CommandFn = std::function<int(const QStringList &args)>;

struct CommandInfo {
    std::string summary;
    CommandFn run;
    // Runs pages in the web engine (off screen): the tool then starts a
    // window-system application on the offscreen platform.
    bool needsWebEngine = false;
};

inline std::map<std::string, CommandInfo> &commands() {
    static std::map<std::string, CommandInfo> table;
    return table;
}

struct Registration {
    Registration(const std::string &name, std::string summary, CommandFn run, bool needsWebEngine = false) {
        commands()[name] = CommandInfo{std::move(summary), std::move(run), needsWebEngine};
    }
};

// The text of a file (UTF-8), or none after printing why it cannot be read.
inline std::optional<QString> readTextFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s\n", QStringLiteral("Soubor %1 nelze otevřít: %2").arg(path, file.errorString()).toUtf8().constData());
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace zorvi::tool
