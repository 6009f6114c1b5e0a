#pragma once

#include <cstdio>

namespace zorvi::host {

// The system calls the console set-up needs, so that its order can be tested
// without a debugger or a parent console.
class ConsoleSystem {
public:
    virtual ~ConsoleSystem() = default;
    virtual bool attachToParentConsole() = 0;
    virtual bool debuggerPresent() = 0;
    virtual bool createConsole() = 0;
    // Reopens `stream` on the console; false when that fails.
    virtual bool reopenOnConsole(std::FILE *stream) = 0;
    // Makes `stream`'s descriptor a duplicate of standard output's.
    virtual void duplicateOutputOnto(std::FILE *stream) = 0;
    virtual void synchroniseStandardStreams() = 0;
    virtual void resynchroniseEngineStreams() = 0;
};

// Output goes to the console of the process that started this one; failing
// that, and only under a debugger, to a console of its own. Without either,
// output is discarded.
void setUpConsole(ConsoleSystem &system);

// The real calls: Win32, the C and C++ runtimes and the engine.
ConsoleSystem &systemConsole();

} // namespace zorvi::host
