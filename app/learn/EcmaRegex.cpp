/*
 * Runs regular expressions on a JavaScript engine under a time budget for each step. runRegexSteps
 * hands its steps to a helper thread owned by the calling thread, which runs them in order through
 * an EngineContext and posts every outcome in a shared Run. When a step makes no progress within
 * the budget, it is marked Exhausted, its helper is detached and a fresh helper goes on with the
 * next step. A thread that called runRegexStepsHere runs its steps itself, timed by a Watchdog.
 * The EcmaRegex methods take the same path with a single step.
 */
#include "app/learn/EcmaRegex.h"

#include <QHash>
#include <QJSEngine>
#include <QJSValue>

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <atomic>
#include <exception>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace zorvi {

namespace {

// A placeholder for a compiled RegExp in the arguments of call(): its index in
// EngineContext::m_args. It holds only within the step that made it and only until the next
// call(), as both ends empty that list.
struct RegexArg {
    int index = -1;
};

} // namespace
} // namespace zorvi

// The macro has to stand at global scope, so the namespaces close above it and open again below.
Q_DECLARE_METATYPE(zorvi::RegexArg)

namespace zorvi {

// Gives "." its dot-all meaning by rewriting the source, so flagsOf needs no flag for it. Escaped
// dots and dots in a class are literal and stay: "a.b\.[.]" becomes "a[\s\S]b\.[.]".
QString rewriteDotAll(const QString &pattern) {
    static const QString any = QStringLiteral("[\\s\\S]");
    QString out;
    out.reserve(pattern.size() + 16);
    bool inClass = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\\') {
            out += c;
            // Taking the escaped character along with its backslash also keeps "\[" from opening a
            // class and "\]" from closing one.
            if (i + 1 < pattern.size())
                out += pattern[++i];
        } else if (inClass) {
            out += c;
            if (c == u']')
                inClass = false;
        } else if (c == u'[') {
            // Without Unicode mode the first unescaped `]` always ends a class
            // (`[]` is the empty class, `[^]` any character).
            out += c;
            inClass = true;
        } else if (c == u'.') {
            out += any;
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

QString flagsOf(RegexOptions o, bool global) {
    QString f;
    if (global)
        f += u'g';
    if (o.ignoreCase)
        f += u'i';
    if (o.multiline)
        f += u'm';
    return f;
}

constexpr int kCacheCapacity = 128;

// Flags are fixed when a RegExp is compiled, so the same pattern with other options is an entry of
// its own.
struct CacheKey {
    QString pattern;
    int options = 0; // bits: ignore case, dot-all, multi-line, global
    bool operator==(const CacheKey &) const = default;
};

size_t qHash(const CacheKey &k, size_t seed = 0) { return qHashMulti(seed, k.pattern, k.options); }

// The engine and its caches; lives on a helper thread and is used only there.
class EngineContext final : public RegexContext {
public:
    // The script functions catch exceptions and return their text, so the type of the result tells
    // success from failure: a string is an error. This is why m_replace wraps its own string
    // result in an array.
    explicit EngineContext(QJSEngine &engine) : m_engine(engine) {
        m_compile = fn(QStringLiteral(
            "(function (p, f) { try { return new RegExp(p, f); } catch (e) { return String(e); } })"));
        m_test = fn(QStringLiteral(
            "(function (r, s) { try { return r.test(s); } catch (e) { return String(e); } })"));
        // Each "$" of the replacement is doubled first, so that the text goes in literally: "$1"
        // is passed on as "$$1" and inserted as "$1", not as the first group.
        m_replace = fn(QStringLiteral(
            "(function (r, s, t) { try { r.lastIndex = 0; return [s.replace(r, t.replace(/\\$/g, '$$$$'))]; }"
            " catch (e) { return String(e); } })"));
        // Flat result: index, group count, then the groups (null for one that did not take part).
        m_matchAll = fn(QStringLiteral(
            "(function (r, s) { try { var out = [], m; r.lastIndex = 0;"
            " while ((m = r.exec(s)) !== null) {"
            "   out.push(m.index, m.length);"
            "   for (var i = 0; i < m.length; ++i) out.push(m[i] === undefined ? null : m[i]);"
            "   if (m[0].length === 0) r.lastIndex++;"
            " } return out; } catch (e) { return String(e); } })"));
    }

    bool search(const QString &pattern, RegexOptions options, const QString &text) override {
        // Compiled without "g": a global RegExp remembers lastIndex between calls of test(), and a
        // cached one could start its next search in the middle of the text.
        QJSValue re = compiled(pattern, options, false);
        QJSValue r = invoke(m_test, {re, QJSValue(text)});
        if (!r.isBool())
            throw RegexFault{r.toString()};
        return r.toBool();
    }

    QString replaceAll(const QString &pattern, RegexOptions options, const QString &text,
                       const QString &replacement) override {
        QJSValue re = compiled(pattern, options, true);
        QJSValue r = invoke(m_replace, {re, QJSValue(text), QJSValue(replacement)});
        if (!r.isArray())
            throw RegexFault{r.toString()};
        return r.property(0).toString();
    }

    // Unpacks the flat array of m_matchAll. For "(a)(b)?" on "ca" it is 1, 3, "a", "a", null: one
    // match at 1 with three groups, the last a null QString because it took no part. The script
    // moves lastIndex on by one after an empty match; without that, exec would find the same place
    // for ever.
    QList<RegexMatch> matchAll(const QString &pattern, RegexOptions options, const QString &text) override {
        QJSValue re = compiled(pattern, options, true);
        QJSValue r = invoke(m_matchAll, {re, QJSValue(text)});
        if (!r.isArray())
            throw RegexFault{r.toString()};
        QList<RegexMatch> out;
        const quint32 n = r.property(QStringLiteral("length")).toUInt();
        for (quint32 i = 0; i + 1 < n;) {
            RegexMatch m;
            m.start = qsizetype(r.property(i++).toNumber());
            const quint32 groups = r.property(i++).toUInt();
            for (quint32 g = 0; g < groups && i < n; ++g, ++i) {
                QJSValue v = r.property(i);
                m.groups.append(v.isNull() ? QString() : v.toString());
            }
            out.append(std::move(m));
        }
        return out;
    }

    // Evaluates the function source once and keeps the function under its full text, so a repeated
    // check skips the parsing. Placeholders made by regex() in the same step are swapped for their
    // RegExp objects, and other arguments are converted by the engine. Source that does not give a
    // function ends in a RegexFault.
    QVariant call(const QString &functionSource, const QVariantList &args) override {
        auto it = m_functions.constFind(functionSource);
        if (it == m_functions.constEnd()) {
            QJSValue f = m_engine.evaluate(functionSource);
            clearError();
            if (!f.isCallable())
                throw RegexFault{f.toString()};
            it = m_functions.insert(functionSource, f);
        }
        QJSValueList jsArgs;
        jsArgs.reserve(args.size());
        for (const QVariant &a : args) {
            if (a.metaType() == QMetaType::fromType<RegexArg>())
                jsArgs.append(m_args.at(a.value<RegexArg>().index));
            else
                jsArgs.append(m_engine.toScriptValue(a));
        }
        QJSValue r = invoke(*it, jsArgs);
        m_args.clear();
        return r.toVariant();
    }

    QVariant regex(const QString &pattern, RegexOptions options, bool global) override {
        m_args.append(compiled(pattern, options, global));
        return QVariant::fromValue(RegexArg{int(m_args.size() - 1)});
    }

    // Runs after each step, also after one that threw between regex() and the end of call(), so
    // that no compiled argument is carried into the next step.
    void endStep() { m_args.clear(); }

private:
    QJSValue fn(const QString &source) {
        QJSValue f = m_engine.evaluate(source);
        Q_ASSERT(f.isCallable());
        return f;
    }

    void clearError() {
        if (m_engine.hasError())
            m_engine.catchError();
    }

    // A call can fail in three ways: an error object as its result, an error pending in the
    // engine, or an interruption. The pending error is cleared before the throw, or the next call
    // would look failed too. An interrupted engine stays so, and further calls on it fail as well.
    QJSValue invoke(const QJSValue &f, const QJSValueList &args) {
        QJSValue r = f.call(args);
        const bool failed = r.isError() || m_engine.hasError() || m_engine.isInterrupted();
        clearError();
        if (failed)
            throw RegexFault{r.toString()};
        return r;
    }

    // Compiled RegExp objects, least recently used first out.
    QJSValue compiled(const QString &pattern, RegexOptions options, bool global) {
        // One bit per option: ignore case, dot-all and global together give 1 + 2 + 8 = 11.
        const CacheKey key{pattern, int(options.ignoreCase) | int(options.dotAll) << 1 |
                                        int(options.multiline) << 2 | int(global) << 3};
        auto hit = m_cacheIndex.constFind(key);
        if (hit != m_cacheIndex.constEnd()) {
            // splice moves the list node without invalidating iterators, so the ones held in
            // m_cacheIndex still point to their entries.
            m_lru.splice(m_lru.begin(), m_lru, *hit);
            return checked(m_lru.front().second);
        }
        if (groupNesting(pattern) > kMaxGroupNesting)
            throw RegexFault{QStringLiteral("groups nested deeper than %1 levels").arg(kMaxGroupNesting)};
        const QString source = options.dotAll ? rewriteDotAll(pattern) : pattern;
        QJSValue re = invoke(m_compile, {QJSValue(source), QJSValue(flagsOf(options, global))});
        // A pattern that did not compile is stored as well, as its error text. A later hit then
        // throws the same fault through checked() without compiling again.
        m_lru.emplace_front(key, re);
        m_cacheIndex.insert(key, m_lru.begin());
        if (m_lru.size() > kCacheCapacity) {
            // The index entry goes first, because its key is read from the list node that pop_back
            // destroys.
            m_cacheIndex.remove(m_lru.back().first);
            m_lru.pop_back();
        }
        return checked(re);
    }

    // The engine's compiler recurses on nested groups and ends the process on
    // a deep enough pattern: such a pattern is refused before it gets there.
    static constexpr int kMaxGroupNesting = 200;

    // Returns the greatest number of groups open at once, counting every kind of "(" outside
    // classes and escapes: "((a)(b))[(]" gives 2. A stray ")" does not take the depth below zero,
    // which would hide later nesting.
    static int groupNesting(const QString &pattern) {
        int depth = 0, deepest = 0;
        bool inClass = false;
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            const QChar c = pattern[i];
            if (c == u'\\') {
                ++i; // an escaped character is never a group or a class bracket
            } else if (inClass) {
                inClass = c != u']';
            } else if (c == u'[') {
                inClass = true;
            } else if (c == u'(') {
                deepest = std::max(deepest, ++depth);
            } else if (c == u')' && depth > 0) {
                --depth;
            }
        }
        return deepest;
    }

    static QJSValue checked(const QJSValue &re) {
        if (re.isString()) // the compile helper hands back the SyntaxError's text
            throw RegexFault{re.toString()};
        return re;
    }

    // Only a reference: the engine has to outlive this context, so owners declare it before the
    // context.
    QJSEngine &m_engine;
    QJSValue m_compile, m_test, m_replace, m_matchAll;
    // The most recently used entry is at the front; m_cacheIndex points into this list, and the
    // two change together.
    std::list<std::pair<CacheKey, QJSValue>> m_lru;
    QHash<CacheKey, std::list<std::pair<CacheKey, QJSValue>>::iterator> m_cacheIndex;
    QHash<QString, QJSValue> m_functions;
    QJSValueList m_args;
};

// One guarded run: its steps and their outcomes, shared by the caller and
// whichever helper works on it. `attempt` changes when a stuck helper is given
// up, so a late result of that helper is dropped.
struct Run {
    std::atomic<size_t> done{0}; // mirrors `next`, for waiting without the lock
    std::mutex m;
    std::condition_variable cv;
    std::vector<RegexStep> steps;
    std::vector<StepOutcome> outcomes;
    // The first step without a final outcome. It only grows, whether a helper finishes a step or
    // the caller gives one up.
    size_t next = 0;
    int attempt = 0;
};

// Owned jointly by a Helper and its thread, so that a detached thread still has its state after
// the Helper is gone. The mutex guards the fields; hasRun is only a hint for spinning without it.
struct HelperState {
    std::atomic<bool> hasRun{false};
    std::mutex m;
    std::condition_variable cv;
    bool sleeping = false;
    long threadId = 0; // the system's id of the helper thread
    std::shared_ptr<Run> run;
    int attempt = 0;
    bool stop = false;
    // Set by the helper thread once its engine exists and set back to null under the lock before
    // the engine is destroyed.
    QJSEngine *engine = nullptr;
};

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Waits a little without sleeping: a thread woken from sleep costs tens of
// microseconds, more than a typical check takes.
template <typename Ready>
bool spinUntil(Ready ready, std::chrono::microseconds limit) {
    // The clock is read only after 64 looks at the condition. Both callers ignore the result and
    // look again under their lock, so running out of time here merely leads to a normal sleep.
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready())
                return true;
            cpuRelax();
        }
        if (std::chrono::steady_clock::now() >= until)
            return ready();
    }
}

constexpr std::chrono::microseconds kHelperSpin{200};
constexpr std::chrono::microseconds kCallerSpin{500};

// Turns every exception into an Invalid outcome, since one that escaped on a helper thread would
// end the process. Exhausted never comes from here, because a stuck step does not return.
StepOutcome runStep(const RegexStep &step, EngineContext &ctx, const std::vector<StepOutcome> &prior) {
    StepOutcome out;
    try {
        out.value = step(ctx, prior);
    } catch (const RegexFault &f) {
        out.status = RegexStatus::Invalid;
        out.error = f.message;
    } catch (const std::exception &e) {
        out.status = RegexStatus::Invalid;
        out.error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        out.status = RegexStatus::Invalid;
        out.error = QStringLiteral("unknown failure");
    }
    ctx.endStep();
    return out;
}

// Works through the run from run.next on, until no step is left or the caller has moved on to
// another attempt.
void work(Run &run, int attempt, EngineContext &ctx) {
    for (;;) {
        size_t i;
        std::vector<StepOutcome> prior;
        {
            std::lock_guard lock(run.m);
            if (run.attempt != attempt || run.next >= run.steps.size())
                return;
            i = run.next;
            // A copy, because the caller may write or move out the outcomes while a given-up
            // helper is still reading its own.
            prior.assign(run.outcomes.begin(), run.outcomes.begin() + qsizetype(i));
        }
        // Runs without the lock, so that the caller can time the step and give it up meanwhile.
        // The list of steps itself does not change once the run has started.
        StepOutcome out = runStep(run.steps[i], ctx, prior);
        std::lock_guard lock(run.m);
        // The caller may have given this step up while it ran. Its Exhausted outcome then stands,
        // and `next` must not be set back.
        if (run.attempt != attempt)
            return;
        run.outcomes[i] = std::move(out);
        run.next = i + 1;
        run.done.store(run.next, std::memory_order_release);
        run.cv.notify_all();
    }
}

long currentThreadId() {
#if defined(Q_OS_LINUX)
    return long(syscall(SYS_gettid));
#elif defined(Q_OS_WIN)
    return long(GetCurrentThreadId());
#else
    // Zero stands for no known id, and lowerPriority then does nothing.
    return 0;
#endif
}

// The body of a helper thread. The engine is created here because it belongs to the thread that
// uses it, and before the context that refers to it.
void helperLoop(std::shared_ptr<HelperState> st) {
    QJSEngine engine;
    EngineContext ctx(engine);
    {
        std::lock_guard lock(st->m);
        st->engine = &engine;
        st->threadId = currentThreadId();
    }
    for (;;) {
        std::shared_ptr<Run> run;
        int attempt;
        spinUntil([&] { return st->hasRun.load(std::memory_order_acquire); }, kHelperSpin);
        {
            std::unique_lock lock(st->m);
            // Set under the same lock in which start() reads it. A run handed over earlier is seen
            // by the wait's condition, and a later one finds `sleeping` true and notifies, so no
            // wake-up is lost.
            st->sleeping = true;
            st->cv.wait(lock, [&] { return st->stop || st->run; });
            st->sleeping = false;
            st->hasRun.store(false, std::memory_order_relaxed);
            if (st->stop) {
                st->engine = nullptr;
                return;
            }
            run = std::move(st->run);
            attempt = st->attempt;
        }
        work(*run, attempt, ctx);
    }
}

// The matcher itself cannot be stopped: a given-up helper goes on at the
// lowest priority, so that it takes only time nobody else wants.
void lowerPriority(long threadId) {
    if (threadId == 0)
        return;
#if defined(Q_OS_LINUX)
    // On Linux a thread id given here changes that thread alone; 19 is the lowest priority.
    setpriority(PRIO_PROCESS, id_t(threadId), 19);
#elif defined(Q_OS_WIN)
    if (HANDLE h = OpenThread(THREAD_SET_INFORMATION, FALSE, DWORD(threadId))) {
        SetThreadPriority(h, THREAD_PRIORITY_IDLE);
        CloseHandle(h);
    }
#endif
}

// A helper thread with its engine. Abandoning it lets the thread finish its
// stuck step on its own and end.
class Helper {
public:
    Helper() : m_state(std::make_shared<HelperState>()), m_thread(helperLoop, m_state) {}
    // Waits for an idle helper to end. After abandon() the thread is detached and no longer
    // joinable, so a stuck matcher does not hold up the destructor.
    ~Helper() {
        {
            std::lock_guard lock(m_state->m);
            m_state->stop = true;
        }
        m_state->cv.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    // Hands over one run; the slot holds a single run, so the earlier one has to be through. The
    // notification is left out while the helper is still spinning, as it will find the run by
    // itself.
    void start(std::shared_ptr<Run> run, int attempt) {
        bool wake;
        {
            std::lock_guard lock(m_state->m);
            m_state->run = std::move(run);
            m_state->attempt = attempt;
            m_state->hasRun.store(true, std::memory_order_release);
            wake = m_state->sleeping;
        }
        if (wake)
            m_state->cv.notify_all();
    }

    void abandon() {
        std::lock_guard lock(m_state->m);
        m_state->stop = true;
        // Under this lock the pointer is either null or refers to a living engine, because
        // helperLoop resets it under the same lock before it returns.
        if (m_state->engine)
            m_state->engine->setInterrupted(true); // ends any script loop around the matcher
        lowerPriority(m_state->threadId);
        m_thread.detach();
    }

private:
    std::shared_ptr<HelperState> m_state;
    std::thread m_thread;
};

// The budget of the steps a thread runs itself. Arming it costs a wake-up
// only when it sleeps without a deadline, that is once after a pause: while
// steps keep coming it sleeps until the deadline it knows and looks again.
class Watchdog {
public:
    Watchdog(std::function<void()> overran, long threadId)
        : m_overran(std::move(overran)), m_threadId(threadId), m_thread([this] { watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(m_m);
            m_stop = true;
        }
        m_cv.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    // Example with a budget of 1000 ms: a step armed at 0 ends at 5, and the next is armed at 10.
    // The watchdog already sleeps until 1000, earlier than the new deadline of 1010, so it is not
    // woken; at 1000 it sees the new deadline and sleeps on.
    void arm(std::chrono::milliseconds budget) {
        std::lock_guard lock(m_m);
        m_deadline = std::chrono::steady_clock::now() + budget;
        m_armed = true;
        if (!m_waitingUntil || m_deadline < *m_waitingUntil)
            m_cv.notify_all();
    }

    // False when the step was given up meanwhile.
    bool disarm() {
        std::lock_guard lock(m_m);
        m_armed = false;
        // The lock settles a close finish: either the watchdog finds the step disarmed, or it has
        // set m_gaveUp first and the step counts as overrun even though it returned.
        return !m_gaveUp;
    }

private:
    // Decides everything anew from the fields after each wake-up, so early or spurious ones do no
    // harm. It gives up at most once and then ends.
    void watch() {
        std::unique_lock lock(m_m);
        while (!m_stop) {
            if (!m_armed) {
                m_waitingUntil.reset();
                m_cv.wait(lock);
            } else if (std::chrono::steady_clock::now() >= m_deadline) {
                m_gaveUp = true;
                lowerPriority(m_threadId);
                // The callback runs without the lock, so a step that ends just now can still get
                // through disarm() and learn that it was given up.
                lock.unlock();
                m_overran();
                return;
            } else {
                m_waitingUntil = m_deadline;
                m_cv.wait_until(lock, m_deadline);
            }
        }
    }

    std::function<void()> m_overran;
    long m_threadId;
    std::mutex m_m;
    std::condition_variable m_cv;
    std::chrono::steady_clock::time_point m_deadline;
    std::optional<std::chrono::steady_clock::time_point> m_waitingUntil; // none: asleep until armed
    bool m_armed = false;
    bool m_gaveUp = false;
    bool m_stop = false;
    std::thread m_thread; // last: it starts once the rest is there
};

// A thread that runs its steps itself: its engine and its watchdog.
struct Here {
    // The thread id is taken here, on the thread to be watched; within the watchdog's own thread
    // it would be the wrong one.
    explicit Here(std::function<void()> overran) : ctx(engine), watchdog(std::move(overran), currentThreadId()) {}
    QJSEngine engine;
    EngineContext ctx;
    Watchdog watchdog;
};

// Counts over all threads of the process, while the helper, the engine and the budget below belong
// to each calling thread.
std::atomic<long> g_givenUp{0};

thread_local std::unique_ptr<Helper> t_helper;
thread_local std::unique_ptr<Here> t_here;
thread_local std::chrono::milliseconds t_budget{1000};

// Runs the steps on the calling thread, each with a full budget. The outcomes so far are passed on
// without a copy, as no other thread touches them. An overrun never reaches the caller as an
// Exhausted outcome, because this function then does not return.
std::vector<StepOutcome> runHere(Here &here, std::vector<RegexStep> steps) {
    std::vector<StepOutcome> outcomes;
    outcomes.reserve(steps.size());
    for (const RegexStep &step : steps) {
        here.watchdog.arm(t_budget);
        StepOutcome out = runStep(step, here.ctx, outcomes);
        if (!here.watchdog.disarm()) {
            // Given up: the watchdog answers for this thread and ends the process.
            for (;;)
                std::this_thread::sleep_for(std::chrono::hours(1));
        }
        outcomes.push_back(std::move(out));
    }
    return outcomes;
}

// Makes the helper on first use and again after one was given up; the new one starts with a new
// engine and empty caches.
Helper &helper() {
    if (!t_helper)
        t_helper = std::make_unique<Helper>();
    return *t_helper;
}

} // namespace

std::chrono::milliseconds regexStepBudget() { return t_budget; }
// Applies to the calling thread alone.
void setRegexStepBudget(std::chrono::milliseconds budget) { t_budget = budget; }
long regexHelpersGivenUp() { return g_givenUp.load(std::memory_order_relaxed); }

// Switches the calling thread over to running its steps itself. `overran` is called on the
// watchdog's thread and has to end the process, since the overrun thread only sleeps from then on.
void runRegexStepsHere(std::function<void()> overran) { t_here = std::make_unique<Here>(std::move(overran)); }

std::vector<StepOutcome> runRegexSteps(std::vector<RegexStep> steps) {
    if (t_here)
        return runHere(*t_here, std::move(steps));
    auto run = std::make_shared<Run>();
    // Sized in advance, because helpers store outcomes by index.
    run->outcomes.resize(steps.size());
    run->steps = std::move(steps);
    if (run->steps.empty())
        return {};
    helper().start(run, 0);
    const size_t total = run->steps.size();
    spinUntil([&] { return run->done.load(std::memory_order_acquire) == total; }, kCallerSpin);
    std::unique_lock lock(run->m);
    while (run->next < run->steps.size()) {
        const size_t seen = run->next;
        // The condition compares with `seen`, so progress begins a new wait with the full budget.
        // The lock is free during the wait, which lets the helper post its outcomes. For a new
        // helper the time also covers the start of its thread and engine.
        if (run->cv.wait_for(lock, t_budget, [&] { return run->next != seen; }))
            continue;
        // The step at `seen` is stuck in the matcher: give its helper up.
        run->outcomes[seen].status = RegexStatus::Exhausted;
        run->outcomes[seen].error = QStringLiteral("time budget exhausted");
        // If step 1 of steps 0 to 2 is stuck, `next` becomes 2 and `attempt` 1. The new helper
        // starts at step 2 and sees the Exhausted outcome among the prior ones, while the old
        // helper, still on attempt 0, drops its result.
        run->next = seen + 1;
        ++run->attempt;
        t_helper->abandon();
        t_helper.reset();
        g_givenUp.fetch_add(1, std::memory_order_relaxed);
        if (run->next < run->steps.size())
            helper().start(run, run->attempt);
    }
    // The lock is still held, and a given-up helper compares `attempt` under it before it touches
    // the outcomes, so it never meets the emptied list.
    return std::move(run->outcomes);
}

EcmaRegex::EcmaRegex(QString pattern, RegexOptions options)
    : m_pattern(std::move(pattern)), m_options(options) {}

namespace {

// Runs one step and unpacks its outcome as a T. Exactly one step goes in, so front() always
// exists; on failure only the status and the error are filled in.
template <typename T>
RegexResult<T> single(RegexStep step) {
    std::vector<RegexStep> steps;
    steps.push_back(std::move(step));
    StepOutcome out = runRegexSteps(std::move(steps)).front();
    RegexResult<T> r;
    r.status = out.status;
    r.error = out.error;
    if (out.status == RegexStatus::Ok)
        r.value = out.value.value<T>();
    return r;
}

} // namespace

RegexResult<bool> EcmaRegex::search(const QString &text) const {
    // The step holds copies of the pattern, the options and the text, as a given-up helper may
    // still be matching after this call has returned.
    return single<bool>([p = m_pattern, o = m_options, text](RegexContext &c, const auto &) {
        return QVariant(c.search(p, o, text));
    });
}

RegexResult<QString> EcmaRegex::replaceAll(const QString &text, const QString &replacement) const {
    return single<QString>([p = m_pattern, o = m_options, text, replacement](RegexContext &c, const auto &) {
        return QVariant(c.replaceAll(p, o, text, replacement));
    });
}

RegexResult<QList<RegexMatch>> EcmaRegex::matchAll(const QString &text) const {
    return single<QList<RegexMatch>>([p = m_pattern, o = m_options, text](RegexContext &c, const auto &) {
        // Wrapped as the exact list type, which single() asks for again with value<T>().
        return QVariant::fromValue(c.matchAll(p, o, text));
    });
}

} // namespace zorvi
