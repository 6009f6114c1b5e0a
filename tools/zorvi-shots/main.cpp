// zorvi-shots DIR [SCENE...]: renders every registered scene (or the named
// ones) in the light and the dark theme to DIR/<scene>-<light|dark>.png and
// prints each file written. Runs on the offscreen platform, so it needs no
// display; --display keeps the platform of the session instead.

#include "tools/zorvi-shots/Scene.h"

#if __has_include("plugins/web_view/WebViewPlugin.h")
#include "plugins/web_view/WebViewPlugin.h"
#define ZORVI_SHOTS_WEB_VIEW 1
#endif

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QPixmap>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int settleLimitMs = 20000;

// The offscreen platform reports, for every top-level widget, that it cannot
// pass size hints to a window manager it does not have.
QtMessageHandler defaultHandler = nullptr;
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (message.contains(QLatin1String("does not support propagateSizeHints")))
        return;
    defaultHandler(type, context, message);
}

void usage() {
    std::fprintf(stderr, "usage: zorvi-shots [--display] DIR [SCENE...]\n\nscenes:\n");
    for (const auto &[name, fn] : zorvi::shots::scenes())
        std::fprintf(stderr, "  %s\n", name.c_str());
}

// One scene in one theme; an empty text on success, else what went wrong.
// The steps run from a timer, not from this function's own loop: a page of a
// scene may wait in a dialog (alert, prompt) in an event loop of its own,
// which only ends once the scene is torn down after its picture is taken.
std::string render(const zorvi::shots::SceneFn &build, bool dark, const QString &file) {
    zorvi::shots::SceneResult result = build(zorvi::shots::SceneContext{dark});
    // The widget may use what keepAlive holds: it goes first, on every path.
    const auto tearDown = [&result] {
        result.widget.reset();
        result.keepAlive.reset();
    };
    struct Teardown {
        std::function<void()> run;
        ~Teardown() { run(); }
    } teardown{tearDown};
    if (!result.widget)
        return "the scene made no widget";
    QWidget *w = result.widget.get();
    w->resize(result.size);

    std::string problem;
    bool finished = false;
    QElapsedTimer clock;
    QElapsedTimer settledFor;
    QTimer steps;
    steps.setInterval(20);
    QObject::connect(&steps, &QTimer::timeout, [&] {
        if (finished)
            return;
        if (!settledFor.isValid()) {
            if (clock.elapsed() < 50)
                return;
            if (result.isSettled && !result.isSettled()) {
                if (clock.elapsed() > settleLimitMs) {
                    problem = "not settled within " + std::to_string(settleLimitMs / 1000) + " s";
                    finished = true;
                    tearDown();
                }
                return;
            }
            settledFor.start();
            return;
        }
        // Animations that start on showing (theme fades, spinners) reach their end state.
        if (settledFor.elapsed() < 250)
            return;
        finished = true;
        const QPixmap picture = w->grab();
        if (picture.isNull() || !picture.save(file, "PNG"))
            problem = "cannot write " + file.toStdString();
        tearDown();
    });
    clock.start();
    steps.start();
    w->show();
    while (!finished) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return problem;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool useDisplay = false;
    if (!args.empty() && args.front() == "--display") {
        useDisplay = true;
        args.erase(args.begin());
    }
    if (args.empty() || args.front().rfind("-", 0) == 0) {
        usage();
        return 2;
    }
    if (!useDisplay)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    defaultHandler = qInstallMessageHandler(quietHandler);
#ifdef ZORVI_SHOTS_WEB_VIEW
    zorvi::registerWebViewSchemes();
#endif
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    // The offscreen platform finds fonts through fontconfig; without a font
    // every text would be missing from the pictures.
    if (QFontDatabase::families().isEmpty()) {
        std::fprintf(stderr, "zorvi-shots: no fonts found (install fonts-dejavu-core)\n");
        return 1;
    }
    if (!QFontDatabase::families().contains(QApplication::font().family()) &&
        QFontDatabase::families().contains(QStringLiteral("DejaVu Sans"))) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(QApplication::font().pointSizeF());
        QApplication::setFont(font);
    }

    const QString dir = QString::fromLocal8Bit(args.front().c_str());
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "zorvi-shots: cannot create %s\n", args.front().c_str());
        return 1;
    }
    const auto &table = zorvi::shots::scenes();
    std::vector<std::string> wanted(args.begin() + 1, args.end());
    if (wanted.empty())
        for (const auto &[name, fn] : table)
            wanted.push_back(name);

    bool failed = false;
    for (const std::string &name : wanted) {
        const auto it = table.find(name);
        if (it == table.end()) {
            std::fprintf(stderr, "zorvi-shots: no scene named %s\n", name.c_str());
            failed = true;
            continue;
        }
        for (const bool dark : {false, true}) {
            const QString file =
                QDir(dir).filePath(QString::fromStdString(name) + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
            std::string problem;
            try {
                problem = render(it->second, dark, file);
            } catch (const std::exception &error) {
                problem = std::string("the scene failed: ") + error.what();
            } catch (...) {
                problem = "the scene failed";
            }
            if (problem.empty()) {
                std::printf("%s\n", QDir::toNativeSeparators(file).toLocal8Bit().constData());
                std::fflush(stdout);
            } else {
                std::fprintf(stderr, "zorvi-shots: %s (%s): %s\n", name.c_str(), dark ? "dark" : "light", problem.c_str());
                failed = true;
            }
        }
    }
    return failed ? 1 : 0;
}
