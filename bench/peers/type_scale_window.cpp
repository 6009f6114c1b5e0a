// A second reference for the start-up benchmark: the bare window showing one
// line in each text style and icon size the ready shell's first frame uses,
// and nothing else. It is what any screen in the shell's type scale costs the
// toolkit (fontconfig, a font engine and rasterised glyphs per style) before
// the application does anything of its own. Prints "first-frame <steady ns>"
// like the bare window. Argument: the icon font file.

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <utility>

namespace {

class TypeScaleWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(rect(), palette().window());
        if (!painted) {
            painted = true;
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

// Pixel size and weight of each text style of the shell's first frame, and
// the sizes its icons are drawn in.
constexpr std::pair<int, int> textStyles[] = {{19, 900}, {28, 800}, {22, 800}, {16, 700}, {14, 400}, {12, 400},
                                              {13, 700}, {11, 700}, {14, 800}, {14, 600}, {15, 500}, {15, 700}};
constexpr int iconSizes[] = {18, 20, 22, 24, 26};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    const int font = arguments.size() > 1 ? QFontDatabase::addApplicationFont(arguments.at(1)) : -1;
    const QString iconFamily = QFontDatabase::applicationFontFamilies(font).value(0);

    TypeScaleWindow window;
    auto *layout = new QVBoxLayout(&window);
    for (const auto &[pixelSize, weight] : textStyles) {
        auto *label = new QLabel(QStringLiteral("Zorvi! Lekcí hotovo výukových XP 0123456789"));
        QFont f = label->font();
        f.setPixelSize(pixelSize);
        f.setWeight(QFont::Weight(weight));
        label->setFont(f);
        layout->addWidget(label);
    }
    for (int pixelSize : iconSizes) {
        auto *label = new QLabel(QStringLiteral("home school code person bolt"));
        QFont f(iconFamily);
        f.setPixelSize(pixelSize);
        f.setStyleStrategy(QFont::NoFontMerging); // as the shell draws its icons
        label->setFont(f);
        layout->addWidget(label);
    }
    window.setWindowTitle(QStringLiteral("type scale"));
    window.move(10, 10);
    window.resize(1280, 720);
    window.show();
    return QApplication::exec();
}
