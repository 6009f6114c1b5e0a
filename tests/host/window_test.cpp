// The program zorvi, started from a copy of the stage folder under the X
// display that the test command provides; its window is found, inspected and
// closed through X11 like a window manager would.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "tests/host/ZorviX11Window.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

using namespace zorvi::test;

// Runs zorvi as a child process, finds and closes its window through X11, and compares what the
// test application wrote to a record file with what the display shows. Stage builds the folder the
// program starts from, and Host::start passes the record's path in the environment. Stage is
// declared before the process in each test, so the folder is removed only after the process object
// is gone. steadyNs must use the same clock and unit as the record's "t", because the two are
// compared directly. The last test skips Stage and runs the real application from the stage
// folder.
qint64 steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A stage folder of its own: the program and its runtime, and a data folder
// whose app.so is `library` (none when empty).
struct Stage {
    QTemporaryDir dir;
    QString record;
    // The program is copied so that the data folder beside it can hold a different app.so for each
    // test.
    explicit Stage(const QString &library) {
        const QDir stage(QStringLiteral(ZORVI_STAGE_DIR));
        QFile::copy(stage.filePath(QStringLiteral("zorvi")), dir.filePath(QStringLiteral("zorvi")));
        QFile::copy(QStringLiteral(ZORVI_RUNTIME_LIB), dir.filePath(QStringLiteral("libzorvi_runtime.so")));
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        // The bundle is only linked; removing the temporary folder removes the link and leaves its
        // target alone.
        QFile::link(stage.filePath(QStringLiteral("data/bundle")), dir.filePath(QStringLiteral("data/bundle")));
        if (!library.isEmpty())
            QFile::copy(library, dir.filePath(QStringLiteral("data/app.so")));
        record = dir.filePath(QStringLiteral("record.jsonl"));
    }
    QString program() const { return dir.filePath(QStringLiteral("zorvi")); }
    // Reads the record anew on each call. A missing file gives an empty list, and a blank or
    // half-written line parses to an empty object, whose event matches no name.
    QList<QJsonObject> events(const QString &name) const {
        QList<QJsonObject> found;
        QFile file(record);
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray &line : file.readAll().split('\n')) {
                const QJsonObject o = QJsonDocument::fromJson(line).object();
                if (o.value(QStringLiteral("event")).toString() == name)
                    found << o;
            }
        return found;
    }
};

class Host : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a display the tests are skipped, not failed.
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "DISPLAY is not set: these tests need an X display (the test command runs them under Xvfb)";
        // Windows of other clients may vanish between listing and asking.
        XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        display.reset(XOpenDisplay(nullptr));
        ASSERT_TRUE(display) << "cannot open the X display";
    }

    void start(QProcess &process, const Stage &stage, const QStringList &args = {}, int firstPaintMs = 0) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZORVI_TEST_APP_RECORD"), stage.record);
        // With 0 the variable is not set at all.
        if (firstPaintMs > 0)
            env.insert(QStringLiteral("ZORVI_TEST_APP_FIRST_PAINT_MS"), QString::number(firstPaintMs));
        // An inherited value such as "offscreen" would keep the window off the X display, and the
        // wait would find nothing.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(env);
        process.start(stage.program(), args);
        // A fatal failure here leaves only this helper, not the test. The caller still stops soon,
        // because waitForWindow gives up at once on a process that is not running.
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // Polls until the window is mapped; the time it was first seen mapped.
    std::optional<std::pair<Window, qint64>> waitForWindow(QProcess &process, int ms = 20000) {
        QElapsedTimer timer;
        timer.start();
        // Also ends when the process does, so a crash at start does not cost the full wait.
        while (timer.elapsed() < ms && process.state() == QProcess::Running) {
            if (auto w = mappedZorviWindow(display.get(), process.processId()))
                return std::make_pair(*w, steadyNs());
            // The window is seen up to about 2 ms after it was mapped, so the returned time can be
            // late but never early.
            QThread::msleep(2);
        }
        return std::nullopt;
    }

    void closeAndExpectExitCode0(QProcess &process, Window w) {
        sendClose(display.get(), w);
        // Standard error is read only after the process has ended, so the message holds all of it.
        ASSERT_TRUE(process.waitForFinished(20000)) << "the program did not end after its window was closed";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    DisplayPtr display;
};

TEST_F(Host, showsItsWindowOnlyAfterTheFirstFrameAndEndsWith0WhenClosed) {
    Stage stage(QStringLiteral(ZORVI_TEST_APP));
    QProcess zorvi;
    // A slow first frame: a window shown before it would be seen long before it is painted.
    start(zorvi, stage, {}, 800);
    const auto seen = waitForWindow(zorvi);
    ASSERT_TRUE(seen) << zorvi.readAllStandardError().toStdString();
    const QList<QJsonObject> painted = stage.events(QStringLiteral("painted"));
    // A window mapped at, say, 100 ms would be seen then, with the first paint still some 700 ms
    // away; the record would hold no "painted" line and the test would stop here.
    ASSERT_FALSE(painted.isEmpty());
    EXPECT_LE(qint64(painted.first().value(QStringLiteral("t")).toDouble()), seen->second)
        << "the window was mapped before the first frame was painted";
    // The application's own view at paint time, which does not depend on how fast the test polls.
    EXPECT_FALSE(painted.first().value(QStringLiteral("windowVisible")).toBool());

    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display.get(), seen->first, &attributes));
    EXPECT_EQ(attributes.width, 1280);
    EXPECT_EQ(attributes.height, 720);
    Window child;
    int x = 0, y = 0;
    // Translates the window's corner to root coordinates, because the attributes give a position
    // relative to the parent, which may be a window manager's frame.
    XTranslateCoordinates(display.get(), seen->first, DefaultRootWindow(display.get()), 0, 0, &x, &y, &child);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 10);
    EXPECT_EQ(painted.first().value(QStringLiteral("width")).toInt(), 1280) << "the view fills the window";
    closeAndExpectExitCode0(zorvi, seen->first);
    // Safe to count now: the process has ended, so the record is complete.
    EXPECT_EQ(stage.events(QStringLiteral("destroyed")).size(), 1) << "the application's root ends with the window";
}

TEST_F(Host, handsTheApplicationItsArgumentsAsUtf8WithoutTheProgramPath) {
    Stage stage(QStringLiteral(ZORVI_TEST_APP));
    // Covers a plain word, accented text, a character outside the basic plane, an empty argument
    // and options that Qt itself understands. If the host's Qt took "-platform offscreen" for
    // itself, no X window would appear and the wait below would fail.
    const QStringList args = {QStringLiteral("lekce-1"), QStringLiteral("Příliš žluťoučký kůň 🐎"), QString(),
                              QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--style=fusion")};
    QProcess zorvi;
    start(zorvi, stage, args);
    const auto seen = waitForWindow(zorvi);
    ASSERT_TRUE(seen) << zorvi.readAllStandardError().toStdString();
    const QList<QJsonObject> entry = stage.events(QStringLiteral("entry"));
    ASSERT_EQ(entry.size(), 1);
    // Compares the whole array, so the empty argument must keep its place and the program path
    // must not be there.
    EXPECT_EQ(entry.first().value(QStringLiteral("args")).toArray(), QJsonArray::fromStringList(args));
    EXPECT_EQ(entry.first().value(QStringLiteral("assets")).toString(),
              QDir(stage.dir.path()).filePath(QStringLiteral("data/bundle")));
    for (const char *plugin : {"secureStore", "linkOpener", "webViews"})
        EXPECT_TRUE(entry.first().value(QString::fromUtf8(plugin)).toBool()) << plugin;
    closeAndExpectExitCode0(zorvi, seen->first);
}

TEST_F(Host, endsWith1AndSaysSoWhenTheApplicationCannotBeStarted) {
    // No app.so at all, and a library that lacks the entry point.
    for (const QString &library : {QString(), QStringLiteral(ZORVI_RUNTIME_LIB)}) {
        Stage stage(library);
        QProcess zorvi;
        start(zorvi, stage);
        // No window is closed here: the program has to end by itself.
        ASSERT_TRUE(zorvi.waitForFinished(20000));
        EXPECT_EQ(zorvi.exitCode(), 1) << library.toStdString();
        EXPECT_TRUE(zorvi.readAllStandardError().contains("Failed to create view controller.\n"));
        EXPECT_TRUE(stage.events(QStringLiteral("entry")).isEmpty());
    }
}

TEST_F(Host, startsTheRealApplicationWithoutTheWebEngineAndEndsWith0WhenClosed) {
    const QString app = QStringLiteral(ZORVI_STAGE_DIR "/data/app.so");
    if (!QFile::exists(app))
        GTEST_SKIP() << "the application library is not built";
    QTemporaryDir home; // the learner's data of this run only
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    // Host::start is not used, as it needs a Stage, so the platform override is removed here as
    // well.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess zorvi;
    zorvi.setProcessEnvironment(env);
    zorvi.start(QStringLiteral(ZORVI_STAGE_DIR "/zorvi"), {});
    ASSERT_TRUE(zorvi.waitForStarted(10000));
    const auto seen = waitForWindow(zorvi, 60000);
    ASSERT_TRUE(seen) << zorvi.readAllStandardError().toStdString();
    // Leaves time for anything loaded just after the window appears to show up in the map.
    QThread::msleep(300);
    // The kernel lists the files mapped into the process here only while it is alive, so this
    // comes before closing.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(zorvi.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("libQt6WebEngineCore")) << "the web engine was loaded before any preview";
    closeAndExpectExitCode0(zorvi, seen->first);
}

} // namespace
