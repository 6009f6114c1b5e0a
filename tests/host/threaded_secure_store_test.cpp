/*
 * Checks a secure store that hands its operations to an inner store on another thread. The inner
 * store here is an in-memory one wrapped to note the thread on which every call starts. The tests
 * chain operations in a coroutine, wait for it on the calling thread, and then compare results,
 * threads and order. They cover the return to the caller's thread, a failing preparation that must
 * not disturb later operations, and errors that must reach the caller.
 */
#include "host/linux/ThreadedSecureStore.h"

#include "app/platform/MemoryStores.h"
#include "tests/platform/AwaitTask.h"

#include <QMutex>
#include <QSet>

#include <stdexcept>

#include <gtest/gtest.h>

namespace zorvi {

namespace {

// The in-memory store, noting the threads it is worked on.
class ThreadNotingStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        // Noted before the first co_await, so the entry is the thread that starts the call, not
        // one that might resume it.
        threads.insert(QThread::currentThread());
        co_return co_await memory.read(key);
    }
    QCoro::Task<> write(QString key, QString value) override {
        threads.insert(QThread::currentThread());
        co_await memory.write(key, value);
    }
    QCoro::Task<> remove(QString key) override {
        threads.insert(QThread::currentThread());
        co_await memory.remove(key);
    }

    MemorySecureStore memory;
    // Has no lock of its own: the tests look at it after awaitTask has returned. Being a set, it
    // holds one entry however many calls run on the same thread.
    QSet<QThread *> threads;
};

} // namespace

TEST(ThreadedSecureStore, worksItsStoreOnAnotherThreadAndAnswersOnTheCallersThread) {
    auto inner = std::make_shared<ThreadNotingStore>();
    ThreadedSecureStore store(inner);
    QThread *const caller = QThread::currentThread();
    std::vector<QThread *> resumedOn;
    // Kept in a named variable because the captures live in the lambda object, which the running
    // coroutine still uses after each suspension.
    auto steps = [&]() -> QCoro::Task<std::vector<std::optional<QString>>> {
        std::vector<std::optional<QString>> reads;
        co_await store.write(QStringLiteral("session_token"), QStringLiteral("tok"));
        resumedOn.push_back(QThread::currentThread());
        reads.push_back(co_await store.read(QStringLiteral("session_token")));
        resumedOn.push_back(QThread::currentThread());
        co_await store.remove(QStringLiteral("session_token"));
        reads.push_back(co_await store.read(QStringLiteral("session_token")));
        resumedOn.push_back(QThread::currentThread());
        co_return reads;
    };
    const auto reads = test::awaitTask(steps());
    EXPECT_EQ(reads, (std::vector<std::optional<QString>>{QStringLiteral("tok"), std::nullopt}));
    EXPECT_EQ(resumedOn, (std::vector<QThread *>{caller, caller, caller}));
    // Stops the test on an empty set, whose begin() must not be dereferenced on the next line.
    ASSERT_EQ(inner->threads.size(), 1);
    EXPECT_NE(*inner->threads.begin(), caller);
}

TEST(ThreadedSecureStore, runsAPreparationOnItsThreadAheadOfLaterOperationsAndKeepsItsFailureToItself) {
    auto inner = std::make_shared<ThreadNotingStore>();
    ThreadedSecureStore store(inner);
    QThread *prepared = nullptr;
    std::vector<QString> order;
    QMutex lock;
    store.prepare([&]() -> QCoro::Task<> {
        {
            // The preparation and the caller append to order from different threads, hence the
            // lock on both sides.
            QMutexLocker locked(&lock);
            prepared = QThread::currentThread();
            order.push_back(QStringLiteral("prepare"));
        }
        // Goes to the memory store directly, so the preparation adds no entry to threads. The one
        // entry compared with prepared below therefore comes from the write and the read.
        co_await inner->memory.read(QStringLiteral("anything"));
        throw std::runtime_error("no keychain");
    });
    auto steps = [&]() -> QCoro::Task<std::optional<QString>> {
        co_await store.write(QStringLiteral("session_token"), QStringLiteral("tok"));
        {
            QMutexLocker locked(&lock);
            order.push_back(QStringLiteral("write"));
        }
        co_return co_await store.read(QStringLiteral("session_token"));
    };
    EXPECT_EQ(test::awaitTask(steps()), std::optional<QString>(QStringLiteral("tok")));
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("prepare"), QStringLiteral("write")}));
    ASSERT_EQ(inner->threads.size(), 1);
    EXPECT_EQ(prepared, *inner->threads.begin());
}

TEST(ThreadedSecureStore, handsTheStoresFailureToTheCaller) {
    auto inner = std::make_shared<ThreadNotingStore>();
    inner->memory.failReads = QStringLiteral("Klíčenka je zamčená.");
    inner->memory.failWrites = QStringLiteral("Klíčenka je jen ke čtení.");
    ThreadedSecureStore store(inner);
    struct Case { const char *name; std::function<QCoro::Task<>()> run; const char *text; };
    // A failed remove is expected to carry the text of failWrites, as a write does.
    const Case cases[] = {
        {"read", [&]() -> QCoro::Task<> { co_await store.read(QStringLiteral("k")); }, "Klíčenka je zamčená."},
        {"write", [&]() -> QCoro::Task<> { co_await store.write(QStringLiteral("k"), QStringLiteral("v")); },
         "Klíčenka je jen ke čtení."},
        {"remove", [&]() -> QCoro::Task<> { co_await store.remove(QStringLiteral("k")); }, "Klíčenka je jen ke čtení."},
    };
    for (const Case &c : cases) {
        try {
            test::awaitTask(c.run());
            ADD_FAILURE() << c.name << " succeeded";
        } catch (const std::exception &error) {
            // Looks for the text anywhere in the message, so a prefix or suffix added on the way
            // does not matter.
            EXPECT_NE(QString::fromUtf8(error.what()).indexOf(QString::fromUtf8(c.text)), -1) << c.name << ": " << error.what();
        }
    }
}

} // namespace zorvi
