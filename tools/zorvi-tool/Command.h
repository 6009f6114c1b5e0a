#pragma once

// Subcommands of zorvi-tool register themselves from their own source file:
//   static const zorvi::tool::Registration reg{"check", "reads JSON lines ...", &runCheck};

#include <QStringList>
#include <functional>
#include <map>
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

} // namespace zorvi::tool
