// The editor's live preview with the real engine: what the page shows
// follows the code only when a fresh preview is made.

#include "app/learn/views/CodePreview.h"
#include "app/learn/views/ConsoleStrip.h"
#include "plugins/web_view/WebViewPlugin.h"
#include "tests/learn/views/EditorWorld.h"

#include <QSignalSpy>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::test;

static const bool schemesRegistered = (registerWebViewSchemes(), true);

namespace {

PlatformPlugins withWebView() {
    PlatformPlugins plugins;
    plugins.webViews = makeWebViewFactory();
    return plugins;
}

bool settled(CodePreview *preview) {
    return preview && QTest::qWaitFor([&] { return preview->display() != CodePreview::Display::Spinner; }, 20000);
}

QString evaluate(CodePreview *preview, const QString &script) {
    auto *view = static_cast<QWebEngineView *>(preview->controller()->surface());
    std::optional<QString> result;
    view->page()->runJavaScript(script, [&](const QVariant &v) { result = v.toString(); });
    (void)QTest::qWaitFor([&] { return result.has_value(); }, 10000);
    return result.value_or(QStringLiteral("(no answer)"));
}

} // namespace

TEST(EditorScreenWeb, typingInTheCssPaneChangesThePreviewOnlyOnRefresh) {
    EditorWorld world({1280, 800}, withWebView());
    EditorScreen *editor = world.open(world.lesson("h1"));
    ASSERT_TRUE(settled(editor->preview()));
    const QString colour = QStringLiteral("getComputedStyle(document.querySelector('h1')).color");
    EXPECT_EQ(evaluate(editor->preview(), colour), QStringLiteral("rgb(255, 0, 0)"));

    click(editor->paneSwitcher()->segment(1));
    CodeEditor *css = editor->editor(Pane::Css);
    css->selectAll();
    type(world, css, "h1 { color: blue; }");
    ASSERT_EQ(editor->files().css, QStringLiteral("h1 { color: blue; }"));
    EXPECT_EQ(evaluate(editor->preview(), colour), QStringLiteral("rgb(255, 0, 0)"));

    click(editor->button(QStringLiteral("Obnovit")));
    ASSERT_TRUE(settled(editor->preview()));
    EXPECT_EQ(evaluate(editor->preview(), colour), QStringLiteral("rgb(0, 0, 255)"));
}

TEST(EditorScreenWeb, refreshAfterAnEndlessLoopShowsAWorkingPage) {
    EditorWorld world({1280, 800}, withWebView());
    CodeFiles &files = world.state->scratch();
    world.state->edit(files, Pane::Js, "console.log('start'); while (true) {}");
    EditorScreen *editor = world.open(std::nullopt, &files, QStringLiteral("Volný editor"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->consoleStrip()->text().contains("start"); }, 20000));
    EXPECT_EQ(editor->preview()->display(), CodePreview::Display::Spinner);

    // The window keeps working while the page spins.
    bool ticked = false;
    QTimer::singleShot(30, [&] { ticked = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticked; }, 2000));

    click(editor->paneSwitcher()->segment(2));
    CodeEditor *js = editor->editor(Pane::Js);
    js->selectAll();
    type(world, js, "console.log('funguje ' + (2 * 21));");
    click(editor->button(QStringLiteral("Obnovit")));
    ASSERT_TRUE(settled(editor->preview()));
    EXPECT_EQ(editor->preview()->display(), CodePreview::Display::Page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->consoleStrip()->text().contains("funguje 42"); }, 10000));
    EXPECT_FALSE(editor->consoleStrip()->text().contains("start")) << "the strip starts anew with each preview";
}
