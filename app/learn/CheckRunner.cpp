#include "app/learn/CheckRunner.h"

#include "app/learn/EcmaRegex.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>

namespace zorvi {

namespace {

// One thread that stays: its regex helper and the memory of rules that ran
// away live as long as it does. It ends with the application, while Qt is
// still there for the engines it holds.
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

} // namespace

QCoro::Task<LessonCheck> checkInBackground(Lesson lesson, CodeFiles files) {
    auto promise = std::make_shared<QPromise<LessonCheck>>();
    QFuture<LessonCheck> future = promise->future();
    promise->start();
    checkThread().start([promise, lesson = std::move(lesson), files = std::move(files), budget = regexStepBudget()] {
        setRegexStepBudget(budget);
        try {
            promise->addResult(evaluateLesson(lesson, files));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    co_return co_await future;
}

} // namespace zorvi
