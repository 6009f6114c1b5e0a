#include "bench/harness/FrameProbe.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace zorvi::bench {

namespace {

void print(const char *marker) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    std::printf("%s %lld\n", marker, static_cast<long long>(ns));
    std::fflush(stdout);
}

class FrameProbe : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        if (!w->window()->isVisible())
            return false; // a frame drawn off screen, before the window is shown
        if (!firstFrame) {
            firstFrame = true;
            QTimer::singleShot(0, [] { print("first-frame"); });
        }
        for (QObject *o = w; o && !shellFrame; o = o->parent())
            if (o->inherits("zorvi::AppShell")) {
                shellFrame = true;
                QTimer::singleShot(0, [] { print("shell-frame"); });
            }
        if (firstFrame && shellFrame)
            qApp->removeEventFilter(this);
        return false;
    }

private:
    bool firstFrame = false;
    bool shellFrame = false;
};

} // namespace

void installFrameProbe() { qApp->installEventFilter(new FrameProbe); }

} // namespace zorvi::bench
