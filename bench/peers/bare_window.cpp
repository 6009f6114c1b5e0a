// The floor for the start-up benchmark: a bare Qt Widgets window of the same
// size and place as zorvi's. It prints "first-frame <steady ns>" once its
// first frame has been painted on screen, then runs until it is closed.

#include "bench/harness/FrameMarker.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace {

class BareWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(rect(), palette().window());
        if (!painted) {
            painted = true;
            zorvi::bench::printMarkerAfterThisFrame("first-frame");
        }
    }

private:
    bool painted = false;
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    BareWindow window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.move(10, 10);
    window.resize(1280, 720);
    window.show();
    return QApplication::exec();
}
