// The floor for the start-up benchmark: a bare Qt Widgets window of the same
// size and place as zorvi's. It prints "first-frame <steady ns>" once its
// first frame has been painted on screen, then runs until it is closed.

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace {

class BareWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(rect(), palette().window());
        if (!painted) {
            painted = true;
            // After this frame has reached the screen.
            QTimer::singleShot(0, [] {
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count();
                std::printf("first-frame %lld\n", static_cast<long long>(ns));
                std::fflush(stdout);
            });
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
