// The floor for the start-up benchmark: a Qt Widgets window of the same size
// and place as zorvi's that shows one line of text in a QLabel. It prints
// "first-frame <steady ns>" once the frame with the text has been painted on
// screen, then runs until it is closed.

#include "bench/harness/FrameMarker.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace {

class MarkedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override {
        QLabel::paintEvent(event);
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
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new MarkedLabel(QStringLiteral("Vítej v Zorvi! Vyber si lekci a začni.")));
    window.move(10, 10);
    window.resize(1280, 720);
    window.show();
    return QApplication::exec();
}
