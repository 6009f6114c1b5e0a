// A second reference for the start-up benchmark: the bare window painting one
// line in each text style and icon size of the ready shell's first frame, and
// nothing else (no widgets, no layout; only the list of styles comes from the
// application's headers). It is what any screen in the shell's type scale
// costs the toolkit (fontconfig, a font engine and rasterised glyphs per
// style) before an application does anything of its own. Prints
// "first-frame <steady ns>" like the bare window. Argument: the icon font.

#include "app/ui/FirstFrameFonts.h"
#include "bench/harness/FrameMarker.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QWidget>

namespace {

class TypeScaleWindow : public QWidget {
public:
    explicit TypeScaleWindow(QString iconFamily) : m_iconFamily(std::move(iconFamily)) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        int y = 30;
        for (const auto &[pixelSize, weight] : zorvi::firstFrameTextStyles) {
            QFont f = font();
            f.setPixelSize(pixelSize);
            f.setWeight(QFont::Weight(weight));
            p.setFont(f);
            p.drawText(16, y, QStringLiteral("Zorvi! Lekcí hotovo výukových XP 0123456789"));
            y += 34;
        }
        for (int pixelSize : zorvi::firstFrameIconSizes) {
            QFont f(m_iconFamily);
            f.setPixelSize(pixelSize);
            // The toolkit's plain way: a font engine per icon size (the shell
            // draws every size from one engine, so its icons cost less than these).
            f.setStyleStrategy(QFont::NoFontMerging);
            p.setFont(f);
            p.drawText(16, y, QStringLiteral("home school code person bolt"));
            y += 34;
        }
        if (!painted) {
            painted = true;
            zorvi::bench::printMarkerAfterThisFrame("first-frame");
        }
    }

private:
    QString m_iconFamily;
    bool painted = false;
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    const int font = arguments.size() > 1 ? QFontDatabase::addApplicationFont(arguments.at(1)) : -1;
    TypeScaleWindow window(QFontDatabase::applicationFontFamilies(font).value(0));
    window.setWindowTitle(QStringLiteral("type scale"));
    window.move(10, 10);
    window.resize(1280, 720);
    window.show();
    return QApplication::exec();
}
