// The console set-up's order of calls, through its seam: a debugger and a
// parent console's absence cannot be arranged under Wine.
#include "host/win32/Console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks which calls setUpConsole makes, and in what order, against a fake that touches no real
// console. Each overridden call appends its text to `calls` and answers with a preset flag, so one
// table row fixes both the answers and the full sequence they must lead to. The test makes a fresh
// fake for each row, so nothing recorded carries over.
class RecordingConsole final : public zorvi::host::ConsoleSystem {
public:
    bool attaches = false;
    bool debugged = false;
    bool creates = true;
    bool reopens = true;
    std::vector<std::string> calls;

    bool attachToParentConsole() override { return record("attach", attaches); }
    bool debuggerPresent() override { return record("debugger", debugged); }
    bool createConsole() override { return record("create", creates); }
    bool reopenOnConsole(std::FILE *stream) override { return record(std::string("reopen ") + name(stream), reopens); }
    void duplicateOutputOnto(std::FILE *stream) override { record(std::string("dup ") + name(stream), true); }
    void synchroniseStandardStreams() override { record("sync", true); }
    void resynchroniseEngineStreams() override { record("engine resync", true); }

private:
    // Records before answering, so a step that reports failure still has its place in the
    // sequence.
    bool record(const std::string &call, bool result) {
        calls.push_back(call);
        return result;
    }
    // Any stream but stdout and stderr is recorded as "?", which no row expects, so touching one
    // fails the comparison.
    static const char *name(std::FILE *stream) { return stream == stdout ? "stdout" : stream == stderr ? "stderr" : "?"; }
};

} // namespace

TEST(Win32Console, attachesToTheParentOrOpensItsOwnOnlyUnderADebugger) {
    struct Case {
        const char *name;
        bool attaches, debugged, creates, reopens;
        std::vector<std::string> calls;
    };
    // With `reopens` false, each failed reopen must be followed by its own dup before the next
    // stream is tried.
    const std::vector<Case> cases = {
        {"parent console", true, false, true, true, {"attach"}},
        {"parent console under a debugger", true, true, true, true, {"attach"}},
        {"neither", false, false, true, true, {"attach", "debugger"}},
        {"debugger",
         false,
         true,
         true,
         true,
         {"attach", "debugger", "create", "reopen stdout", "reopen stderr", "sync", "engine resync"}},
        {"debugger, streams not reopened",
         false,
         true,
         true,
         false,
         {"attach", "debugger", "create", "reopen stdout", "dup stdout", "reopen stderr", "dup stderr", "sync",
          "engine resync"}},
        {"debugger, no console to be had", false, true, false, true, {"attach", "debugger", "create"}},
    };
    for (const Case &c : cases) {
        RecordingConsole console;
        console.attaches = c.attaches;
        console.debugged = c.debugged;
        console.creates = c.creates;
        console.reopens = c.reopens;
        zorvi::host::setUpConsole(console);
        // Compares the whole list, so an extra, missing or swapped call fails.
        EXPECT_EQ(console.calls, c.calls) << c.name;
    }
}
