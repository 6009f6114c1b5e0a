#pragma once

#include <QTimer>

#include <chrono>
#include <cstdio>

namespace zorvi::bench {

// Prints "<marker> <steady ns>" for the start-up benchmark, which reads it
// from the program's output; the time is taken once the event loop turns
// again, that is after the frame being painted has reached the screen.
inline void printMarkerAfterThisFrame(const char *marker) {
    QTimer::singleShot(0, [marker] {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
        std::printf("%s %lld\n", marker, static_cast<long long>(ns));
        std::fflush(stdout);
    });
}

} // namespace zorvi::bench
