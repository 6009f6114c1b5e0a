/*
 * Covers the version label, the start of the application and what its window does around the
 * state: theme, saving, failure notices and focus. The start is examined step by step, from the
 * held first frame through the progress page to the shell or to a failure with a retry. Two
 * helpers, ScriptedInfo and HeldSecureStore, hold back their answers until the test releases them,
 * which makes the waiting phases observable. Delays for saves and notices run on the test clock,
 * so they pass only when a test advances it.
 */
#include "tests/shell/views/ShellWorld.h"

#include "app/platform/ZorviError.h"
#include "app/shell/views/OverviewTab.h"
#include "app/shell/views/ZorviBuildVersion.h"
#include "app/shell/views/ZorviUpdateGate.h"

#include <QCoro/QCoroSignal>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::test;

namespace {

// The provider answers when the test says so.
struct ScriptedInfo : QObject {
    Q_OBJECT
public:
    int asked = 0;
    // Read after the wait, so it may be set at any moment before respond().
    bool fail = false;
    // The coroutine reads `this` from the lambda again after the wait, so the stored provider must
    // stay in place until it has answered.
    ZorviBuildVersion::Provider provider() {
        return [this]() -> QCoro::Task<AppInfo> {
            ++asked;
            // A signal sent while nobody waits is lost, so a label must have asked before
            // respond() is called.
            co_await qCoro(this, &ScriptedInfo::answer);
            if (fail)
                throw ZorviError("no info");
            co_return AppInfo{"1.2.3"};
        };
    }
    void respond() {
        // Resumes the waiting coroutine; the events processed next let the labels take up the
        // result before the caller reads them.
        emit answer();
        QCoreApplication::processEvents();
    }
signals:
    void answer();
};

// A secure store whose reads answer only when the test says so, as the
// keyring's D-Bus replies come in after the window is up.
struct HeldSecureStore : QObject, SecureStore {
    Q_OBJECT
public:
    // Holds the real values. Only reads are held back; writes and removals pass straight through.
    MemorySecureStore inner;
    // The key is taken by value because the coroutine still needs it after the wait, when a
    // caller's string may be gone. Each read waits for a signal of its own, so two reads made one
    // after the other need two calls of release().
    QCoro::Task<std::optional<QString>> read(QString key) override {
        co_await qCoro(this, &HeldSecureStore::released);
        co_return co_await inner.read(key);
    }
    QCoro::Task<> write(QString key, QString value) override { return inner.write(key, value); }
    QCoro::Task<> remove(QString key) override { return inner.remove(key); }
    void release() {
        emit released();
        QCoreApplication::processEvents();
    }
signals:
    void released();
};

// The version is shared by all labels in the process, so it is cleared before and after each test.
// Otherwise a label would show the answer an earlier test had got. The provider points into `info`
// and is taken out before that member is destroyed.
struct VersionTest : ::testing::Test {
    ScriptedInfo info;
    void SetUp() override {
        ZorviBuildVersion::resetShared();
        ZorviBuildVersion::setProvider(info.provider());
    }
    void TearDown() override {
        ZorviBuildVersion::resetShared();
        ZorviBuildVersion::setProvider({});
    }
};

TEST_F(VersionTest, showsPendingThenTheVersionAndAsksOnce) {
    ZorviBuildVersion first("Zorvi! Arena", QFont(), Qt::AlignCenter);
    EXPECT_EQ(first.text(), "Zorvi! Arena … · Linux");
    // Made while the first question is still open, so it has to wait for the same answer and not
    // ask again.
    ZorviBuildVersion second("Zorvi!", QFont(), Qt::AlignCenter);
    info.respond();
    EXPECT_EQ(first.text(), "Zorvi! Arena 1.2.3 · Linux");
    EXPECT_EQ(second.text(), "Zorvi! 1.2.3 · Linux");
    // Made after the answer, so it shows the version at once, without the pending dots.
    ZorviBuildVersion third("Zorvi! Arena", QFont(), Qt::AlignCenter);
    EXPECT_EQ(third.text(), "Zorvi! Arena 1.2.3 · Linux");
    EXPECT_EQ(info.asked, 1);
    EXPECT_EQ(first.alignment(), Qt::AlignCenter);
}

TEST_F(VersionTest, unavailableInformationShowsNezjistena) {
    info.fail = true;
    ZorviBuildVersion label("Zorvi! Arena", QFont(), Qt::AlignCenter);
    info.respond();
    EXPECT_EQ(label.text(), "Zorvi! Arena nezjištěna · Linux");
    // The failure is kept like an answer: a later label shows it immediately and the provider is
    // not asked a second time.
    ZorviBuildVersion later("Zorvi! Arena", QFont(), Qt::AlignCenter);
    EXPECT_EQ(later.text(), "Zorvi! Arena nezjištěna · Linux");
    EXPECT_EQ(info.asked, 1);
}

// Runs without the fixture, whose TearDown puts an empty provider back, so the built-in one
// answers here.
TEST(ZorviBuildVersion, theBuildsVersionIsTheDefault) {
    ZorviBuildVersion::resetShared();
    ZorviBuildVersion label("Zorvi!", QFont(), Qt::AlignLeft);
    EXPECT_EQ(label.text(), "Zorvi! … · Linux");
    // The result of the wait is not needed: if the dots are still there after two seconds, the
    // comparison below fails.
    QTest::qWaitFor([&] { return !label.text().contains("…"); }, 2000);
    EXPECT_EQ(label.text(), "Zorvi! " ZORVI_VERSION " · Linux");
}

TEST(ZorviBoot, showsProgressUntilReadyThenTheGatedShell) {
    ShellWorld world;
    EXPECT_FALSE(world.boot->showsProgress());
    // The gate is the bottom page of the stack and the shell sits inside it.
    auto *gate = qobject_cast<ZorviUpdateGate *>(world.pages().root());
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->child(), world.boot->shell());
    EXPECT_EQ(gate->versionText(), "0.0.0");
    EXPECT_TRUE(gate->observesLifecycle());
    EXPECT_EQ(world.boot->windowTitle(), "Zorvi!");
    EXPECT_EQ(world.boot->locale().name(), "en_US");
}

TEST(ZorviBoot, whileTheKeyringIsAwaitedNoShellIsSeenThenTheReadyOneShowsTheRestoredState) {
    TestServices services;
    // A saved record that differs from the defaults in two visible ways, light mode and one
    // completed lesson, so the checks at the end can tell a restored state from a fresh one.
    services.preferences->values.insert(AppState::recordKey, R"({"darkMode":false,"completed":{"l1":5}})");
    auto held = std::make_shared<HeldSecureStore>();
    held->inner.values.insert(AppState::tokenKey, "token");
    held->inner.values.insert(AppState::userKey, R"({"name":"Eva"})");
    Services wired = services.services();
    // Replaces just the secure store; the preferences answer without being held.
    wired.secureStore = held;
    auto boot = std::make_unique<ZorviBoot>(std::move(wired), PlatformPlugins{}, QString(), ShellScreens{});
    boot->themes().setAnimated(false);
    boot->resize(1280, 800);
    boot->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(boot.get()));
    // Several rounds of the event loop let everything finish that does not depend on the store, so
    // what is still pending is pending because of it.
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();

    EXPECT_FALSE(boot->state().ready());
    EXPECT_TRUE(boot->showsProgress());
    EXPECT_EQ(boot->shell(), nullptr);
    // shell() gives null at this point, but a shell may already have been built in the background.
    // Looking through all widgets finds it too, and it must not be visible.
    for (QWidget *w : QApplication::allWidgets())
        if (qobject_cast<AppShell *>(w))
            EXPECT_FALSE(w->isVisible()) << "a shell is seen before ready";

    held->release();
    held->release(); // the token and the user are read one after the other
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(boot->state().ready());
    ASSERT_NE(boot->shell(), nullptr);
    EXPECT_FALSE(boot->showsProgress());
    EXPECT_TRUE(boot->shell()->isVisible());
    EXPECT_EQ(qobject_cast<ZorviUpdateGate *>(boot->pages().root())->child(), boot->shell());
    EXPECT_FALSE(boot->themes().dark());
    // The single completed entry in the saved record gives 15 XP, so the shell built during the
    // wait has taken up the loaded state.
    EXPECT_EQ(boot->shell()->xpLabel()->text(), "15 výukových XP");
    auto *overview = qobject_cast<OverviewTab *>(boot->shell()->currentTab());
    ASSERT_NE(overview, nullptr);
    EXPECT_EQ(overview->greeting(), "Ahoj, Eva!");
    // One shell only: the one seen is the one built while waiting.
    int shells = 0;
    for (QWidget *w : QApplication::allWidgets())
        shells += qobject_cast<AppShell *>(w) ? 1 : 0;
    EXPECT_EQ(shells, 1);
    boot.reset();
}

TEST(ZorviBoot, holdsItsFirstFrameUntilTheShellIsReadyTheStartFailsOrTheStartTakesLong) {
    struct Case {
        const char *what;
        bool slowKeyring;
        bool brokenCatalogue;
        int graceMs; // 0: the program's own
        bool ready, failure;
    };
    // The grace of 60000 ms is longer than the 20000 ms the test waits, so in the first two cases
    // the hold can end only through readiness or failure. The slow case keeps the program's own
    // grace, and there the hold must end although nothing has been answered.
    const Case cases[] = {
        // A quick start goes straight to the shell: no frame of the progress page.
        {"quick", false, false, 60000, true, false},
        {"failed", false, true, 60000, false, true},
        // A keyring that answers late: the progress page shows after the grace.
        {"slow", true, false, 0, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestServices services;
        if (c.brokenCatalogue)
            services.assets->files.insert(QString::fromLatin1(catalogueAsset), "[{");
        auto held = std::make_shared<HeldSecureStore>();
        Services wired = services.services();
        // Only this case waits for release(); the others read from the ordinary test store.
        if (c.slowKeyring)
            wired.secureStore = held;
        auto boot = std::make_unique<ZorviBoot>(std::move(wired), PlatformPlugins{}, QString(), ShellScreens{});
        if (c.graceMs)
            boot->setFirstFrameGrace(c.graceMs);
        boot->themes().setAnimated(false);
        boot->resize(1280, 720);
        // Nothing changes what is shown once it lets go, until the keyring answers.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boot->holdsFirstFrame(); }, 20000));
        EXPECT_EQ(boot->state().ready(), c.ready);
        // The text is asked for because a visibility check would fail on a window that has not
        // been shown.
        EXPECT_EQ(!boot->startFailureText().isEmpty(), c.failure); // (the view is not shown yet)
        EXPECT_EQ(boot->showsProgress(), !c.ready);
        EXPECT_EQ(qobject_cast<ZorviUpdateGate *>(boot->pages().root()) != nullptr, c.ready);
        // Goes on from the progress page: two releases answer the two reads, after which the shell
        // must appear without the hold being taken again.
        if (c.slowKeyring) {
            boot->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(boot.get()));
            EXPECT_TRUE(boot->showsProgress());
            held->release();
            held->release();
            ASSERT_TRUE(QTest::qWaitFor([&] { return boot->shell() != nullptr; }, 20000));
            EXPECT_TRUE(boot->shell()->isVisible());
            EXPECT_FALSE(boot->holdsFirstFrame());
        }
    }
}

TEST(ZorviBoot, aStartThatFailsSaysWhatFailedAndStartsAgainOnRetry) {
    // `breakIt` damages the services before the start. `mendIt` repairs the same services while
    // the failure is on screen, so a retry can succeed only if it reads them again.
    struct Case { const char *what; std::function<void(TestServices &)> breakIt, mendIt; const char *message; };
    const Case cases[] = {
        {"no catalogue", [](TestServices &s) { s.assets->files.clear(); },
         [](TestServices &s) { s.assets->files.insert(QString::fromLatin1(catalogueAsset), QString::fromUtf8(smallCatalogue)); },
         "assets/lessons.json"},
        {"a broken catalogue", [](TestServices &s) { s.assets->files.insert(QString::fromLatin1(catalogueAsset), "[{"); },
         [](TestServices &s) { s.assets->files.insert(QString::fromLatin1(catalogueAsset), QString::fromUtf8(smallCatalogue)); },
         "Katalog lekcí není platný JSON"},
        {"no preference store", [](TestServices &s) { s.failOpenPreferences = "Úložiště je zamčené."; },
         [](TestServices &s) { s.failOpenPreferences.reset(); }, "Úložiště je zamčené."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ShellWorld world({}, {1280, 720}, c.breakIt);
        EXPECT_TRUE(world.boot->showsProgress());
        ASSERT_TRUE(world.boot->showsStartFailure());
        EXPECT_TRUE(world.boot->startFailureText().contains(QString::fromUtf8(c.message)))
            << world.boot->startFailureText().toStdString();
        EXPECT_FALSE(world.state().ready());
        // One failed start writes one log line, not one for each step that could not run.
        ASSERT_EQ(world.services.log->lines.size(), 1);
        EXPECT_TRUE(world.services.log->lines[0].startsWith(QString::fromUtf8("Aplikaci se nepodařilo spustit: ")));
        QPushButton *retry = world.boot->retryButton();
        ASSERT_NE(retry, nullptr);
        EXPECT_EQ(retry->text(), QString::fromUtf8("Zkusit znovu"));
        EXPECT_TRUE(retry->isVisible());

        c.mendIt(world.services);
        click(retry);
        world.settle();
        // The same window recovers: the retry brings the state and the shell up without a new
        // ZorviBoot.
        EXPECT_TRUE(world.state().ready());
        ASSERT_NE(world.boot->shell(), nullptr);
        EXPECT_TRUE(world.boot->shell()->isVisible());
    }
}

TEST(ZorviBoot, darkModeFollowsTheStateWithATransition) {
    ShellWorld world;
    EXPECT_TRUE(world.boot->themes().dark());
    EXPECT_EQ(world.boot->palette().color(QPalette::Window), zorviTheme(true).background);
    // Must come before the change, since the next lines expect the transition to be under way
    // right after it.
    world.boot->themes().setAnimated(true);
    world.state().setDarkMode(false);
    EXPECT_TRUE(world.boot->themes().animating());
    QTest::qWaitFor([&] { return !world.boot->themes().animating(); }, 1000);
    EXPECT_EQ(world.boot->palette().color(QPalette::Window), zorviTheme(false).background);
    // Saved within 700 ms of the change.
    world.services.time->advance(700);
    EXPECT_TRUE(world.services.storedRecord().contains("\"darkMode\":false"));
}

TEST(ZorviBoot, tooltipsFollowTheTheme) {
    ShellWorld world;
    // The state starts dark, so the first round checks the colours set at the start and the second
    // those after a change. The tooltip palette belongs to the whole application and not to the
    // window, so it has to be updated separately.
    for (const bool dark : {true, false}) {
        world.state().setDarkMode(dark);
        QTest::qWaitFor([&] { return !world.boot->themes().animating(); }, 1000);
        const QPalette expected = zorviTheme(dark).palette();
        EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), expected.color(QPalette::ToolTipBase));
        EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipText), expected.color(QPalette::ToolTipText));
    }
}

TEST(ZorviBoot, aNotificationKeepsFocusAndTypedText) {
    ShellScreens screens;
    screens.courses = [](const Ui &ui, std::function<void(const Lesson &)>) {
        auto *page = new ProbeScreen(ui, "courses");
        (new QVBoxLayout(page))->addWidget(new QLineEdit(page));
        return page;
    };
    ShellWorld world(std::move(screens));
    world.shell().selectTab(1);
    world.settle();
    auto *edit = world.shell().currentTab()->findChild<QLineEdit *>();
    edit->setFocus();
    QTest::keyClicks(edit, "grid");
    world.state().markCompleted("l1");
    world.state().setDarkMode(false);
    // The same field object must remain; a rebuilt page would lose the focus and the text even if
    // it looked alike.
    EXPECT_EQ(world.shell().currentTab()->findChild<QLineEdit *>(), edit);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->text(), "grid");
}

TEST(ZorviBoot, closingTheViewWritesAPendingSaveAndDropsTheTimers) {
    ShellWorld world;
    world.state().markCompleted("l1");
    // Counted before the window goes: the new completion is still waiting for its delay, so
    // exactly one write must follow.
    const int writes = world.services.preferences->writeCount;
    world.boot.reset();
    EXPECT_EQ(world.services.preferences->writeCount, writes + 1);
    EXPECT_TRUE(world.services.storedRecord().contains(R"("l1":)"));
    EXPECT_EQ(world.services.time->pendingTimers(), 0);
    // Five seconds is well past the 700 ms delay; a timer left behind would write a second time
    // and raise the count.
    world.services.time->advance(5000);
    EXPECT_EQ(world.services.preferences->writeCount, writes + 1);
}

TEST(ZorviBoot, aRunOfFailedSavesIsToldOnceAndEndsWithAGoodSave) {
    ShellWorld world;
    auto &time = *world.services.time;
    auto &store = *world.services.preferences;
    const QString told = QString::fromUtf8("Uložení se nezdařilo: Disk je plný.");
    // From here on each save fails with this text, until it is reset.
    store.failWrites = "Disk je plný.";
    world.state().markCompleted("a");
    time.advance(700);
    world.settle();
    EXPECT_EQ(world.pages().noticeText(), told);
    // Lets the first notice run out, so that a notice seen after the next failure could only be a
    // new one.
    time.advance(4000);
    world.state().markCompleted("b");
    time.advance(700);
    world.settle();
    EXPECT_FALSE(world.pages().noticeShown()) << "the same run of failures is not told again";

    store.failWrites.reset();
    world.state().markCompleted("c");
    time.advance(700);
    world.settle();
    EXPECT_EQ(world.state().saveError(), std::nullopt);
    // The change "b" failed to save earlier; the next good save carries it along with "c", so
    // nothing from the failed run is lost.
    EXPECT_TRUE(world.services.storedRecord().contains(R"("b":)"));
    time.advance(4000);
    store.failWrites = "Disk je plný.";
    // The good save in between ended the first run, so the same message is due again.
    world.state().markCompleted("d");
    time.advance(700);
    world.settle();
    EXPECT_EQ(world.pages().noticeText(), told) << "a new run of failures is told";
}

TEST(PageStack, aNoticeLastsFourSeconds) {
    ShellWorld world;
    world.pages().notice("Uloženo.");
    EXPECT_TRUE(world.pages().noticeShown());
    EXPECT_EQ(world.pages().noticeText(), "Uloženo.");
    world.services.time->advance(3000);
    // The second notice starts its own four seconds. If the first one's timer still ran, it would
    // end the notice after 1000 ms; instead it is still there at 3999 and gone at 4000.
    world.pages().notice("Znovu.");
    world.services.time->advance(3999);
    EXPECT_EQ(world.pages().noticeText(), "Znovu.");
    world.services.time->advance(1);
    EXPECT_FALSE(world.pages().noticeShown());
}

} // namespace

#include "version_and_boot_test.moc"
