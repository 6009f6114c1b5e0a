#include "app/learn/CheckRunner.h"

#include "app/learn/CheckHelper.h"
#include "app/learn/EcmaRegex.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QMutex>
#include <QProcess>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <deque>
#include <exception>
#include <memory>
#include <optional>

namespace zorvi {

namespace {

using Promise = std::shared_ptr<QPromise<LessonCheck>>;

QMutex g_programLock;
std::optional<QString> g_program;

QString helperProgram() {
    QMutexLocker lock(&g_programLock);
    if (g_program)
        return *g_program;
#if defined(Q_OS_WIN)
    const QString name = QStringLiteral("zorvi-check-helper.exe");
#else
    const QString name = QStringLiteral("zorvi-check-helper");
#endif
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

// A check that got no answer: nothing of it can be vouched for.
LessonCheck unansweredCheck(const Lesson &lesson) {
    LessonCheck check;
    for (const ValidationRule &rule : lesson.validation)
        check.rules.push_back({rule.label, RuleVerdict::Invalid});
    check.tagsChecked = lesson.mode == u"HTML";
    check.tagsBalanced = !check.tagsChecked;
    return check;
}

void settle(const Promise &promise, LessonCheck check) {
    promise->addResult(std::move(check));
    promise->finish();
}

// Where no helper can run: one thread that stays, with its regex helper and
// the memory of rules that ran away. It ends with the application, while Qt
// is still there for the engines it holds.
QThreadPool &checkThread() {
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        qAddPostRoutine([] {
            delete pool;
            pool = nullptr;
        });
        return p;
    }();
    return *pool;
}

void checkOnThread(Promise promise, CheckRequest request) {
    checkThread().start([promise, request = std::move(request)] {
        setRegexStepBudget(request.budget);
        try {
            promise->addResult(evaluateLesson(request.lesson, request.files));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
}

// Beyond the helper's own budgets: a helper silent for this long is stuck
// outside any rule, or starting on a machine that is very busy.
std::chrono::milliseconds answerLimit(const CheckRequest &request) {
    const auto steps = qint64(request.lesson.validation.size()) + 6; // at once, three panes, tags, margin
    return request.budget * steps + std::chrono::seconds(10);
}

// The helper of one asking thread. Requests go out at once and are answered
// in order; those not answered when a helper ends go to the next one.
class HelperProcess final : public QObject {
public:
    HelperProcess() {
        m_watchdog.setSingleShot(true);
        connect(&m_watchdog, &QTimer::timeout, this, [this] {
            if (m_process)
                m_process->kill();
        });
    }

    ~HelperProcess() override {
        stop();
        for (Pending &p : m_waiting)
            settle(p.promise, unansweredCheck(p.request.lesson));
    }

    // False when no helper program can run here.
    bool available() {
        start();
        return !m_unavailable;
    }

    void submit(Promise promise, CheckRequest request) {
        start();
        if (m_unavailable) {
            checkOnThread(std::move(promise), std::move(request));
            return;
        }
        m_waiting.push_back({std::move(promise), std::move(request)});
        send(m_waiting.back());
        if (m_waiting.size() == 1)
            armWatchdog();
    }

private:
    struct Pending {
        Promise promise;
        CheckRequest request;
    };

    void start() {
        if (m_process || m_unavailable)
            return;
        const QString program = helperProgram();
        if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
            m_unavailable = true;
            return;
        }
        m_process = new QProcess(this);
        m_process->setProgram(program);
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_buffer.clear();
        m_ready = false;
        m_ending = false;
        QProcess *process = m_process;
        connect(process, &QProcess::readyReadStandardOutput, this, [this, process] { read(process); });
        connect(process, &QProcess::finished, this, [this, process] { ended(process); });
        connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                ended(process);
        });
        process->start(QIODevice::ReadWrite);
        for (const Pending &p : m_waiting)
            send(p);
        if (!m_waiting.empty())
            armWatchdog();
    }

    void stop() {
        if (!m_process)
            return;
        QProcess *process = std::exchange(m_process, nullptr);
        process->disconnect(this);
        process->closeWriteChannel(); // an idle helper ends on its own
        if (!process->waitForFinished(300))
            process->kill();
        process->waitForFinished(1000);
        delete process;
    }

    void send(const Pending &p) {
        if (m_process)
            m_process->write(encodeRequest(p.request));
    }

    void armWatchdog() {
        if (m_waiting.empty())
            m_watchdog.stop();
        else
            m_watchdog.start(answerLimit(m_waiting.front().request));
    }

    void read(QProcess *process) {
        if (process != m_process)
            return;
        m_buffer += process->readAllStandardOutput();
        bool answered = false;
        while (m_buffer.size() >= 4) {
            const quint32 length = framePayloadLength(m_buffer.constData());
            if (quint32(m_buffer.size() - 4) < length)
                break;
            const QByteArray payload = m_buffer.mid(4, qsizetype(length));
            m_buffer.remove(0, 4 + qsizetype(length));
            if (length == 0) { // the helper has warmed up
                m_ready = true;
                continue;
            }
            const std::optional<CheckReply> reply = decodeReply(payload);
            if (!reply || m_waiting.empty()) {
                process->kill(); // it speaks no sense: end it like a stuck one
                return;
            }
            Pending done = std::move(m_waiting.front());
            m_waiting.pop_front();
            settle(done.promise, reply->check);
            answered = true;
            m_ending = m_ending || reply->ending;
        }
        if (answered)
            armWatchdog();
    }

    void ended(QProcess *process) {
        if (process != m_process)
            return;
        m_process = nullptr;
        m_watchdog.stop();
        process->disconnect(this);
        process->deleteLater();
        if (!m_ready) {
            // It never came up: this machine cannot run it, so check here.
            qWarning("The lesson checks' helper %s did not start; checks run in the application",
                     qPrintable(process->program()));
            m_unavailable = true;
            while (!m_waiting.empty()) {
                Pending p = std::move(m_waiting.front());
                m_waiting.pop_front();
                checkOnThread(std::move(p.promise), std::move(p.request));
            }
            return;
        }
        // A helper that gave work up ended as it said; otherwise the check it
        // was on crashed it or stuck it, and only that check is lost.
        if (!m_ending && !m_waiting.empty()) {
            Pending lost = std::move(m_waiting.front());
            m_waiting.pop_front();
            settle(lost.promise, unansweredCheck(lost.request.lesson));
        }
        // Warm again for the next check.
        if (m_ending || !m_waiting.empty())
            start();
    }

    QProcess *m_process = nullptr;
    QByteArray m_buffer;
    std::deque<Pending> m_waiting; // sent and not yet answered, in order
    QTimer m_watchdog;
    bool m_ready = false;
    bool m_ending = false;
    bool m_unavailable = false;
};

HelperProcess &helper() {
    thread_local std::unique_ptr<HelperProcess> t_helper;
    if (!t_helper) {
        t_helper = std::make_unique<HelperProcess>();
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
            // Ends before Qt does, and with it the helper process.
            static std::unique_ptr<HelperProcess> *mainHelper = nullptr;
            mainHelper = &t_helper;
            qAddPostRoutine([] { mainHelper->reset(); });
        }
    }
    return *t_helper;
}

} // namespace

void setCheckHelperProgram(const QString &path) {
    QMutexLocker lock(&g_programLock);
    g_program = path;
}

void prepareChecks() { helper().available(); }

QCoro::Task<LessonCheck> checkInBackground(Lesson lesson, CodeFiles files) {
    auto promise = std::make_shared<QPromise<LessonCheck>>();
    QFuture<LessonCheck> future = promise->future();
    promise->start();
    helper().submit(promise, CheckRequest{regexStepBudget(), std::move(lesson), std::move(files)});
    co_return co_await future;
}

} // namespace zorvi
