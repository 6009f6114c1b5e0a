/*
 * Watches paint events across the application, asks for one marker at the first visible frame and
 * one at the first frame under the shell, then detaches itself while letting every event through.
 */
#include "bench/harness/FrameProbe.h"
#include "bench/harness/FrameMarker.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace zorvi::bench {

namespace {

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
            printMarkerAfterThisFrame("first-frame");
        }
        // The paint may belong to a widget deep inside the shell, so its whole parent chain is
        // searched; one paint can set off both markers.
        for (QObject *o = w; o && !shellFrame; o = o->parent())
            if (o->inherits("zorvi::AppShell")) {
                shellFrame = true;
                printMarkerAfterThisFrame("shell-frame");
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
