#pragma once

// ECMAScript regular expressions (syntax and matching semantics, UTF-16, no
// Unicode mode) on the JavaScript engine of QtQml.
//
// The engine runs on a helper thread owned by the calling thread, so a pattern
// that backtracks without end (its matcher cannot be interrupted) costs a time
// budget and a failure, never a frozen caller: the stuck helper is abandoned
// and a fresh one takes over. Compiled patterns are cached per helper.
//
// Dot-matches-all is emulated: the engine knows no `s` flag, so `.` outside a
// character class is rewritten to `[\s\S]` (same meaning without Unicode mode).

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QJSEngine;
class QJSValue;

namespace zorvi {

struct RegexOptions {
    bool ignoreCase = false;
    bool dotAll = false;    // `.` also matches line terminators
    bool multiline = false; // `^` and `$` at every line start and end
};

enum class RegexStatus {
    Ok,
    Invalid,   // the pattern does not compile, or running it raised an error
    Exhausted, // the run did not finish within the time budget
};

template <typename T>
struct RegexResult {
    T value{};
    RegexStatus status = RegexStatus::Ok;
    QString error; // engine message when not Ok

    bool ok() const { return status == RegexStatus::Ok; }
};

struct RegexMatch {
    qsizetype start = 0; // UTF-16 offset
    QStringList groups;  // [0] the whole match; a group that did not take part is a null QString
};

// `.` outside character classes becomes `[\s\S]`; escapes and classes are kept.
QString rewriteDotAll(const QString &pattern);

// Thrown inside a step when a pattern is invalid or the engine raised an error.
struct RegexFault {
    QString message;
};

// Worker-side view of the engine, handed to the steps of a guarded run. Valid
// only inside the step; every call throws RegexFault on an engine error.
class RegexContext {
public:
    virtual ~RegexContext() = default;
    virtual bool search(const QString &pattern, RegexOptions options, const QString &text) = 0;
    // Every match replaced by `replacement`, taken literally (no `$` expansion).
    virtual QString replaceAll(const QString &pattern, RegexOptions options, const QString &text,
                               const QString &replacement) = 0;
    virtual QList<RegexMatch> matchAll(const QString &pattern, RegexOptions options, const QString &text) = 0;
    // A JavaScript function given by its source text (compiled once per helper),
    // called with `args` (texts, or compiled patterns passed as regex(...)).
    // Returns the function's result converted to a QVariant.
    virtual QVariant call(const QString &functionSource, const QVariantList &args) = 0;
    // A compiled pattern as an argument of call(); `global` adds the g flag.
    virtual QVariant regex(const QString &pattern, RegexOptions options, bool global) = 0;
};

struct StepOutcome {
    RegexStatus status = RegexStatus::Ok;
    QVariant value;
    QString error;
};

// One step of a guarded run. `prior` holds the outcomes of the steps before it.
using RegexStep = std::function<QVariant(RegexContext &, const std::vector<StepOutcome> &prior)>;

// Runs the steps in order on the calling thread's helper, each within the
// thread's budget (regexStepBudget).
// A step that throws RegexFault is Invalid; one that overruns is Exhausted and
// the next steps go on on a fresh helper. Blocks until every step has an outcome.
std::vector<StepOutcome> runRegexSteps(std::vector<RegexStep> steps);

// Makes the calling thread run its own steps from now on, instead of handing
// them to a helper thread: no thread to wake for each run, and no second
// processor whose caches went cold while it idled. Only for a thread whose
// process may end when a step runs away (the check helper's): a watchdog
// thread keeps the budget, and when a step overruns it, `overran` is called
// there, once; the stuck thread never comes back from that step, and
// `overran` must end the process.
void runRegexStepsHere(std::function<void()> overran);

// The time a single step may take before it is given up (per thread).
std::chrono::milliseconds regexStepBudget();
void setRegexStepBudget(std::chrono::milliseconds budget);

// How many helpers of this process have been given up so far, by any thread.
// Their threads may still be running.
long regexHelpersGivenUp();

// One pattern with its options, for single calls.
class EcmaRegex {
public:
    explicit EcmaRegex(QString pattern, RegexOptions options = {});

    const QString &pattern() const { return m_pattern; }
    RegexOptions options() const { return m_options; }

    RegexResult<bool> search(const QString &text) const;
    RegexResult<QString> replaceAll(const QString &text, const QString &replacement) const;
    RegexResult<QList<RegexMatch>> matchAll(const QString &text) const;

private:
    QString m_pattern;
    RegexOptions m_options;
};

} // namespace zorvi
