// zorvi.exe, cross-built against the test runtime, started under Wine in the
// test run's prefix (on the Xvfb display of the test command). A probe
// program in the same prefix sets Wine's DPI and the theme value and drives
// the window from outside; the test runtime and the window manager's
// stand-in log what the program asked of them.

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

#include <cstdlib>
#include <ostream>

namespace {

// Runs zorvi.exe under Wine as a separate process and judges it from outside, by the window state
// the probe prints and the calls logged to a file. The fixture's `env` goes to every process it
// starts, so a test changes it before startHost. The usual path is to set DPI or theme with the
// probe, start the host, drive and close its window with the probe, collect the exit code with
// finishHost and then read the log with calls(). The last test builds an installer, runs it and
// checks what it adds and removes. This limit bounds each single wait, not a whole test.
constexpr int waitLimitMs = 120000;

const QString stage = QStringLiteral(ZORVI_WIN32_STAGE);

// The exit code stays -1 until finishHost has filled it in.
struct HostRun {
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

// The log folder is new for each test, but the Wine prefix is shared, so DPI and theme values
// outlive the test that set them.
class WineHost : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "DISPLAY is not set: Wine needs an X display (the test command runs the tests under Xvfb)";
        ASSERT_TRUE(logDir.isValid());
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("WINEPREFIX"), QStringLiteral(ZORVI_WINE_PREFIX));
        env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
        env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("dwmapi=n,b;mscoree,mshtml="));
        // Wine maps Z: to the Unix root by default, so the program's Z: path and logPath() name
        // the same file.
        env.insert(QStringLiteral("ZORVI_TEST_WIN32_LOG"), QStringLiteral("Z:") + logPath());
        env.insert(QStringLiteral("ZORVI_TEST_WIN32_FRAME_MS"), QStringLiteral("0"));
        // Resets what an earlier test may have left in the prefix: 96 dpi and no theme value.
        probe({QStringLiteral("dpi"), QStringLiteral("96"), QStringLiteral("theme"), QStringLiteral("none")});
    }

    QString logPath() const { return logDir.filePath(QStringLiteral("calls.jsonl")); }

    void startHost(const QStringList &arguments = {},
                   const QString &program = QDir(stage).filePath(QStringLiteral("zorvi.exe"))) {
        // The process takes a copy of `env`, so later changes do not reach a host that is already
        // running.
        host.setProcessEnvironment(env);
        host.start(QStringLiteral("wine"), QStringList{program} + arguments);
        ASSERT_TRUE(host.waitForStarted(waitLimitMs));
    }

    // Runs `program` with `arguments` to its end; its exit code.
    int run(const QString &program, const QStringList &arguments) {
        // Returns -1 if the program cannot start, crashes or runs past the limit, so a caller that
        // expects 0 fails in each case. Its output goes straight to the test's own.
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program, arguments);
        if (!process.waitForFinished(waitLimitMs) || process.exitStatus() != QProcess::NormalExit)
            return -1;
        return process.exitCode();
    }

    // Uses a non-fatal check, so the exit code and output are returned even after a timeout. Call
    // it before reading the log for final counts: until the host has ended, more calls may follow.
    HostRun finishHost() {
        HostRun run;
        EXPECT_TRUE(host.waitForFinished(waitLimitMs)) << "zorvi.exe did not end";
        run.exitCode = host.exitCode();
        run.output = host.readAllStandardOutput();
        run.errors = host.readAllStandardError();
        return run;
    }

    // The probe's state lines; a failing step fails the test.
    QList<QJsonObject> probe(const QStringList &steps) {
        // All steps run in order within one probe process, so a later step such as "close" comes
        // after the waits before it. Each non-blank output line is taken as one JSON object; steps
        // that print nothing add no entry to the result.
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("wine"), QStringList{QDir(stage).filePath(QStringLiteral("zorvi_probe.exe"))} + steps);
        const bool finished = process.waitForFinished(waitLimitMs);
        const QByteArray output = process.readAllStandardOutput();
        // The check is non-fatal, so the test goes on with whatever states were printed; callers
        // assert the count before using first().
        EXPECT_TRUE(finished && process.exitCode() == 0) << "probe " << steps.join(' ').toStdString() << ": " << output.toStdString();
        QList<QJsonObject> states;
        for (const QByteArray &line : output.split('\n'))
            if (!line.trimmed().isEmpty())
                states << QJsonDocument::fromJson(line).object();
        return states;
    }

    // Starts the program, takes the window's state once it is shown, closes
    // it and expects the program to end with exit code 0.
    QList<QJsonObject> stateOnceShownThenClose() {
        startHost();
        // The state is taken before "close" in the same run, while the window still exists.
        const QList<QJsonObject> states = probe({QStringLiteral("wait-window"), QStringLiteral("wait-visible"),
                                                 QStringLiteral("state"), QStringLiteral("close")});
        EXPECT_EQ(finishHost().exitCode, 0);
        return states;
    }

    // An empty name returns all calls. The file may be read while the host is writing: a
    // half-written line parses to an empty object and is skipped, and the next read picks it up
    // whole.
    QList<QJsonObject> calls(const QString &name = {}) const {
        QList<QJsonObject> found;
        QFile file(logPath());
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray &line : file.readAll().split('\n')) {
                const QJsonObject call = QJsonDocument::fromJson(line).object();
                if (!call.isEmpty() && (name.isEmpty() || call.value(QStringLiteral("call")).toString() == name))
                    found << call;
            }
        return found;
    }

    // Waits, within the limit, until the program has made `call`.
    bool waitForCall(const QString &call) const {
        QElapsedTimer waited;
        waited.start();
        while (calls(call).isEmpty()) {
            // Gives up as soon as the host ends, since no further call can come from it.
            if (waited.elapsed() > waitLimitMs || host.state() != QProcess::Running)
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    QStringList callNames() const {
        QStringList names;
        // Leaves out the offered window messages: how many there are and where they fall depends
        // on what the system sends, so a fixed sequence could not include them.
        for (const QJsonObject &call : calls())
            if (call.value(QStringLiteral("call")) != QStringLiteral("HandleTopLevelWindowProc"))
                names << call.value(QStringLiteral("call")).toString();
        return names;
    }

    // Members are destroyed from last to first: `host` goes before the log folder it writes to.
    QProcessEnvironment env;
    QTemporaryDir logDir;
    QProcess host;
};

QJsonArray pair(int a, int b) { return QJsonArray{a, b}; }

// One `origin` serves for both x and y. The values are what the probe must report at that DPI, for
// the whole window and not its client area.
struct DpiCase {
    int dpi;
    int origin;
    int width, height;
};

// GoogleTest finds this by argument type and prints "120 dpi" in failure messages instead of raw
// bytes.
void PrintTo(const DpiCase &c, std::ostream *out) { *out << c.dpi << " dpi"; }

class WineHostDpi : public WineHost, public ::testing::WithParamInterface<DpiCase> {};

} // namespace

TEST_P(WineHostDpi, opensAtOriginAndSizeScaledByTheMonitorsDpi) {
    const DpiCase c = GetParam();
    // Replaces the 96 dpi from SetUp; it must come before the start, because the host asks for the
    // DPI while creating its window.
    probe({QStringLiteral("dpi"), QString::number(c.dpi)});
    const QList<QJsonObject> states = stateOnceShownThenClose();
    ASSERT_EQ(states.size(), 1);
    const QJsonObject state = states.first();
    EXPECT_EQ(state.value(QStringLiteral("origin")), pair(c.origin, c.origin));
    EXPECT_EQ(state.value(QStringLiteral("size")), pair(c.width, c.height));

    ASSERT_EQ(calls(QStringLiteral("GetDpiForMonitor")).size(), 1);
    EXPECT_EQ(calls(QStringLiteral("GetDpiForMonitor")).first().value(QStringLiteral("dpi")).toInt(), c.dpi);
    const QJsonArray client = state.value(QStringLiteral("client")).toArray();
    ASSERT_EQ(calls(QStringLiteral("ViewControllerCreate")).size(), 1);
    const QJsonObject created = calls(QStringLiteral("ViewControllerCreate")).first();
    // The size logged at creation must equal the client area once shown, so the view is made at
    // its final size.
    EXPECT_EQ(pair(created.value(QStringLiteral("width")).toInt(), created.value(QStringLiteral("height")).toInt()),
              client)
        << "the view controller gets the client area";
    // The client area must be narrower than the window, which shows that the expected width
    // includes the frame.
    EXPECT_LT(client.at(0).toInt(), c.width);

    const QJsonObject child = state.value(QStringLiteral("child")).toObject();
    EXPECT_EQ(child.value(QStringLiteral("class")).toString(), QStringLiteral("ZorviTestView"));
    // At 0,0 with the client's size, the view covers the client area exactly.
    EXPECT_EQ(child.value(QStringLiteral("origin")), pair(0, 0));
    EXPECT_EQ(child.value(QStringLiteral("size")), client);
    EXPECT_TRUE(child.value(QStringLiteral("focused")).toBool());
}

// The base is 10 and 1280x720 at 96 dpi. At 120 the factor is 1.25: the size becomes 1600x900 and
// the origin 12.5, expected as 12, so the fraction is dropped. At 144 the factor is 1.5, giving 15
// and 1920x1080.
INSTANTIATE_TEST_SUITE_P(Dpi, WineHostDpi,
                         ::testing::Values(DpiCase{96, 10, 1280, 720}, DpiCase{120, 12, 1600, 900},
                                           DpiCase{144, 15, 1920, 1080}),
                         [](const auto &info) { return std::to_string(info.param.dpi); });

TEST_F(WineHost, startsInOrderAndShowsTheWindowOnlyWithTheFirstFrame) {
    // A delayed first frame leaves time for a window shown too early to be noticed.
    env.insert(QStringLiteral("ZORVI_TEST_WIN32_FRAME_MS"), QStringLiteral("300"));
    const QList<QJsonObject> states = stateOnceShownThenClose();
    ASSERT_EQ(states.size(), 1);
    EXPECT_EQ(states.first().value(QStringLiteral("title")).toString(), QStringLiteral("zorvi"));

    // Only the start of the log is fixed, up to the first frame. The registrar and register calls
    // come in three pairs, one for each plugin checked below.
    const QStringList expected = {
        QStringLiteral("ProjectCreate"), QStringLiteral("ProjectSetArguments"), QStringLiteral("MonitorFromPoint"),
        QStringLiteral("GetDpiForMonitor"), QStringLiteral("ViewControllerCreate"), QStringLiteral("ViewSized"),
        QStringLiteral("ViewControllerGetEngine"), QStringLiteral("ViewControllerGetView"),
        QStringLiteral("EngineGetPluginRegistrar"), QStringLiteral("PluginRegister"),
        QStringLiteral("EngineGetPluginRegistrar"), QStringLiteral("PluginRegister"),
        QStringLiteral("EngineGetPluginRegistrar"), QStringLiteral("PluginRegister"),
        QStringLiteral("ViewGetNativeWindow"), QStringLiteral("ViewFocused"),
        QStringLiteral("EngineSetNextFrameCallback"), QStringLiteral("ViewControllerForceRedraw"),
        QStringLiteral("Frame"), QStringLiteral("FrameCallbackReturned")};
    EXPECT_EQ(callNames().mid(0, expected.size()), expected);
    EXPECT_EQ(calls(QStringLiteral("MonitorFromPoint")).first().value(QStringLiteral("x")).toInt(), 10);
    EXPECT_EQ(calls(QStringLiteral("ViewControllerCreate")).first().value(QStringLiteral("apartment")).toString(),
              QStringLiteral("sta"));
    EXPECT_EQ(calls(QStringLiteral("ProjectCreate")).first().value(QStringLiteral("dataFolder")).toString(),
              QStringLiteral("data"));

    QStringList plugins;
    for (const QJsonObject &call : calls(QStringLiteral("PluginRegister"))) {
        plugins << call.value(QStringLiteral("plugin")).toString();
        // Each plugin must be registered with the registrar fetched under its own name, not one
        // left from the plugin before.
        EXPECT_EQ(call.value(QStringLiteral("registrar")), call.value(QStringLiteral("plugin")));
    }
    EXPECT_EQ(plugins, (QStringList{QStringLiteral("secure_store"), QStringLiteral("link_opener"),
                                    QStringLiteral("web_view")}));

    ASSERT_EQ(calls(QStringLiteral("Frame")).size(), 1);
    // Hidden when the frame comes and visible once the callback has returned: it is the callback
    // that shows the window.
    EXPECT_FALSE(calls(QStringLiteral("Frame")).first().value(QStringLiteral("windowVisible")).toBool());
    EXPECT_TRUE(calls(QStringLiteral("FrameCallbackReturned")).first().value(QStringLiteral("windowVisible")).toBool());

    // Closing: the engine goes while its window still exists, then the project.
    const QStringList names = callNames();
    ASSERT_GE(names.size(), 2);
    // Compares the last two calls, so nothing but offered messages may be logged after the
    // engine's release except the project's.
    EXPECT_EQ(names.mid(names.size() - 2), (QStringList{QStringLiteral("ViewControllerDestroy"), QStringLiteral("ProjectDestroy")}));
    EXPECT_TRUE(calls(QStringLiteral("ViewControllerDestroy")).first().value(QStringLiteral("hostWindowAlive")).toBool());
}

TEST_F(WineHost, staysHiddenUntilTheEngineHasDrawnAFrame) {
    env.insert(QStringLiteral("ZORVI_TEST_WIN32_FRAME_MS"), QStringLiteral("never"));
    startHost();
    // Looked at once creation is over (its last step asks for a redraw).
    ASSERT_TRUE(waitForCall(QStringLiteral("ViewControllerForceRedraw")));
    // There is no "wait-visible" here, as it would never be met; "state" and "close" have to work
    // on a hidden window.
    const QList<QJsonObject> states = probe({QStringLiteral("state"), QStringLiteral("close")});
    EXPECT_EQ(finishHost().exitCode, 0);
    ASSERT_EQ(states.size(), 1);
    EXPECT_FALSE(states.first().value(QStringLiteral("visible")).toBool());
    EXPECT_TRUE(calls(QStringLiteral("Frame")).isEmpty());
}

TEST_F(WineHost, endsWithExitCodeOneWhenTheEngineCannotBeMade) {
    struct Case {
        const char *fails;
        bool message;
    };
    // If the controller itself fails, the message is printed and there is nothing to destroy. If
    // the engine or the view is missing, the controller already exists, so it must be destroyed
    // once and no message appears.
    for (const Case c : {Case{"controller", true}, Case{"engine", false}, Case{"view", false}}) {
        // Each round starts without a log, or the destroy counts would include the rounds before.
        QFile::remove(logPath());
        env.insert(QStringLiteral("ZORVI_TEST_WIN32_FAIL"), QString::fromLatin1(c.fails));
        startHost();
        const HostRun run = finishHost();
        EXPECT_EQ(run.exitCode, 1) << c.fails;
        EXPECT_EQ(run.errors.contains("Failed to create view controller."), c.message) << c.fails << ": " << run.errors.toStdString();
        EXPECT_TRUE(calls(QStringLiteral("PluginRegister")).isEmpty()) << c.fails;
        EXPECT_TRUE(calls(QStringLiteral("Frame")).isEmpty()) << c.fails;
        EXPECT_EQ(calls(QStringLiteral("ViewControllerDestroy")).size(), c.message ? 0 : 1) << c.fails;
    }
}

TEST_F(WineHost, handsTheArgumentsToTheEngineAsUtf8WithoutTheProgramPath) {
    // Windows programs receive one command line string, so spaces, quotes and the empty argument
    // test that it is split correctly, and the accents and the emoji test the conversion to UTF-8.
    const QStringList arguments = {QStringLiteral("Příliš žluťoučký kůň"), QStringLiteral("😀 úsměv"), QString(),
                                   QStringLiteral("s mezerami a \"uvozovkami\""), QStringLiteral("--volba")};
    startHost(arguments);
    probe({QStringLiteral("wait-window"), QStringLiteral("close")});
    EXPECT_EQ(finishHost().exitCode, 0);
    ASSERT_EQ(calls(QStringLiteral("ViewControllerCreate")).size(), 1);
    // The whole array is compared, so a program path in front or a dropped empty argument would
    // fail.
    EXPECT_EQ(calls(QStringLiteral("ViewControllerCreate")).first().value(QStringLiteral("arguments")).toArray(),
              QJsonArray::fromStringList(arguments));
}

TEST_F(WineHost, setsTheTitleBarThemeFromTheAppsLightThemeValue) {
    struct Case {
        const char *value;
        QList<int> dark;
    };
    // The value says "light" and the attribute says "dark", so they are opposites: 0 gives 1, and
    // 1 gives 0. With no value stored, the attribute must not be set at all.
    for (const Case &c : {Case{"0", {1}}, Case{"1", {0}}, Case{"none", {}}}) {
        // Removes the previous round's log, so `dark` holds this start's calls only.
        QFile::remove(logPath());
        probe({QStringLiteral("theme"), QString::fromLatin1(c.value)});
        startHost();
        probe({QStringLiteral("wait-window"), QStringLiteral("close")});
        EXPECT_EQ(finishHost().exitCode, 0);
        QList<int> dark;
        for (const QJsonObject &call : calls(QStringLiteral("DwmSetWindowAttribute"))) {
            EXPECT_EQ(call.value(QStringLiteral("attribute")).toInt(), 20);
            dark << call.value(QStringLiteral("value")).toInt();
        }
        // Comparing lists also checks the count: the theme is applied once per start, not
        // repeatedly.
        EXPECT_EQ(dark, c.dark) << "AppsUseLightTheme " << c.value;
    }
}

TEST_F(WineHost, appliesTheThemeAgainWhenTheColourSchemeChanges) {
    probe({QStringLiteral("theme"), QStringLiteral("1")});
    startHost();
    // The switch comes only once the window has its first theme: before that,
    // the window would start dark.
    probe({QStringLiteral("wait-window")});
    // A window handle can be found before the theme call is made, so waiting for the window alone
    // is not enough.
    EXPECT_TRUE(waitForCall(QStringLiteral("DwmSetWindowAttribute")));
    // WM_DWMCOLORIZATIONCOLORCHANGED after switching the apps to dark mode.
    probe({QStringLiteral("wait-window"), QStringLiteral("theme"), QStringLiteral("0"), QStringLiteral("send"),
           QStringLiteral("0x320"), QStringLiteral("close")});
    EXPECT_EQ(finishHost().exitCode, 0);
    QList<int> dark;
    for (const QJsonObject &call : calls(QStringLiteral("DwmSetWindowAttribute")))
        dark << call.value(QStringLiteral("value")).toInt();
    // First light from the start, then dark from the message; a handler that ignored the message
    // would leave only 0.
    EXPECT_EQ(dark, (QList<int>{0, 1}));
}

TEST_F(WineHost, passesAFontChangeToTheEngineAfterOfferingItFirst) {
    startHost();
    probe({QStringLiteral("wait-window"), QStringLiteral("send"), QStringLiteral("0x1D"), QStringLiteral("close")});
    EXPECT_EQ(finishHost().exitCode, 0);
    const QList<QJsonObject> all = calls();
    // Stops at the first offer of the message, so `offered` is its earliest place in the log.
    qsizetype offered = -1;
    for (qsizetype i = 0; i < all.size() && offered < 0; ++i)
        if (all[i].value(QStringLiteral("call")) == QStringLiteral("HandleTopLevelWindowProc") &&
            all[i].value(QStringLiteral("message")).toInt() == 0x1D)
            offered = i;
    ASSERT_GE(offered, 0) << "WM_FONTCHANGE was not offered to the engine";
    // Guards the index below in case the offer is the last line.
    ASSERT_LT(offered + 1, all.size());
    // The reload must be the very next call, with nothing logged between the offer and it.
    EXPECT_EQ(all[offered + 1].value(QStringLiteral("call")).toString(), QStringLiteral("EngineReloadSystemFonts"));
}

// The installer, made from a staged folder with the cross-built program and
// run silently: it installs for the current user, adds the Start-menu entry
// and the uninstall entry, and its uninstaller takes away what it installed
// and nothing else.
TEST_F(WineHost, installerInstallsForTheUserAndItsUninstallerRemovesWhatItInstalled) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QDir staged(work.filePath(QStringLiteral("stage")));
    // QFile::copy does not create folders, so the tree has to exist before the files are copied.
    ASSERT_TRUE(staged.mkpath(QStringLiteral("data/bundle/assets")));
    const QStringList files = {QStringLiteral("zorvi.exe"), QStringLiteral("zorvi_runtime.dll"),
                               QStringLiteral("data/bundle/assets/lessons.json")};
    ASSERT_TRUE(QFile::copy(QDir(stage).filePath(files[0]), staged.filePath(files[0])));
    ASSERT_TRUE(QFile::copy(QDir(stage).filePath(files[1]), staged.filePath(files[1])));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVI_SOURCE_DIR "/assets/lessons.json"), staged.filePath(files[2])));

    const QString installer = work.filePath(QStringLiteral("out/zorvi-setup.exe"));
    // CMake needs the -D definitions before -P for the script to see them.
    ASSERT_EQ(run(QStringLiteral(ZORVI_CMAKE_COMMAND),
                  {QStringLiteral("-DSTAGE_DIR=") + staged.path(), QStringLiteral("-DICON=" ZORVI_WIN32_ICON),
                   QStringLiteral("-DOUTFILE=") + installer, QStringLiteral("-P"),
                   QStringLiteral(ZORVI_SOURCE_DIR "/packaging/windows/make-installer.cmake")}),
              0);
    QFile installerFile(installer);
    // The manifest is looked for as plain text in the installer's raw bytes, without running it.
    ASSERT_TRUE(installerFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(installerFile.readAll().contains("level=\"asInvoker\"")) << "the installer must not ask for elevation";

    ASSERT_EQ(run(QStringLiteral("wine"), {installer, QStringLiteral("/S")}), 0);

    // The user's own folders in the prefix: drive_c/users/<name>.
    QString user;
    // The Wine user name depends on who runs the tests, so the user is found by the folder the
    // installer made.
    for (const QString &name : QDir(QStringLiteral(ZORVI_WINE_PREFIX "/drive_c/users")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QDir(QStringLiteral(ZORVI_WINE_PREFIX "/drive_c/users/") + name).exists(QStringLiteral("AppData/Local/Programs/Zorvi")))
            user = name;
    ASSERT_FALSE(user.isEmpty()) << "nothing installed under the user's AppData\\Local\\Programs";
    const QDir home(QStringLiteral(ZORVI_WINE_PREFIX "/drive_c/users/") + user);
    const QDir installed(home.filePath(QStringLiteral("AppData/Local/Programs/Zorvi")));
    for (const QString &file : files + QStringList{QStringLiteral("uninstall.exe")})
        EXPECT_TRUE(installed.exists(file)) << file.toStdString();
    const QString shortcut = QStringLiteral("AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Zorvi.lnk");
    EXPECT_TRUE(home.exists(shortcut));
    const QString uninstallKey = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zorvi");
    QProcess query;
    query.setProcessEnvironment(env);
    // `run` passes output through without returning it, so the query has its own process here and
    // its text can be searched.
    query.start(QStringLiteral("wine"), {QStringLiteral("reg"), QStringLiteral("query"), uninstallKey});
    ASSERT_TRUE(query.waitForFinished(waitLimitMs));
    const QByteArray entry = query.readAllStandardOutput();
    EXPECT_TRUE(entry.contains("0.9.0+90")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("uninstall.exe")) << entry.toStdString();

    // The installed program runs.
    startHost({}, installed.filePath(QStringLiteral("zorvi.exe")));
    probe({QStringLiteral("wait-window"), QStringLiteral("wait-visible"), QStringLiteral("close")});
    // The program has to be gone before the uninstaller runs, since Windows does not delete a
    // running executable.
    EXPECT_EQ(finishHost().exitCode, 0);

    // Stands for a file the user made in the install folder; it also keeps that folder from being
    // empty.
    QFile own(installed.filePath(QStringLiteral("poznamky.txt")));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.close();
    // The uninstaller needs the Windows form of the path that `installed` holds in Unix form.
    const QString windowsFolder = QStringLiteral("C:\\users\\") + user + QStringLiteral("\\AppData\\Local\\Programs\\Zorvi");
    // _?= keeps the uninstaller in place, so that it ends only when done.
    ASSERT_EQ(run(QStringLiteral("wine"), {installed.filePath(QStringLiteral("uninstall.exe")), QStringLiteral("/S"),
                                         QStringLiteral("_?=") + windowsFolder}),
              0);
    // `files` does not list uninstall.exe: it runs from this very folder, so its own removal is
    // not checked.
    for (const QString &file : files)
        EXPECT_FALSE(installed.exists(file)) << file.toStdString();
    // The folders the installer made must go too, not just the files in them.
    EXPECT_FALSE(installed.exists(QStringLiteral("data")));
    EXPECT_FALSE(home.exists(shortcut));
    EXPECT_TRUE(installed.exists(QStringLiteral("poznamky.txt"))) << "a file the installer did not put there stays";
    // reg query ends with a non-zero code when the key does not exist.
    EXPECT_NE(run(QStringLiteral("wine"), {QStringLiteral("reg"), QStringLiteral("query"), uninstallKey}), 0)
        << "the uninstall entry is gone";
}
