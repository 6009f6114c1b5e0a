// The runtime's C API, driven in-process with the tiny test application.

#include "runtime/zorvi_app_entry.h"
#include "runtime/zorvi_plugin_registrar.h"
#include "runtime/zorvi_runtime.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdlib>
#include <functional>

namespace {

// Without an X display the toolkit still runs, off screen.
const bool platformChosen = [] {
    // The lambda runs while this variable is initialised, ahead of the tests below. The last
    // argument 0 of setenv leaves a QT_QPA_PLATFORM that is already set as it is, so a caller's
    // own choice wins over "offscreen".
    if (!std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return true;
}();

class LinkOpenerStandIn : public zorvi::LinkOpener {
public:
    // The bare co_return makes this a coroutine that finishes without opening anything. The test
    // that registers it checks only whether the application sees a link opener at all.
    QCoro::Task<> open(QString) override { co_return; }
};

// Turns the Qt event loop until the condition holds, and returns false once `ms` has passed. The
// condition is tested first, so one that already holds returns true without any event being
// processed.
bool waitUntil(const std::function<bool()> &condition, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // The time is looked at between rounds of events, so a slow handler, such as a long paint,
        // can carry the wait past `ms`.
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A data folder whose app.so is the library `library` (or none).
struct DataFolder {
    QTemporaryDir dir;
    QString recordPath;
    // The copied library runs inside this process and finds its record file through the
    // environment, so the folder must exist before the application starts. The variable is
    // process-wide: two folders alive at once would share the later one's record.
    explicit DataFolder(const QString &library) {
        QDir(dir.path()).mkpath(QStringLiteral("bundle/assets"));
        if (!library.isEmpty())
            QFile::copy(library, dir.filePath(QStringLiteral("app.so")));
        recordPath = dir.filePath(QStringLiteral("record.jsonl"));
        qputenv("ZORVI_TEST_APP_RECORD", recordPath.toLocal8Bit());
    }
    // Once the variable is gone the test application drops its records, as it writes nothing when
    // the path is empty.
    ~DataFolder() { qunsetenv("ZORVI_TEST_APP_RECORD"); }
    // Reads the file afresh on each call, so a condition given to waitUntil sees lines added
    // meanwhile. A file that is not there yet gives an empty list, and the empty piece after the
    // last newline is skipped.
    QList<QJsonObject> records() const {
        QList<QJsonObject> lines;
        QFile file(recordPath);
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray &line : file.readAll().split('\n'))
                if (!line.isEmpty())
                    lines << QJsonDocument::fromJson(line).object();
        return lines;
    }
    // Keeps the order of writing, so first() is the oldest event of that name and last() the
    // newest.
    QList<QJsonObject> events(const QString &name) const {
        QList<QJsonObject> found;
        for (const QJsonObject &r : records())
            if (r.value(QStringLiteral("event")).toString() == name)
                found << r;
        return found;
    }
};

// Ends the controller when the test leaves early through a failed ASSERT. Tests declare it after
// their DataFolder, so it is destroyed first and the root's "destroyed" line still reaches that
// folder's record.
struct Controller {
    ZorviRuntimeViewControllerRef ref = nullptr;
    // Passes on whatever `ref` holds, null included. A test that destroys the controller itself
    // must therefore clear `ref`, or the same controller would be destroyed twice.
    ~Controller() { ZorviRuntimeViewControllerDestroy(ref); }
};

// A view controller of that size on the folder's project (the controller keeps its own copy of it).
ZorviRuntimeViewControllerRef controllerOn(const DataFolder &data, int width, int height) {
    // The UTF-8 bytes are a temporary that lives to the end of this statement, so the pointer is
    // good for the call alone.
    ZorviRuntimeProjectRef project = ZorviRuntimeProjectCreate(data.dir.path().toUtf8().constData());
    ZorviRuntimeViewControllerRef controller = ZorviRuntimeViewControllerCreate(width, height, project);
    ZorviRuntimeProjectDestroy(project);
    return controller;
}

TEST(RuntimeProject, relativeDataFolderIsTakenBesideTheProgram) {
    ZorviRuntimeProjectRef project = ZorviRuntimeProjectCreate("data");
    const QString dir = QCoreApplication::applicationDirPath();
    // The expected paths start from the program's own directory, not from the working directory,
    // so the result does not depend on where the test is launched.
    EXPECT_EQ(QString::fromUtf8(ZorviRuntimeProjectGetAssetsPath(project)), dir + QStringLiteral("/data/bundle"));
    EXPECT_EQ(QString::fromUtf8(ZorviRuntimeProjectGetIcuDataPath(project)), dir + QStringLiteral("/data/icudtl.dat"));
    EXPECT_EQ(QString::fromUtf8(ZorviRuntimeProjectGetLibraryPath(project)), dir + QStringLiteral("/data/app.so"));
    ZorviRuntimeProjectDestroy(project);
}

TEST(RuntimeViewController, isNotCreatedWithoutTheLibraryOrItsEntryPoint) {
    // The empty name makes DataFolder skip the copy, so there is no app.so at all. The other case
    // copies the runtime library itself as app.so: a real library, but one without the
    // application's entry point.
    for (const QString &library : {QString(), QStringLiteral(ZORVI_RUNTIME_LIB)}) {
        DataFolder data(library);
        ZorviRuntimeProjectRef project = ZorviRuntimeProjectCreate(data.dir.path().toUtf8().constData());
        EXPECT_EQ(ZorviRuntimeViewControllerCreate(1280, 720, project), nullptr) << library.toStdString();
        // A failed creation leaves the project with the caller, who still has to destroy it.
        ZorviRuntimeProjectDestroy(project);
    }
}

TEST(RuntimeViewController, startsTheApplicationWithItsArgumentsPathsAndPlugins) {
    DataFolder data(QStringLiteral(ZORVI_TEST_APP));
    ZorviRuntimeProjectRef project = ZorviRuntimeProjectCreate(data.dir.path().toUtf8().constData());
    // The closing nullptr is counted in the 3 passed below, so it is an argument in its own right;
    // the application is expected to receive it as an empty string.
    const char *args[] = {"--lekce", "žluťoučký kůň 🐴", nullptr};
    ZorviRuntimeProjectSetArguments(project, 3, args);
    Controller c{ZorviRuntimeViewControllerCreate(800, 600, project)};
    ZorviRuntimeProjectDestroy(project); // the controller keeps its own copy
    ASSERT_NE(c.ref, nullptr);
    ZorviRuntimeEngineRef engine = ZorviRuntimeViewControllerGetEngine(c.ref);
    // Registered after creation, before the event loop turns: still in time.
    ZorviRuntimePluginRegistrarRef registrar = ZorviRuntimeEngineGetPluginRegistrar(engine, "link_opener");
    // Only this one plugin is filled in, so the entry must report linkOpener as true and the other
    // two as false.
    zorvi::registrarPlugins(registrar).linkOpener = std::make_shared<LinkOpenerStandIn>();
    // No event has been processed since the controller was made, so an entry line here would mean
    // that creation ran the application directly, too early for plugins registered afterwards.
    EXPECT_TRUE(data.events(QStringLiteral("entry")).isEmpty()) << "the entry runs on the event loop";

    ASSERT_TRUE(waitUntil([&] { return !data.events(QStringLiteral("entry")).isEmpty(); }));
    const QJsonObject entry = data.events(QStringLiteral("entry")).first();
    EXPECT_EQ(entry.value(QStringLiteral("args")).toArray(),
              QJsonArray({QStringLiteral("--lekce"), QStringLiteral("žluťoučký kůň 🐴"), QString()}));
    EXPECT_EQ(entry.value(QStringLiteral("assets")).toString(), QDir(data.dir.path()).filePath(QStringLiteral("bundle")));
    EXPECT_TRUE(entry.value(QStringLiteral("linkOpener")).toBool());
    EXPECT_FALSE(entry.value(QStringLiteral("secureStore")).toBool());
    EXPECT_FALSE(entry.value(QStringLiteral("webViews")).toBool());

    auto *view = static_cast<QWidget *>(ZorviRuntimeViewGetWidget(ZorviRuntimeViewControllerGetView(c.ref)));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->size(), QSize(800, 600));
    // A QPointer turns null when its widget is deleted. A plain pointer would dangle after the
    // destroy call and could not be checked.
    QPointer<QWidget> root = view->findChild<QWidget *>(QStringLiteral("testAppRoot"));
    ASSERT_TRUE(root);
    ZorviRuntimeViewControllerDestroy(c.ref);
    // Cleared so that the destructor of `c` does not destroy the controller a second time.
    c.ref = nullptr;
    EXPECT_TRUE(root.isNull()) << "destroying the controller ends the application's root view";
    // TestRoot writes this line from its destructor, so a count of one shows that a single root
    // was made and deleted.
    EXPECT_EQ(data.events(QStringLiteral("destroyed")).size(), 1);
}

TEST(RuntimeViewController, callsBackAfterTheFirstFrameWhileTheViewIsNotShown) {
    DataFolder data(QStringLiteral(ZORVI_TEST_APP));
    Controller c{controllerOn(data, 640, 480)};
    ASSERT_NE(c.ref, nullptr);
    ZorviRuntimeEngineRef engine = ZorviRuntimeViewControllerGetEngine(c.ref);
    auto *view = static_cast<QWidget *>(ZorviRuntimeViewGetWidget(ZorviRuntimeViewControllerGetView(c.ref)));

    int calls = 0;
    // Holds the number of paints recorded when the callback ran. The start value -1 fails the
    // check for at least one paint if the callback never stored a number.
    int paintsAtCall = -1;
    struct Probe {
        int *calls;
        int *paintsAtCall;
        DataFolder *data;
    } probe{&calls, &paintsAtCall, &data};
    // A lambda without captures converts to the plain function pointer the C API takes, so its
    // state travels through the void pointer. `probe` must stay alive until the callback has run.
    auto callback = [](void *p) {
        auto *probe = static_cast<Probe *>(p);
        ++*probe->calls;
        *probe->paintsAtCall = int(probe->data->events(QStringLiteral("painted")).size());
    };
    ZorviRuntimeEngineSetNextFrameCallback(engine, callback, &probe);
    ZorviRuntimeViewControllerForceRedraw(c.ref);
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_GE(paintsAtCall, 1) << "the root painted before the callback";
    const QJsonObject first = data.events(QStringLiteral("painted")).first();
    // The root records whether its window was visible while it painted, so false here means that
    // the frame was drawn before anything was on screen.
    EXPECT_FALSE(first.value(QStringLiteral("windowVisible")).toBool());
    EXPECT_EQ(first.value(QStringLiteral("width")).toInt(), 640) << "the frame is laid out at the view's size";
    EXPECT_FALSE(view->isVisible());

    // Shown, the next frame is the one Qt paints on screen; the callback is one-shot.
    view->show();
    // The count taken at the callback is the baseline: one paint more than that is a paint made
    // after the first frame.
    ASSERT_TRUE(waitUntil([&] { return data.events(QStringLiteral("painted")).size() > size_t(paintsAtCall); }));
    // Gives a callback that was wrongly kept another turn of the event loop to show itself before
    // the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    // The first run used the callback up, so it has to be set again for `calls` to go from 1 to 2.
    ZorviRuntimeEngineSetNextFrameCallback(engine, callback, &probe);
    ZorviRuntimeViewControllerForceRedraw(c.ref);
    ASSERT_TRUE(waitUntil([&] { return calls == 2; }));
    EXPECT_TRUE(data.events(QStringLiteral("painted")).last().value(QStringLiteral("windowVisible")).toBool());
}

TEST(RuntimeViewController, drawsNoFirstFrameWhileTheRootHoldsIt) {
    DataFolder data(QStringLiteral(ZORVI_TEST_APP));
    // Must stay set until the entry has run on the event loop, not just until the controller
    // exists.
    qputenv("ZORVI_TEST_APP_HOLD_FIRST_FRAME", "1");
    Controller c{controllerOn(data, 640, 480)};
    ASSERT_NE(c.ref, nullptr);
    auto *view = static_cast<QWidget *>(ZorviRuntimeViewGetWidget(ZorviRuntimeViewControllerGetView(c.ref)));
    int calls = 0;
    ZorviRuntimeEngineSetNextFrameCallback(
        ZorviRuntimeViewControllerGetEngine(c.ref), [](void *p) { ++*static_cast<int *>(p); }, &calls);
    ZorviRuntimeViewControllerForceRedraw(c.ref);
    const bool entered = waitUntil([&] { return !data.events(QStringLiteral("entry")).isEmpty(); });
    // The entry records its line before it reads this variable, but both happen in one call, so
    // the variable has been read by the time waitUntil returns. It is unset before the assertion
    // because a failed ASSERT leaves the test at once.
    qunsetenv("ZORVI_TEST_APP_HOLD_FIRST_FRAME");
    ASSERT_TRUE(entered);
    QWidget *root = view->findChild<QWidget *>(QStringLiteral("testAppRoot"));
    ASSERT_NE(root, nullptr);
    // There is no event to wait for when nothing should happen, so a fixed number of rounds gives
    // a wrongly released frame the chance to appear.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    // Another property of the root changes nothing either.
    root->setProperty("unrelated", true);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0) << "a frame was drawn while the root held it";
    EXPECT_TRUE(data.events(QStringLiteral("painted")).isEmpty());

    // Qt announces this change with the same kind of dynamic property event as "unrelated" above;
    // the name and the value are what must release the frame.
    root->setProperty(ZORVI_APP_HOLD_FIRST_FRAME, false);
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    ASSERT_FALSE(data.events(QStringLiteral("painted")).isEmpty()) << "the root painted before the callback";
    EXPECT_EQ(data.events(QStringLiteral("painted")).first().value(QStringLiteral("width")).toInt(), 640);
}

TEST(RuntimeViewController, stillCallsBackWhenTheApplicationMakesNoRootView) {
    // A host waiting for the first frame would otherwise wait for ever, its window never shown.
    DataFolder data(QStringLiteral(ZORVI_TEST_APP));
    qputenv("ZORVI_TEST_APP_NO_ROOT", "1");
    Controller c{controllerOn(data, 320, 200)};
    ASSERT_NE(c.ref, nullptr);
    bool called = false;
    ZorviRuntimeEngineSetNextFrameCallback(
        ZorviRuntimeViewControllerGetEngine(c.ref), [](void *p) { *static_cast<bool *>(p) = true; }, &called);
    ZorviRuntimeViewControllerForceRedraw(c.ref);
    // An EXPECT rather than an ASSERT, so the test goes on and unsets the variable below even when
    // the callback never comes.
    EXPECT_TRUE(waitUntil([&] { return called; }));
    EXPECT_EQ(data.events(QStringLiteral("entry")).size(), 1);
    qunsetenv("ZORVI_TEST_APP_NO_ROOT");
}

TEST(RuntimeEngine, givesOneRegistrarPerPluginName) {
    DataFolder data(QStringLiteral(ZORVI_TEST_APP));
    Controller c{controllerOn(data, 100, 100)};
    ASSERT_NE(c.ref, nullptr);
    ZorviRuntimeEngineRef engine = ZorviRuntimeViewControllerGetEngine(c.ref);
    ZorviRuntimePluginRegistrarRef a = ZorviRuntimeEngineGetPluginRegistrar(engine, "secure_store");
    ZorviRuntimePluginRegistrarRef b = ZorviRuntimeEngineGetPluginRegistrar(engine, "web_view");
    EXPECT_EQ(ZorviRuntimeEngineGetPluginRegistrar(engine, "secure_store"), a);
    EXPECT_NE(a, b);
    EXPECT_STREQ(ZorviRuntimePluginRegistrarGetName(b), "web_view");
    EXPECT_EQ(ZorviRuntimeEngineGetPluginRegistrar(engine, ""), nullptr);
    EXPECT_EQ(ZorviRuntimeEngineGetPluginRegistrar(engine, nullptr), nullptr);
    // Compares addresses: registrars with different names lead to the same plugin set, so it does
    // not matter through which of them a plugin is filled in.
    EXPECT_EQ(&zorvi::registrarPlugins(a), &zorvi::registrarPlugins(b)) << "one set of plugins per engine";
}

TEST(RuntimeMonitor, nearestMonitorOfAFarPointHasTheScreensDpi) {
    // The point is meant to lie far outside any screen, so a monitor can be found only by taking
    // the nearest one.
    ZorviRuntimeMonitorRef monitor = ZorviRuntimeMonitorFromPoint(-100000, 100000);
    ASSERT_NE(monitor, nullptr);
    // The scale of the screen under test is not known, so 96 is a lower bound here; for a null
    // monitor it is the exact answer.
    EXPECT_GE(ZorviRuntimeGetDpiForMonitor(monitor), 96u);
    EXPECT_EQ(ZorviRuntimeGetDpiForMonitor(nullptr), 96u);
}

} // namespace
