// The program as the Debian package installed it: started the way its menu
// entry starts it, under the X display of the test command, it shows its
// window (the first frame) and ends with exit code 0 once closed.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

// X11 last: its macros (Bool, Status) clash with Qt's headers.
#include "tests/host/ZorviX11Window.h"

#include <cstdlib>

using namespace zorvi::test;

TEST(InstalledPackage, menuEntryStartsTheProgramToItsFirstFrameAndItClosesCleanly) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "DISPLAY is not set: the test command runs this under Xvfb";

    QSettings entry(QStringLiteral("/usr/share/applications/zorvi.desktop"), QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    const QString program = entry.value(QStringLiteral("Exec")).toString();
    EXPECT_EQ(program, QStringLiteral("/opt/zorvi/zorvi"));
    EXPECT_TRUE(QFile::exists(QStringLiteral("/usr/share/icons/hicolor/scalable/apps/") +
                              entry.value(QStringLiteral("Icon")).toString() + QStringLiteral(".svg")));
    for (const char *file : {"libzorvi_runtime.so", "zorvi_web_view.so", "zorvi-check-helper", "data/app.so",
                             "data/bundle/assets/lessons.json"})
        EXPECT_TRUE(QFile::exists(QStringLiteral("/opt/zorvi/") + QLatin1String(file))) << file;

    // A learner of its own, so nothing of this machine's user is touched.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess zorvi;
    zorvi.setProcessEnvironment(env);
    zorvi.setWorkingDirectory(home.path());
    zorvi.setProcessChannelMode(QProcess::ForwardedChannels);
    zorvi.start(program, {});
    ASSERT_TRUE(zorvi.waitForStarted(10000));

    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    DisplayPtr display(XOpenDisplay(nullptr));
    ASSERT_TRUE(display);
    std::optional<Window> window;
    QElapsedTimer waited;
    waited.start();
    while (!window && waited.elapsed() < 60000 && zorvi.state() == QProcess::Running) {
        window = mappedZorviWindow(display.get(), zorvi.processId());
        if (!window)
            QThread::msleep(20);
    }
    ASSERT_TRUE(window) << "the installed program showed no window";
    sendClose(display.get(), *window);
    ASSERT_TRUE(zorvi.waitForFinished(30000));
    EXPECT_EQ(zorvi.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(zorvi.exitCode(), 0);
}
