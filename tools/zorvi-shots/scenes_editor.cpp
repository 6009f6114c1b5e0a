// Scenes of the editor: a lesson wide and narrow, results of a check, the
// mini test, scroll bars of the lesson panel and a code pane, the free
// editor, a project, a page that writes to its console, one that never
// finishes loading, and a page's alert and prompt. The live preview renders
// with the real web engine, offscreen (in software) as well as with
// `zorvi-shots --display` under an X server.

#include "tools/zorvi-shots/Scene.h"

#include "app/core/AppState.h"
#include "app/core/Catalogue.h"
#include "app/learn/views/CodePreview.h"
#include "app/learn/views/EditorScreen.h"
#include "app/learn/views/QuizWidget.h"
#include "app/platform/MemoryStores.h"
#include "app/platform/VirtualTime.h"
#include "app/ui/views/PageStack.h"
#include "app/ui/views/Widgets.h"

#if __has_include("plugins/web_view/WebViewPlugin.h")
#include "plugins/web_view/WebViewPlugin.h"
// Defined only when the plugin's header can be found. Without it open() passes on a default
// PlatformPlugins and the file still builds.
#define ZORVI_EDITOR_SCENES_WEB_VIEW 1
#endif

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

namespace zorvi::shots {

namespace {

// A fixed start for the virtual clock, so a scene begins at the same moment on whatever day it is
// rendered.
constexpr qint64 sceneNowMs = 1772442000000; // Monday 2 March 2026, 10:00 in Prague

// The scenes rely on details of this text. The starting code of html-1 contains both of its
// patterns, while that of html-2 has a <p> but no <strong>, so it meets one check of two. The quiz
// answer 1 counts from zero and means "<h1>". Changing the code, the patterns or the ids changes
// what the check and quiz scenes show.
const char *const sceneCatalogue = R"([
  {"id": "html", "name": "HTML", "color": "#ea580c", "available": true, "lessons": [
    {"id": "html-1", "title": "Kostra stránky", "level": "začátečník", "minutes": 5,
     "brief": "Každá stránka má hlavičku <head> s informacemi o stránce a tělo <body> s tím, co uvidí návštěvník.",
     "task": "Napiš nadpis první úrovně <h1> s textem Ahoj světe.",
     "hint": "Nadpis začíná značkou <h1> a končí </h1>.",
     "html": "<h1>Ahoj světe</h1>\n<p>Moje první stránka.</p>",
     "css": "h1 {\n  color: #7c3aed;\n  font-family: sans-serif;\n}\n\np {\n  color: #475569;\n}",
     "validation": [{"label": "Stránka má nadpis <h1>", "source": "html", "pattern": "<h1>"},
                    {"label": "Nadpis říká Ahoj světe", "source": "html", "pattern": "Ahoj světe"}],
     "quiz": {"question": "Která značka patří nadpisu první úrovně?", "choices": ["<p>", "<h1>", "<head>"], "answer": 1}},
    {"id": "html-2", "title": "Odstavce a zvýraznění", "level": "začátečník", "minutes": 8,
     "brief": "Odstavec píšeš značkou <p>, důležitý text zvýrazníš značkou <strong>.",
     "task": "Přidej odstavec a v něm zvýrazni jedno slovo značkou <strong>.",
     "hint": "Zkus <p>Učím se <strong>HTML</strong>.</p>",
     "html": "<h1>O mně</h1>\n<p>Učím se HTML.</p>",
     "validation": [{"label": "Stránka má odstavec <p>", "source": "html", "pattern": "<p>"},
                    {"label": "Něco je zvýrazněné značkou <strong>", "source": "html", "pattern": "<strong>"}]},
    {"id": "html-3", "title": "Odkazy", "level": "začátečník", "minutes": 10,
     "brief": "Odkaz vede jinam.", "task": "Přidej odkaz.", "hint": "<a href=\"#\">odkaz</a>", "html": ""}
  ]}
])";

// Everything an editor scene needs besides its widget. Ui is built from references to the state,
// the themes and the page stack, so it is declared last and destroyed before the state and the
// themes. The pages pointer is null until open() runs and is not to be used once the scene's
// widget is gone.
struct EditorWorld {
    std::shared_ptr<VirtualTime> time = std::make_shared<VirtualTime>(sceneNowMs);
    std::unique_ptr<AppState> state;
    std::unique_ptr<ThemeSource> themes;
    PageStack *pages = nullptr; // owned by the scene's widget
    std::unique_ptr<Ui> ui;

    // The catalogue has to be in the asset loader before initialize() reads it.
    explicit EditorWorld(const SceneContext &ctx) {
        auto assets = std::make_shared<MemoryAssetLoader>();
        assets->files.insert(QString::fromLatin1(catalogueAsset), QString::fromUtf8(sceneCatalogue));
        state = std::make_unique<AppState>(memoryServices(time, std::make_shared<MemoryPreferenceStore>(), assets));
        QCoro::Task<> init = state->initialize();
        // Blocks until the state has loaded, so that lesson() can search the courses as soon as
        // the constructor has returned.
        QCoro::waitFor(std::move(init));
        themes = std::make_unique<ThemeSource>(ctx.dark);
        themes->setAnimated(false);
    }

    // Searches the courses in order for the id. An unknown id does not fail but gives the first
    // lesson of the first course, so a mistyped id shows up only as the wrong lesson in the
    // picture; that fallback needs at least one course with a lesson. The reference points into
    // the state.
    const Lesson &lesson(const QString &id) const {
        for (const Course &c : state->courses())
            for (const Lesson &l : c.lessons)
                if (l.id == id)
                    return l;
        return state->courses().front().lessons.front();
    }

    // The page stack with the editor on top, ready to be shown.
    SceneResult open(std::shared_ptr<EditorWorld> self, QSize size, std::optional<Lesson> lesson,
                     CodeFiles *files = nullptr, std::optional<QString> title = std::nullopt) {
        // Scenes pass either a lesson, or no lesson with files and a title. The files are handed
        // over as a bare pointer, so they must belong to the world or be kept alive by the scene.
        // The parameter self is the shared pointer to this same object; the result stores it so
        // that the world outlives the function that built the scene.
        auto widget = std::make_unique<PageStack>(*themes, time);
        widget->setPalette(themes->theme().palette()); // as the application's window gives it
        pages = widget.get();
        PlatformPlugins plugins;
#ifdef ZORVI_EDITOR_SCENES_WEB_VIEW
        plugins.webViews = makeWebViewFactory();
#endif
        ui = std::make_unique<Ui>(*state, *themes, *pages, plugins);
        pages->setRoot(new QWidget());
        PageStack *stack = pages;
        // Captures the stack itself instead of reading the pages member through this; a change in
        // the state then refreshes the pages on show.
        state->addListener([stack] { stack->refreshAll(); });
        pages->resize(size);
        auto *editor = new EditorScreen(*ui, std::move(lesson), files, std::move(title));
        // The stack and the page are passed as parameters because a coroutine keeps its parameters
        // in its own frame, while captures would vanish with the temporary lambda. Nobody awaits
        // the task, yet scenes call editor() right after open(), so push() must have put the page
        // on top before it first suspends.
        [](PageStack &p, QWidget *page) -> QCoro::Task<> { co_await p.push(page); }(*pages, editor);
        SceneResult r;
        r.size = size;
        r.widget = std::move(widget);
        r.keepAlive = self;
        // Settled once a check has ended and the preview (if one shows) has loaded and had a moment to paint.
        auto since = std::make_shared<QElapsedTimer>();
        // The render loop polls this about every 20 ms. The timer is shared because the lambda is
        // stored and copied by value, and it starts at the first poll that finds neither a check
        // nor a spinner. It measures real time, whatever the virtual clock says. Later polls
        // repeat both tests, so a spinner that comes back holds the grab again.
        r.isSettled = [stack, since] {
            auto *screen = qobject_cast<EditorScreen *>(stack->top());
            if (!screen)
                return true;
            if (screen->isChecking())
                return false;
            CodePreview *preview = screen->preview();
            if (preview && preview->display() == CodePreview::Display::Spinner)
                return false;
            if (!since->isValid())
                since->start();
            return since->elapsed() > 600;
        };
        return r;
    }

    // Needs open() to have run, as pages is null before that. The result is null when the page on
    // top is not an editor.
    EditorScreen *editor() const { return qobject_cast<EditorScreen *>(pages->top()); }
};

// Accepts null, so a button that the lookup does not find leaves the scene as it is instead of
// crashing; the missing step then shows only in the picture.
void press(QAbstractButton *button) {
    if (button)
        button->click();
}

SceneResult lessonScene(const SceneContext &ctx, QSize size, bool showPreview) {
    auto world = std::make_shared<EditorWorld>(ctx);
    SceneResult r = world->open(world, size, world->lesson("html-1"));
    // The action is looked up by its Czech label, so this text has to change together with the
    // label in the editor.
    if (showPreview)
        press(world->editor()->action(QStringLiteral("Spustit náhled")));
    return r;
}

// The first lesson checked: done, or with its heading misspelt.
SceneResult checkedScene(const SceneContext &ctx, QSize size, bool pass) {
    auto world = std::make_shared<EditorWorld>(ctx);
    const Lesson &lesson = world->lesson("html-1");
    // The draft is changed before the editor opens on it. The misspelt text still contains <h1>
    // but no longer "Ahoj světe", so one of the two checks holds and the other fails.
    if (!pass)
        world->state->edit(world->state->draft(lesson), Pane::Html, QStringLiteral("<h1>Ahoj svte</h1>\n<p>Moje první stránka.</p>"));
    SceneResult r = world->open(world, size, lesson);
    // The check need not have ended when the scene is handed back: the isSettled set by open()
    // waits while isChecking() is true.
    world->editor()->checkLesson();
    return r;
}

// The live preview reached by the keyboard: its frame shows the ring.
SceneResult previewFocusScene(const SceneContext &ctx) {
    auto world = std::make_shared<EditorWorld>(ctx);
    SceneResult r = world->open(world, {1280, 800}, world->lesson("html-1"));
    EditorWorld *w = world.get();
    // Wraps the condition set by open(): the init-capture copies the old function before the
    // assignment replaces it. The bare world pointer is good for as long as keepAlive holds the
    // world, which covers the polls.
    r.isSettled = [w, loaded = r.isSettled] {
        if (!loaded())
            return false;
        CodePreview *preview = w->editor()->preview();
        QWidget *surface = preview && preview->controller() ? preview->controller()->surface() : nullptr;
        if (!surface)
            return false;
        // Activation arrives through the event loop, so it is only requested here and looked at
        // again on the next poll. Setting the focus before the window is active would not give the
        // surface the focus yet.
        if (!surface->window()->isActiveWindow()) {
            surface->window()->activateWindow();
            return false;
        }
        // The Tab reason marks the focus as coming from the keyboard, which is what this scene is
        // about. The grab waits until the surface really has it.
        if (!surface->hasFocus())
            surface->setFocus(Qt::TabFocusReason);
        return surface->hasFocus();
    };
    return r;
}

// The explanation open in a low window and a line too long for its pane: the
// lesson panel and the code pane show their scroll bars.
SceneResult scrollingScene(const SceneContext &ctx) {
    auto world = std::make_shared<EditorWorld>(ctx);
    const Lesson &lesson = world->lesson("html-1");
    // The second paragraph line is deliberately one long line without a break, and the draft is
    // filled before open() so that the editor starts with it.
    world->state->edit(world->state->draft(lesson), Pane::Html,
                       QStringLiteral("<h1>Ahoj světe</h1>\n<p>Moje první stránka. Píšu ji celou na jeden řádek, "
                                      "a tak je delší, než kolik se jí do okna vejde.</p>\n<p>Konec.</p>"));
    SceneResult r = world->open(world, {849, 560}, lesson);
    press(world->editor()->button(QStringLiteral("Vysvětlit téma")));
    return r;
}

SceneResult resultsScene(const SceneContext &ctx, bool pass) {
    auto world = std::make_shared<EditorWorld>(ctx);
    const Lesson &lesson = world->lesson("html-2");
    // Only the passing variant edits the draft. Left alone, the starting code of html-2 lacks
    // <strong>, so the failing variant needs no edit of its own.
    if (pass)
        world->state->edit(world->state->draft(lesson), Pane::Html,
                           QStringLiteral("<h1>O mně</h1>\n<p>Učím se <strong>HTML</strong>.</p>"));
    SceneResult r = world->open(world, {1280, 800}, lesson);
    world->editor()->checkLesson();
    return r;
}

SceneResult quizScene(const SceneContext &ctx) {
    auto world = std::make_shared<EditorWorld>(ctx);
    SceneResult r = world->open(world, {1280, 900}, world->lesson("html-1"));
    press(world->editor()->button(QStringLiteral("Mini test")));
    // The quiz exists only if the press above opened it, hence the test. Choice 1 is "<h1>", the
    // answer the catalogue gives as right.
    if (internal::QuizWidget *quiz = world->editor()->quiz())
        quiz->choose(1);
    return r;
}

SceneResult freeScene(const SceneContext &ctx) {
    auto world = std::make_shared<EditorWorld>(ctx);
    // No lesson is passed, so the editor works on the scratch files. These belong to the state,
    // which keepAlive holds through the world.
    return world->open(world, {1280, 720}, std::nullopt, &world->state->scratch(), QStringLiteral("Volný editor"));
}

SceneResult projectScene(const SceneContext &ctx) {
    auto world = std::make_shared<EditorWorld>(ctx);
    auto project = world->state->addProject(QStringLiteral("Moje portfolio"));
    // The project's files are written directly, not through edit(), which is enough because no
    // editor is open on them yet.
    project->files.html = QStringLiteral("<header>\n  <h1>Eva Nováková</h1>\n  <p>Učím se dělat weby.</p>\n</header>\n"
                                         "<ul class=\"projekty\">\n  <li>Kalkulačka</li>\n  <li>Hra na postřeh</li>\n</ul>");
    project->files.css = QStringLiteral("body {\n  font-family: sans-serif;\n  background: #faf5ff;\n}\n\n"
                                        ".projekty li {\n  color: #7c3aed;\n}");
    auto scene = world->open(world, {1280, 720}, std::nullopt, &project->files, project->name);
    auto keep = scene.keepAlive;
    // The editor holds a bare pointer to project->files, so the scene must keep the project as
    // well as the world. keepAlive has room for one pointer, so both go into a pair.
    scene.keepAlive = std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<UserProject>>>(keep, project);
    return scene;
}

SceneResult consoleScene(const SceneContext &ctx) {
    auto world = std::make_shared<EditorWorld>(ctx);
    CodeFiles &files = world->state->scratch();
    world->state->edit(files, Pane::Html, QStringLiteral("<h1>Počítadlo</h1>\n<button id=\"plus\">+1</button>"));
    // The name pridej is declared nowhere, so the last line throws a ReferenceError after the log
    // and the warning. The script thus gives a message, a warning and an error.
    world->state->edit(files, Pane::Js,
                       QStringLiteral("let pocet = 0;\nconsole.log('Stránka je připravená');\n"
                                      "console.warn('Tlačítko ještě nic nedělá');\n"
                                      "document.getElementById('plus').onclick = pridej;\n"));
    SceneResult r = world->open(world, {1280, 720}, std::nullopt, &files, QStringLiteral("Volný editor"));
    // press() does nothing when no such button is found; the call after it selects the JS pane in
    // either case.
    press(world->editor()->button(QStringLiteral("JS")));
    world->editor()->setCurrentPane(Pane::Js);
    return r;
}

// A page whose script never ends: the spinner, and after 5 s what may be wrong.
SceneResult previewStuckScene(const SceneContext &ctx) {
    auto world = std::make_shared<EditorWorld>(ctx);
    CodeFiles &files = world->state->scratch();
    world->state->edit(files, Pane::Html, QStringLiteral("<h1>Počítám…</h1>"));
    world->state->edit(files, Pane::Js, QStringLiteral("let i = 0;\nwhile (true) {\n  i = i + 1;\n}\n"));
    SceneResult r = world->open(world, {1280, 720}, std::nullopt, &files, QStringLiteral("Volný editor"));
    world->editor()->setCurrentPane(Pane::Js);
    EditorWorld *w = world.get();
    auto since = std::make_shared<QElapsedTimer>();
    // Replaces the condition from open() instead of wrapping it: that one waits for the spinner to
    // go, which here does not happen, and the scene would run into the 20 s limit.
    r.isSettled = [w, since] {
        CodePreview *preview = w->editor() ? w->editor()->preview() : nullptr;
        if (!preview || !preview->controller())
            return false;
        if (!since->isValid())
            since->start();
        // A moment for the engine to start the endless script, then the 5 s.
        if (since->elapsed() < 1500)
            return false;
        // Two clocks are at work: the 1500 ms above pass in real time, while the wait for the
        // message is skipped by moving the virtual clock forward. If the message is not up yet,
        // the next poll moves it again.
        if (!preview->stillLoadingShown())
            w->time->advance(CodePreview::stillLoadingAfterMs);
        return preview->stillLoadingShown();
    };
    return r;
}

// The page's dialogs over its preview: a greeting, and a question with its
// field (the page's second dialog, so the box that silences the rest is there).
SceneResult dialogScene(const SceneContext &ctx, bool prompt) {
    auto world = std::make_shared<EditorWorld>(ctx);
    CodeFiles &files = world->state->scratch();
    world->state->edit(files, Pane::Html, QStringLiteral("<h1>Ahoj!</h1>"));
    world->state->edit(files, Pane::Js,
                       prompt ? QStringLiteral("alert('Vítej na mé stránce!');\n"
                                               "const jmeno = prompt('Jak se jmenuješ?', 'Eva');\n"
                                               "document.querySelector('h1').textContent = 'Ahoj, ' + jmeno + '!';\n")
                              : QStringLiteral("alert('Vítej na mé stránce!');\n"));
    SceneResult r = world->open(world, {1280, 720}, std::nullopt, &files, QStringLiteral("Volný editor"));
    world->editor()->setCurrentPane(Pane::Js);
    EditorWorld *w = world.get();
    // Replaces the condition from open(), because the script stands still at its dialog and what
    // counts is that the dialog is visible. Both the editor and its preview may still be missing
    // at a poll, so each step is tested for null.
    r.isSettled = [w, prompt] {
        CodePreview *preview = w->editor() ? w->editor()->preview() : nullptr;
        PageDialog *dialog = preview ? preview->dialog() : nullptr;
        if (!dialog || !dialog->isVisible())
            return false;
        // A dialog without a field is the alert. It is answered so that the script can go on to
        // prompt(), and the poll returns at once without touching the dialog again; a later poll
        // finds the one with the field.
        if (prompt && !dialog->field()) {
            dialog->answer(true); // the greeting first
            return false;
        }
        return true;
    };
    return r;
}

// A lambda is used where the builder needs more than the context; builders that take just the
// context are registered by address. The name becomes part of the file name and is the key of the
// table, so a second scene with the same name would replace the first without a message.
const Registration lesson1280{"editor-lesson-1280", [](const SceneContext &c) { return lessonScene(c, {1280, 800}, false); }};
const Registration lesson849{"editor-lesson-849", [](const SceneContext &c) { return lessonScene(c, {849, 900}, false); }};
// 1280 × 800 at twice the scale: 640 × 400 logical pixels, the code checked
// (its result scrolled into the lesson panel's view).
const Registration lessonScale2{"editor-lesson-scale-2", [](const SceneContext &c) { return checkedScene(c, {640, 400}, false); }};
const Registration lessonScale2Pass{"editor-lesson-scale-2-pass", [](const SceneContext &c) { return checkedScene(c, {640, 400}, true); }};
const Registration previewFocus{"a11y-preview-focus", &previewFocusScene};
const Registration scrolling{"editor-scroll-bars", &scrollingScene};
const Registration preview849{"editor-preview-849", [](const SceneContext &c) { return lessonScene(c, {849, 900}, true); }};
const Registration resultsPass{"editor-results-pass", [](const SceneContext &c) { return resultsScene(c, true); }};
const Registration resultsFail{"editor-results-fail", [](const SceneContext &c) { return resultsScene(c, false); }};
const Registration quiz{"editor-quiz", &quizScene};
const Registration freeEditor{"editor-free", &freeScene};
const Registration project{"editor-project", &projectScene};
const Registration console{"editor-console", &consoleScene};
const Registration previewStuck{"editor-preview-stuck", &previewStuckScene};
// Both dialog scenes share one builder; the flag picks the script and whether the greeting is
// answered or pictured.
const Registration alertShown{"editor-alert", [](const SceneContext &c) { return dialogScene(c, false); }};
const Registration promptShown{"editor-prompt", [](const SceneContext &c) { return dialogScene(c, true); }};

} // namespace

} // namespace zorvi::shots
