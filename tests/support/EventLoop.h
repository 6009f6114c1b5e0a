#pragma once

// Runs the real event loop for a few turns, so that posted events, queued
// calls, timers and deferred deletions come in the order the program's own
// loop gives them (a hand-made processEvents/sendPostedEvents order can let a
// test pass on an order the program never has).

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace zorvi::test {

// `turns` passes of the loop, each ending with a zero-time timer.
inline void runEventLoop(int turns = 4) {
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(0);
    int left = turns;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (--left <= 0)
            loop.quit();
    });
    tick.start();
    loop.exec();
}

// Runs the loop until `done` holds or `timeoutMs` of real time have passed;
// answers whether it holds.
inline bool runEventLoopUntil(const std::function<bool()> &done, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace zorvi::test
