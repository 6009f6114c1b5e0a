#include "app/learn/CheckRunner.h"

#include "app/learn/EcmaRegex.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <unistd.h>

// Readable failure messages (found by argument-dependent lookup).
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace zorvi {

namespace {

const QString kHelper = QStringLiteral(ZORVI_STAGE_DIR "/zorvi-check-helper");

ValidationRule rule(const char *label, const char *pattern) {
    return ValidationRule{QString::fromUtf8(label), Pane::Html, QString::fromUtf8(pattern)};
}

// A rule whose match never ends (nested greedy dots on a long line), and one
// that holds.
Lesson runawayLesson() {
    Lesson l;
    l.validation = {rule("Past", ".*.*.*.*=$"), rule("Odstavec", "<p>")};
    return l;
}
const CodeFiles kLongLine{QStringLiteral("<p>") + QString(20000, u'a') + QStringLiteral("</p>"), {}, {}, 0};
const QStringList kRunawayLines{QStringLiteral("✕ Neplatné pravidlo kontroly: Past"), QStringLiteral("✓ Odstavec")};

Lesson normalLesson() {
    Lesson l;
    l.validation = {rule("Nadpis", "<h1>"), rule("Odkaz", "<a\\s+href=")};
    return l;
}
const CodeFiles kPage{QStringLiteral("<h1>Ahoj</h1><p>text</p>"), {}, {}, 0};
const QStringList kNormalLines{QStringLiteral("✓ Nadpis"), QStringLiteral("✕ Odkaz")};

// The check's lines, through the real event loop.
QStringList check(const Lesson &lesson, const CodeFiles &files) {
    std::optional<QStringList> lines;
    [](std::optional<QStringList> &out, Lesson l, CodeFiles f) -> QCoro::Task<> {
        out = (co_await checkInBackground(std::move(l), std::move(f))).lines();
    }(lines, lesson, files);
    EXPECT_TRUE(QTest::qWaitFor([&] { return lines.has_value(); }, 60000));
    return lines.value_or(QStringList{QStringLiteral("no answer")});
}

// Linux's view of processes: threads of one, the children of this one.
int threadCount(qint64 pid) {
    return int(QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

QList<qint64> children() {
    QList<qint64> out;
    const QString self = QString::number(getpid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...: the name may hold spaces, so count from ")".
        const QByteArray text = stat.readAll();
        const QList<QByteArray> after = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1 && after[1] == self.toLatin1())
            out << entry.toLongLong();
    }
    return out;
}

struct HelperSetUp {
    HelperSetUp() : saved(regexStepBudget()) {
        setCheckHelperProgram(kHelper);
        prepareChecks();
    }
    ~HelperSetUp() { setRegexStepBudget(saved); }
    std::chrono::milliseconds saved;
};

} // namespace

TEST(CheckRunner, runawayRulesLeaveNothingRunningAndTheWindowKeepsTicking) {
    ASSERT_TRUE(QFile::exists(kHelper)) << "the build lays the helper out in the stage folder";
    HelperSetUp setUp;
    setRegexStepBudget(std::chrono::milliseconds(100));
    ASSERT_EQ(check(normalLesson(), kPage), kNormalLines);
    const QList<qint64> helpers = children();
    ASSERT_EQ(helpers.size(), 1) << "one helper, kept warm";
    const int ownThreads = threadCount(getpid());
    const int helperThreads = threadCount(helpers.front());

    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(50);
    for (int round = 0; round < 20; ++round) {
        const int before = ticks;
        EXPECT_EQ(check(runawayLesson(), kLongLine), kRunawayLines) << "round " << round;
        // Each takes at least two budgets (at once, then step by step).
        EXPECT_GT(ticks, before) << "the window's tick stalled in round " << round;
    }
    tick.stop();

    EXPECT_EQ(check(normalLesson(), kPage), kNormalLines) << "the next check works";
    const QList<qint64> after = children();
    ASSERT_EQ(after.size(), 1) << "no helper left behind";
    EXPECT_NE(after.front(), helpers.front()) << "the helper that gave work up ended";
    EXPECT_EQ(threadCount(after.front()), helperThreads) << "no runaway thread in the fresh helper";
    EXPECT_EQ(threadCount(getpid()), ownThreads) << "no runaway thread in the application";
}

TEST(CheckRunner, aHelperKilledDuringACheckCostsOnlyThatCheck) {
    ASSERT_TRUE(QFile::exists(kHelper));
    HelperSetUp setUp;
    setRegexStepBudget(std::chrono::milliseconds(20000)); // the rule would hold it for long
    ASSERT_EQ(check(normalLesson(), kPage), kNormalLines);
    const QList<qint64> helpers = children();
    ASSERT_EQ(helpers.size(), 1);

    std::optional<QStringList> stuck, queued;
    [](std::optional<QStringList> &out) -> QCoro::Task<> {
        out = (co_await checkInBackground(runawayLesson(), kLongLine)).lines();
    }(stuck);
    [](std::optional<QStringList> &out) -> QCoro::Task<> {
        out = (co_await checkInBackground(normalLesson(), kPage)).lines();
    }(queued);
    QTest::qWait(300); // the helper is in the rule by now, or about to be
    ASSERT_EQ(kill(pid_t(helpers.front()), SIGKILL), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stuck && queued; }, 60000));
    // Nothing of the lost check can be vouched for; the one behind it runs in the next helper.
    EXPECT_EQ(*stuck, (QStringList{QStringLiteral("✕ Neplatné pravidlo kontroly: Past"),
                                   QStringLiteral("✕ Neplatné pravidlo kontroly: Odstavec"),
                                   QStringLiteral("✕ Zkontroluj uzavírání HTML značek")}));
    EXPECT_EQ(*queued, kNormalLines);
    EXPECT_EQ(children().size(), 1);
}

} // namespace zorvi
