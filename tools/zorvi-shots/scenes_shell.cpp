// Scenes of the shell: the start page, the overview at the navigation
// breakpoints, the projects tab with its dialogs, the account tab in each of
// its states, and every UI kit control.

#include "tools/zorvi-shots/Scene.h"

#include "app/core/AppState.h"
#include "app/core/Catalogue.h"
#include "app/platform/MemoryStores.h"
#include "app/platform/SignalWait.h"
#include "app/platform/VirtualTime.h"
#include "app/platform/ZorviError.h"
#include "app/shell/views/AccountTab.h"
#include "app/shell/views/AppShell.h"
#include "app/shell/views/OverviewTab.h"
#include "app/shell/views/ProjectsTab.h"
#include "app/shell/views/ZorviBoot.h"
#include "app/ui/views/Dialogs.h"
#include "app/ui/views/PageStack.h"
#include "app/ui/views/UiKit.h"
#include "app/ui/views/Widgets.h"

#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <functional>

namespace zorvi::shots {

namespace {

// Monday 2 March 2026, 10:00 in Prague: every scene shows the same day.
constexpr qint64 sceneNowMs = 1772442000000;
// The product is 86,400,000, which fits in an int, so it does not overflow before it is widened to
// qint64.
constexpr qint64 dayMs = 24 * 60 * 60 * 1000;

// The packaged catalogue when zorvi-shots runs from the build tree, else a small one.
QString catalogueText() {
    // The three places are tried in order relative to the executable, and the first file that
    // opens wins, even if it is empty. The fallback below has six lessons in three courses, so
    // pictures of the overview can differ with the place the program runs from.
    const QString app = QCoreApplication::applicationDirPath();
    for (const QString &bundle : {app + "/../stage/data/bundle", app + "/data/bundle", app + "/../data/bundle"}) {
        QFile f(QDir(bundle).filePath(QString::fromLatin1(catalogueAsset)));
        if (f.open(QIODevice::ReadOnly))
            return QString::fromUtf8(f.readAll());
    }
    return QStringLiteral(R"([
      {"id": "html", "name": "HTML", "color": "#ea580c", "available": true, "lessons": [
        {"id": "html-1", "title": "Kostra stránky", "level": "a", "brief": "b", "task": "t", "hint": "h"},
        {"id": "html-2", "title": "Nadpisy", "level": "a", "brief": "b", "task": "t", "hint": "h"},
        {"id": "html-3", "title": "Odstavce a zvýraznění", "level": "a", "brief": "b", "task": "t", "hint": "h"}]},
      {"id": "css", "name": "CSS", "color": "#2563eb", "available": true, "lessons": [
        {"id": "css-1", "title": "První pravidlo", "level": "a", "brief": "b", "task": "t", "hint": "h"},
        {"id": "css-2", "title": "Třídy a id", "level": "a", "brief": "b", "task": "t", "hint": "h"}]},
      {"id": "javascript", "name": "JavaScript", "color": "#d97706", "available": true, "lessons": [
        {"id": "js-1", "title": "Proměnné a hodnoty", "level": "a", "brief": "b", "task": "t", "hint": "h"}]}
    ])");
}

// Answers no asset until the scene ends: the start keeps waiting on it.
class HeldAssets final : public AssetLoader {
public:
    // The coroutine waits for the gate's `destroyed` signal, which comes when this loader is
    // destroyed along with its member. It then throws, so the caller ends with an error and not
    // with an empty text. After the wait no member may be touched, since the object is already
    // being torn down.
    QCoro::Task<QString> loadText(QString) override {
        SignalWait released(&m_gate, &QObject::destroyed);
        co_await released;
        throw ZorviError(QStringLiteral("Scéna skončila."));
    }

private:
    QObject m_gate;
};

// The stores, clock and service behind a shell scene. Everything that shapes the start, such as
// the login, `http`, `heldAssets` and the clock, has to be set before `start`, because `start`
// reads them once to build the services.
struct World {
    std::shared_ptr<VirtualTime> time = std::make_shared<VirtualTime>(sceneNowMs);
    std::shared_ptr<MemoryPreferenceStore> preferences = std::make_shared<MemoryPreferenceStore>();
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();
    std::shared_ptr<MemoryAssetLoader> assets = std::make_shared<MemoryAssetLoader>();
    std::shared_ptr<AssetLoader> heldAssets; // when set, served instead of `assets`
    std::shared_ptr<HttpClient> http; // none: nothing goes out
    // Set by `start` and owned by the widget in the SceneResult; null before that.
    ZorviBoot *boot = nullptr;

    // The dark mode is written to the stored record, so the state reads the same choice that
    // `start` sets on the themes. Without a catalogue the asset store stays empty.
    explicit World(const SceneContext &ctx, bool withCatalogue = true) {
        if (withCatalogue)
            assets->files.insert(QString::fromLatin1(catalogueAsset), catalogueText());
        preferences->values.insert(QString::fromLatin1(AppState::recordKey),
                                   ctx.dark ? QStringLiteral(R"({"darkMode": true})") : QStringLiteral(R"({"darkMode": false})"));
    }

    Services services() {
        Services s = memoryServices(time, preferences, heldAssets ? heldAssets : assets, secure);
        // Replaces whatever the memory services came with, so a world without a service hands over
        // a null client.
        s.http = http;
        return s;
    }

    // Has an effect on the start only when called before `start`, since the state loads its login
    // from the secure store.
    void logIn() {
        secure->values.insert(QString::fromLatin1(AppState::tokenKey), QStringLiteral("scene-token"));
        secure->values.insert(QString::fromLatin1(AppState::userKey),
                              QStringLiteral(R"({"name": "Eva", "email": "eva@example.cz"})"));
    }

    // A root view of the shell; `screens` decides which hooks are visible.
    SceneResult start(const SceneContext &ctx, QSize size, ShellScreens screens = shellScreens()) {
        // The services are assembled at this point, so later changes to `http` or `heldAssets` do
        // not reach the boot widget.
        auto widget = std::make_unique<ZorviBoot>(services(), PlatformPlugins{}, QString(), std::move(screens));
        boot = widget.get();
        // Animation is switched off before the theme is chosen, so the choice does not fade in.
        boot->themes().setAnimated(false);
        boot->themes().setDark(ctx.dark);
        SceneResult r;
        r.size = size;
        r.widget = std::move(widget);
        ZorviBoot *b = boot;
        // The default condition: the picture can be taken once the state is ready. Scenes that do
        // more, or that never get ready, replace it.
        r.isSettled = [b] { return b->state().ready(); };
        return r;
    }

    // Dereferences `boot`, so it may be called only after `start` and while the scene's widget
    // exists.
    AppState &state() { return boot->state(); }
};

// Ties the world's lifetime to the result. Polls that capture a raw World pointer depend on this.
SceneResult withWorld(std::shared_ptr<World> world, SceneResult r) {
    r.keepAlive = world;
    return r;
}

// The start is asynchronous: `arrange` runs once the state is ready, and the
// picture waits for `settled` (if given) and a few turns of the loop after it.
SceneResult arrangedWhenReady(std::shared_ptr<World> world, SceneResult r, std::function<void()> arrange,
                              std::function<bool()> settled = {}) {
    World *w = world.get();
    // Replaces the condition set by `start`, so it checks readiness itself. The stage lives inside
    // the closure and survives from one poll to the next, which is why the lambda is mutable.
    r.isSettled = [w, arrange = std::move(arrange), settled = std::move(settled), stage = 0]() mutable {
        if (stage == 0) {
            if (!w->state().ready())
                return false;
            arrange();
            // Returning false here gives the event loop a turn before `settled` is asked for the
            // first time.
            stage = 1;
            return false;
        }
        if (settled && !settled())
            return false;
        // Counts only polls on which `settled` holds. From stage 1 the results are 2, 3 and 4, so
        // the third such poll after `arrange` is the first to return true.
        return ++stage > 3;
    };
    return withWorld(std::move(world), std::move(r));
}

SceneResult bootProgress(const SceneContext &ctx) {
    auto world = std::make_shared<World>(ctx, false);
    world->heldAssets = std::make_shared<HeldAssets>(); // the catalogue never comes: the start page stays
    SceneResult r = world->start(ctx, {1280, 720});
    // The state never gets ready while the catalogue is held, so the condition from `start` would
    // never be met; it is removed and the scene has none.
    r.isSettled = {};
    return withWorld(world, std::move(r));
}

SceneResult bootFailed(const SceneContext &ctx) {
    auto world = std::make_shared<World>(ctx, false); // no catalogue: the start fails
    SceneResult r = world->start(ctx, {1280, 720});
    ZorviBoot *b = world->boot;
    // A failed start does not make the state ready, so the poll asks for the failure page instead.
    r.isSettled = [b] { return b->showsStartFailure(); };
    return withWorld(world, std::move(r));
}

// The overview after a save failed: the notice of the failure.
SceneResult saveFailed(const SceneContext &ctx) {
    auto world = std::make_shared<World>(ctx);
    SceneResult r = world->start(ctx, {1280, 720});
    ZorviBoot *b = world->boot;
    // Makes the steps below run once, however many polls follow, also across copies of the
    // function.
    auto step = std::make_shared<int>(0);
    r.isSettled = [world, b, step] {
        if (!b->state().ready())
            return false;
        if (*step == 0) {
            // Writes are made to fail only after the start has finished, so the start itself is
            // not disturbed. The completed lesson then gives the state something to save.
            world->preferences->failWrites = QStringLiteral("Na disku není místo.");
            b->state().markCompleted(QStringLiteral("html-01-struktura"));
            // The clock is virtual and does not move by itself, so the scene moves it by 700 ms to
            // let delayed work after the change come due.
            world->time->advance(700);
            *step = 1;
        }
        // The notice may come some turns later, so this is asked again on each poll until it
        // shows.
        return b->pages().noticeShown();
    };
    return withWorld(world, std::move(r));
}

SceneResult overviewNew(const SceneContext &ctx, int width) {
    auto world = std::make_shared<World>(ctx);
    return withWorld(world, world->start(ctx, {width, 900}));
}

SceneResult overviewProgress(const SceneContext &ctx, int width) {
    auto world = std::make_shared<World>(ctx);
    // The clock is set back before the start, so the state begins on 27 February and the days can
    // be played forward up to 2 March.
    world->time->setNowMs(sceneNowMs - 3 * dayMs);
    world->logIn();
    SceneResult r = world->start(ctx, {width, 1000});
    World *w = world.get();
    return arrangedWhenReady(world, std::move(r), [w] {
        AppState &state = w->state();
        // Four days in a row, a few lessons each day, and a puzzle.
        std::vector<QString> lessons;
        // Collects the ids of all courses in catalogue order, so the loop below works with the
        // packaged catalogue as well as with the fallback.
        for (const Course &c : state.courses())
            for (const Lesson &l : c.lessons)
                lessons.push_back(l.id);
        // Runs on across the days, so no lesson is completed twice. The check against the size
        // ends the completions when a short catalogue has no more lessons.
        size_t next = 0;
        for (int day = 0; day < 4; ++day) {
            for (int i = 0; i < 2 && next < lessons.size(); ++i)
                state.markCompleted(lessons[next++]);
            // Falls on the second day, 28 February, in addition to that day's lessons.
            if (day == 1)
                state.markCompleted(QStringLiteral("practice-tags-1"));
            // Runs after the last day too: from 27 February four steps lead to 3 March, one day
            // past the scene's date.
            w->time->advance(dayMs);
        }
        // Takes back the extra day from the loop, so the overview is drawn for 2 March and the
        // projects are added on that date.
        w->time->setNowMs(sceneNowMs);
        state.addProject(QStringLiteral("Moje portfolio"));
        state.addProject(QStringLiteral("Kalkulačka"));
    });
}

// `projectCount` may be at most 3, the number of names below. `dialog` is 0 for none, 1 for the
// new project dialog and 2 for the delete dialog, which needs at least one project.
SceneResult projects(const SceneContext &ctx, int projectCount, int dialog) {
    auto world = std::make_shared<World>(ctx);
    SceneResult r = world->start(ctx, {1100, 720});
    World *w = world.get();
    return arrangedWhenReady(world, std::move(r), [w, projectCount, dialog] {
        const QString names[] = {QStringLiteral("Osobní stránka"), QStringLiteral("Recepty babičky"),
                                 QStringLiteral("Hra na hádání čísel")};
        for (int i = 0; i < projectCount; ++i)
            w->state().addProject(names[i]);
        AppShell *shell = w->boot->shell();
        // The tab has to be selected first, because `currentTab` is cast to ProjectsTab and the
        // dialogs are opened through it.
        shell->selectTab(3);
        auto *tab = qobject_cast<ProjectsTab *>(shell->currentTab());
        if (dialog == 1) {
            tab->createFlow();
            // The dialog's field is looked up among the children of the page stack after the flow
            // has been started. If there is no line edit, the name is simply not filled in.
            if (auto *edit = w->boot->pages().findChild<QLineEdit *>())
                edit->setText(QStringLiteral("Moje první stránka"));
        } else if (dialog == 2) {
            // Takes the first project of the list, and `front` on an empty list is undefined
            // behaviour; the scene that uses this passes 2 projects.
            tab->deleteFlow(w->state().projects().front());
        }
    });
}

// A service for the scenes: every call gets the same answer, or none (it
// stays pending for as long as a scene is shown).
class SceneService final : public HttpClient {
public:
    explicit SceneService(std::optional<HttpResponse> answer) : m_answer(std::move(answer)) {}
    // The request is ignored, so every path gets the same answer. Without one, the call sleeps an
    // hour of real time and then returns a default response, not an error.
    QCoro::Task<HttpResponse> exchange(HttpRequest) override {
        if (!m_answer)
            co_await QCoro::sleepFor(std::chrono::hours(1));
        co_return m_answer.value_or(HttpResponse{});
    }

private:
    std::optional<HttpResponse> m_answer;
};

// Names the state of the account tab to show; `accountScene` derives the login, the service, the
// input and the settled condition from it.
enum class AccountStep { Login, Register, Code, LoggedIn, Syncing, Error, Advanced };

SceneResult accountScene(const SceneContext &ctx, AccountStep step, int width = 1100) {
    auto world = std::make_shared<World>(ctx);
    const bool loggedIn = step == AccountStep::LoggedIn || step == AccountStep::Syncing;
    // Syncing needs a login as well, so both of these steps store one before the start.
    if (loggedIn)
        world->logIn();
    // The service is chosen before `start`, which copies it into the services. The code step gets
    // an empty JSON object with status 200, the error step a 401 with a message, and syncing no
    // answer at all; the remaining steps run without a service.
    if (step == AccountStep::Code)
        world->http = std::make_shared<SceneService>(HttpResponse{200, "{}"});
    else if (step == AccountStep::Error)
        world->http = std::make_shared<SceneService>(HttpResponse{401, R"({"error":"Nesprávný e-mail nebo heslo."})"});
    else if (step == AccountStep::Syncing)
        world->http = std::make_shared<SceneService>(std::nullopt);
    SceneResult r = world->start(ctx, {width, 1000});
    World *w = world.get();
    // Filled by `arrange` and read by `settled`, so both share it through the pointer. The
    // QPointer turns null if the tab is deleted, and `settled` then returns false instead of using
    // a dead tab.
    auto shown = std::make_shared<QPointer<AccountTab>>();
    auto arrange = [w, shown, step, loggedIn] {
        AppState &state = w->state();
        if (loggedIn) {
            // Completes up to three lessons in each course, so the account has progress to show.
            // With the fallback catalogue that is 3, 2 and 1, which makes all six.
            for (const Course &c : state.courses())
                for (size_t i = 0; i < c.lessons.size() && i < 3; ++i)
                    state.markCompleted(c.lessons[i].id);
        }
        AppShell *shell = w->boot->shell();
        shell->selectTab(4);
        auto *tab = qobject_cast<AccountTab *>(shell->currentTab());
        *shown = tab;
        auto fill = [](TextField *field, const QString &text) { field->lineEdit()->setText(text); };
        // Captures by reference, which is fine because it runs only within this call of `arrange`.
        auto fillRegistration = [&] {
            // The second segment switches the form to registration before the fields are filled.
            tab->modeSwitcher()->segment(1)->click();
            fill(tab->nameField(), QStringLiteral("Eva"));
            fill(tab->emailField(), QStringLiteral("eva.novakova@example.cz"));
            fill(tab->passwordField(), QStringLiteral("tajne-heslo-123"));
        };
        switch (step) {
        case AccountStep::Login:
        case AccountStep::LoggedIn:
            break;
        case AccountStep::Register:
            fillRegistration();
            break;
        case AccountStep::Code:
            fillRegistration();
            // The click starts the registration against the canned 200. The code is typed straight
            // after it, and `settled` then checks that the tab has moved on to waiting for the
            // code.
            tab->submitButton()->click();
            fill(tab->codeField(), QStringLiteral("4821"));
            break;
        case AccountStep::Syncing:
            // The service never answers while the scene is shown, so the synchronization stays
            // under way; `settled` does not wait for it.
            state.synchronize();
            break;
        case AccountStep::Error:
            fill(tab->emailField(), QStringLiteral("eva.novakova@example.cz"));
            fill(tab->passwordField(), QStringLiteral("spatne-heslo"));
            // Sends the login that the canned 401 refuses; the picture waits until the message is
            // there and the tab is idle.
            tab->submitButton()->click();
            break;
        case AccountStep::Advanced:
            tab->advanced()->setOpen(true);
            break;
        }
    };
    // Steps with a request or an opening panel have their own condition; the others count as
    // settled as soon as the tab exists.
    auto settled = [shown, step] {
        AccountTab *tab = *shown;
        if (!tab)
            return false;
        if (step == AccountStep::Code)
            return tab->awaitingCode() && !tab->busy();
        if (step == AccountStep::Error)
            return tab->message().has_value() && !tab->busy();
        // The panel may open gradually, so the picture waits until it is fully open.
        if (step == AccountStep::Advanced)
            return tab->advanced()->openness() >= 1.0;
        return true;
    };
    return arrangedWhenReady(world, std::move(r), arrange, settled);
}

// Every control in each of its states, on the page background.
SceneResult uiKit(const SceneContext &ctx) {
    // The theme source is a member of the widget, so the result needs no world and leaves
    // `keepAlive` unset.
    struct Holder : QWidget {
        ThemeSource themes;
        explicit Holder(bool dark) : themes(dark) { themes.setAnimated(false); }
    };
    auto holder = std::make_unique<Holder>(ctx.dark);
    ThemeSource &themes = holder->themes;
    const Theme &t = themes.theme();
    holder->setAutoFillBackground(true);
    holder->setPalette(t.palette());
    auto *grid = new QGridLayout(holder.get());
    grid->setContentsMargins(32, 28, 32, 28);
    grid->setHorizontalSpacing(28);
    grid->setVerticalSpacing(18);
    int row = 0;
    // Captures `row` by reference, so a caption always lands in the current row. The row is raised
    // only after its controls have been placed.
    auto caption = [&](const QString &text) {
        auto *l = new QLabel(text);
        l->setFont(Theme::font(13, 700));
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, t.textMuted);
        l->setPalette(p);
        grid->addWidget(l, row, 0, Qt::AlignRight | Qt::AlignVCenter);
    };
    // Column 0 belongs to the captions, so controls start in column 1. The grid takes ownership of
    // each widget through its parent.
    auto put = [&](QWidget *w, int column = 1, int span = 1) { grid->addWidget(w, row, column, 1, span); };

    std::vector<ZorviOption<QString>> view{{"editor", "Editor", "edit"}, {"preview", "Náhled", "visibility"}};
    std::vector<ZorviOption<QString>> panes{{"html", "HTML", "code"}, {"css", "CSS", "palette"}, {"js", "JS", "bolt"}};
    caption("ZorviSwitcher");
    put(new ZorviSwitcher<QString>(themes, view, "editor", {}));
    put(new ZorviSwitcher<QString>(themes, panes, "css", {}), 2);
    ++row;
    caption("bez výběru / fokus");
    // "python" matches none of the three values, so no segment is selected.
    put(new ZorviSwitcher<QString>(themes, panes, "python", {}));
    // Kept in a variable because one of its segments receives the focus at the end.
    auto *focused = new ZorviSwitcher<QString>(themes, std::vector<ZorviOption<QString>>{{"in", "Přihlášení", ""}, {"up", "Registrace", ""}}, "in", {});
    put(focused, 2);
    ++row;
    const QStringList labels = AppShell::tabLabels();
    caption("ZorviDock");
    // The dock spans both control columns. The next row shows it again with index 3 selected
    // instead of 0.
    put(new ZorviDock(themes, 0, labels, AppShell::tabIcons(), {}), 1, 2);
    ++row;
    caption("");
    put(new ZorviDock(themes, 3, labels, AppShell::tabIcons(), {}), 1, 2);
    ++row;
    caption("ZorviSettingToggle");
    put(new ZorviSettingToggle(themes, "dark_mode", "Tmavý režim", "Přizpůsobit vzhled aplikace", true, {}));
    put(new ZorviSettingToggle(themes, "dark_mode", "Tmavý režim", "Přizpůsobit vzhled aplikace", false, {}), 2);
    ++row;
    caption("ZorviDisclosure");
    // Makes a new field on each call, since a widget can have only one parent and two disclosures
    // each need their own.
    auto serverField = [&themes] {
        auto *f = new TextField(themes, QStringLiteral("Adresa serveru"));
        f->lineEdit()->setText(QStringLiteral("https://api.zorvi.cz"));
        return f;
    };
    put(new ZorviDisclosure(themes, "tune", "Pokročilá nastavení", "Připojení k serveru", {serverField()}));
    auto *open = new ZorviDisclosure(themes, "tune", "Pokročilá nastavení", "Připojení k serveru", {serverField()});
    // Opened by hand next to the closed one, so both states appear side by side.
    open->setOpen(true);
    put(open, 2);
    ++row;
    // The row after the last control is empty and takes the spare height, which keeps the controls
    // together at the top. Columns 1 and 2 share the spare width equally.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    // Moving the holder into the result moves only the owning pointer, so this address stays valid
    // for as long as the result's widget exists.
    QWidget *focusTarget = focused->segment(1);
    SceneResult r;
    r.size = {1100, 720};
    r.widget = std::move(holder);
    r.isSettled = [focusTarget] {
        // The focus is set during the poll and not while building, when the widget is not yet on
        // show. The tab reason makes it count as keyboard focus, for which a control may draw its
        // focus ring.
        focusTarget->setFocus(Qt::TabFocusReason);
        return true;
    };
    return r;
}

// Scenes with parameters are wrapped in lambdas, while functions that take just the context are
// named directly. Building is put off until a scene is called, because this array is constructed
// before the application object exists. The widths 849 and 850 lie on either side of a navigation
// breakpoint.
const Registration scenes[] = {
    {"account-login", [](const SceneContext &c) { return accountScene(c, AccountStep::Login); }},
    {"account-login-849", [](const SceneContext &c) { return accountScene(c, AccountStep::Login, 849); }},
    {"account-register", [](const SceneContext &c) { return accountScene(c, AccountStep::Register); }},
    {"account-code", [](const SceneContext &c) { return accountScene(c, AccountStep::Code); }},
    {"account-logged-in", [](const SceneContext &c) { return accountScene(c, AccountStep::LoggedIn); }},
    {"account-syncing", [](const SceneContext &c) { return accountScene(c, AccountStep::Syncing); }},
    {"account-error", [](const SceneContext &c) { return accountScene(c, AccountStep::Error); }},
    {"account-advanced", [](const SceneContext &c) { return accountScene(c, AccountStep::Advanced); }},
    {"boot-progress", bootProgress},
    {"boot-failed", bootFailed},
    {"save-failed", saveFailed},
    {"overview-new-849", [](const SceneContext &c) { return overviewNew(c, 849); }},
    {"overview-new-850", [](const SceneContext &c) { return overviewNew(c, 850); }},
    {"overview-new-1050", [](const SceneContext &c) { return overviewNew(c, 1050); }},
    {"overview-progress-1280", [](const SceneContext &c) { return overviewProgress(c, 1280); }},
    {"overview-progress-1600", [](const SceneContext &c) { return overviewProgress(c, 1600); }},
    {"projects-empty", [](const SceneContext &c) { return projects(c, 0, 0); }},
    {"projects-list", [](const SceneContext &c) { return projects(c, 3, 0); }},
    {"projects-new-dialog", [](const SceneContext &c) { return projects(c, 1, 1); }},
    {"projects-delete-dialog", [](const SceneContext &c) { return projects(c, 2, 2); }},
    {"ui-kit", uiKit},
};

} // namespace

} // namespace zorvi::shots
