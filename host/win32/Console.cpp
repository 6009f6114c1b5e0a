/*
 * Gives the process a console for its output when a debugger runs it without a parent console.
 * setUpConsole decides the steps through the ConsoleSystem interface, and Win32Console turns each
 * into a system call. The C streams are redirected first, and only then are the C++ and engine
 * streams brought into line with them.
 */
#include "host/win32/Console.h"

#include "runtime/zorvi_runtime.h"

#include <windows.h>

#include <io.h>

#include <iostream>

namespace zorvi::host {

void setUpConsole(ConsoleSystem &system) {
    if (system.attachToParentConsole() || !system.debuggerPresent())
        return;
    if (!system.createConsole())
        return;
    // stdout goes first, because the fallback for stderr copies stdout's descriptor, which by then
    // should be on the new console.
    for (std::FILE *stream : {stdout, stderr})
        if (!system.reopenOnConsole(stream))
            system.duplicateOutputOnto(stream);
    system.synchroniseStandardStreams();
    system.resynchroniseEngineStreams();
}

namespace {

class Win32Console final : public ConsoleSystem {
public:
    bool attachToParentConsole() override { return AttachConsole(ATTACH_PARENT_PROCESS); }
    bool debuggerPresent() override { return IsDebuggerPresent(); }
    bool createConsole() override { return AllocConsole(); }
    bool reopenOnConsole(std::FILE *stream) override {
        std::FILE *reopened = nullptr;
        return freopen_s(&reopened, "CONOUT$", "w", stream) == 0;
    }
    void duplicateOutputOnto(std::FILE *stream) override { _dup2(_fileno(stdout), _fileno(stream)); }
    void synchroniseStandardStreams() override { std::ios::sync_with_stdio(); }
    void resynchroniseEngineStreams() override { ZorviRuntimeResyncOutputStreams(); }
};

} // namespace

ConsoleSystem &systemConsole() {
    static Win32Console console;
    return console;
}

} // namespace zorvi::host
