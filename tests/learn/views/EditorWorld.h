#pragma once

// The editor screen on a real AppState (in-memory services, virtual time),
// inside a real page stack, refreshed on every notification as the root view
// does it.

#include "app/core/AppState.h"
#include "app/core/Catalogue.h"
#include "app/learn/CheckRunner.h"
#include "app/learn/views/CodeEditor.h"
#include "app/learn/views/EditorScreen.h"
#include "app/ui/views/PageStack.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ScriptedHttpsServer.h"
#include "tests/support/TestServices.h"

#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>
#include <QTest>
#include <memory>

namespace zorvi::test {

// Two courses: "HTML" with three lessons (the first passes as it starts, the
// second needs a paragraph, the third is the last) and "CSS" with one.
inline const char *const editorCatalogue = R"([
  {"id": "html", "name": "HTML", "available": true, "lessons": [
    {"id": "h1", "title": "Nadpis", "level": "začátečník", "brief": "Nadpis se píše značkou <h1>.", "task": "Napiš nadpis <h1>.",
     "hint": "Použij <h1>.", "html": "<h1>Ahoj</h1>", "css": "h1 { color: red; }", "js": "", "minutes": 5,
     "validation": [{"label": "Nadpis h1", "source": "html", "pattern": "<h1>"}],
     "quiz": {"question": "Která značka je nadpis?", "choices": ["<p>", "<h1>", "<a>"], "answer": 1}},
    {"id": "p1", "title": "Odstavec", "level": "začátečník", "brief": "b", "task": "Přidej odstavec.", "hint": "h", "html": "<h1>Ahoj</h1>",
     "validation": [{"label": "Odstavec", "source": "html", "pattern": "<p>"}]},
    {"id": "end", "title": "Konec kurzu", "level": "začátečník", "brief": "b", "task": "t", "hint": "h", "html": "<p>x</p>",
     "validation": [{"label": "Odstavec", "source": "html", "pattern": "<p>"}]}
  ]},
  {"id": "css", "name": "CSS", "available": true, "lessons": [
    {"id": "c1", "title": "Barva", "level": "začátečník", "brief": "b", "task": "t", "hint": "h", "css": "p { }"}
  ]}
])";

struct EditorWorld {
    TestServices services;
    std::unique_ptr<AppState> state;
    ThemeSource themes{false};
    std::unique_ptr<PageStack> pages;
    std::unique_ptr<Ui> ui;
    AppState::ListenerId listener = 0;

    explicit EditorWorld(QSize size = {1280, 800}, PlatformPlugins plugins = {})
        : EditorWorld(size, std::move(plugins), [](TestServices &s) { return readyState(s); }) {}

    // Logged in as `token` with the service `server`.
    EditorWorld(const ScriptedHttpsServer &server, const QString &token)
        : EditorWorld({1280, 800}, {}, [&server, token](TestServices &s) {
              s.secure->values.insert(QStringLiteral("session_token"), token);
              s.secure->values.insert(QStringLiteral("session_user"), QStringLiteral(R"({"name":"Eva"})"));
              return connectedState(s, server);
          }) {}

    EditorWorld(QSize size, PlatformPlugins plugins, const std::function<std::unique_ptr<AppState>(TestServices &)> &start) {
        services.assets->files.insert(QString::fromLatin1(catalogueAsset), QString::fromUtf8(editorCatalogue));
        // Checks run as in the program, in its helper.
        setCheckHelperProgram(QStringLiteral(ZORVI_STAGE_DIR "/zorvi-check-helper"));
        state = start(services);
        themes.setAnimated(false);
        pages = std::make_unique<PageStack>(themes, services.time);
        ui = std::make_unique<Ui>(*state, themes, *pages, std::move(plugins));
        pages->setRoot(new QWidget());
        listener = state->addListener([this] { pages->refreshAll(); });
        pages->resize(size);
        pages->show();
        settle();
    }
    ~EditorWorld() {
        // Pages close first, so whoever awaits them finishes before the stack goes.
        for (QWidget *page : pages->pages())
            pages->pop(page);
        settle();
        // A synchronisation still in flight may notify after the pages went.
        state->removeListener(listener);
        pages.reset();
        settle();
    }

    void settle() {
        runEventLoop();
    }
    void resize(int width, int height = 0) {
        pages->resize(width, height > 0 ? height : pages->height());
        settle();
    }

    const Lesson &lesson(const QString &id) const {
        for (const Course &c : state->courses())
            for (const Lesson &l : c.lessons)
                if (l.id == id)
                    return l;
        throw std::runtime_error("no such lesson");
    }

    EditorScreen *open(std::optional<Lesson> lesson, CodeFiles *files = nullptr,
                       std::optional<QString> title = std::nullopt) {
        auto *screen = new EditorScreen(*ui, std::move(lesson), files, std::move(title));
        [](PageStack &stack, QWidget *page) -> QCoro::Task<> { co_await stack.push(page); }(*pages, screen);
        settle();
        return screen;
    }
    EditorScreen *top() const { return qobject_cast<EditorScreen *>(pages->top()); }
    void close(EditorScreen *screen) {
        pages->pop(screen);
        settle();
    }
};

inline void click(QWidget *w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Types into the pane's editor with real key events and lets the edit land.
inline void type(EditorWorld &world, CodeEditor *editor, const QString &text) {
    editor->setFocus();
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClick(editor, c.toLatin1());
        } else {
            // Letters such as "á" come as text, as from a Czech keyboard.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(editor, &press);
            QApplication::sendEvent(editor, &release);
        }
    }
    world.settle();
}

// Lets a check that the editor runs in the background finish on the real event loop.
inline void awaitCheck(EditorWorld &world, EditorScreen *editor) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->isChecking(); }, 30000)) << "the check never ended";
    world.settle();
}

} // namespace zorvi::test
