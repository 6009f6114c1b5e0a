// The host's web view factory loads the web engine only on the first preview.
// Its own main: like the host, it starts the toolkit without asking for
// shared OpenGL contexts, which the factory provides when it loads the engine.

#include "host/linux/LazyWebView.h"

#include "app/platform/ZorviError.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QWidget>

#include <cstdlib>

namespace {

bool webEngineMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

// The error a step ended with, or an empty text.
QCoro::Task<QString> failureOf(QCoro::Task<> step) {
    try {
        co_await step;
    } catch (const zorvi::ZorviError &error) {
        co_return error.message();
    }
    co_return QString();
}

TEST(LazyWebView, loadsTheWebEngineOnTheFirstPreviewAndShowsTheDocument) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "DISPLAY is not set: the web engine needs an X display (the test command runs under Xvfb)";
    auto factory = zorvi::host::lazyWebViewFactory(QStringLiteral(ZORVI_STAGE_DIR "/zorvi_web_view.so"));
    EXPECT_FALSE(webEngineMapped()) << "the web engine was loaded before any preview";

    std::unique_ptr<zorvi::WebViewController> view = factory->create();
    ASSERT_TRUE(view);
    EXPECT_TRUE(webEngineMapped());
    EXPECT_EQ(QCoro::waitFor(failureOf(view->initialize())), QString());
    EXPECT_EQ(QCoro::waitFor(failureOf(view->denyPopups())), QString());
    QStringList console;
    view->setConsoleHandler([&](const zorvi::WebConsoleMessage &m) { console << m.text; });
    EXPECT_EQ(QCoro::waitFor(failureOf(view->loadHtml(QStringLiteral(
                  "<!doctype html><html><body><p>Ahoj</p><script>console.log('běží ' + (6 * 7))</script></body></html>")))),
              QString());
    EXPECT_NE(view->surface(), nullptr);
    for (int i = 0; i < 100 && console.isEmpty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(console.contains(QStringLiteral("běží 42"))) << console.join('|').toStdString();
    view->dispose();
    // A second preview reuses the loaded module.
    EXPECT_TRUE(factory->create());
}

TEST(LazyWebView, aMissingModuleFailsEachPreviewWithAMessage) {
    auto factory = zorvi::host::lazyWebViewFactory(QStringLiteral(ZORVI_STAGE_DIR "/no_such_module.so"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            factory->create();
            ADD_FAILURE() << "made a web view without its module";
        } catch (const zorvi::ZorviError &error) {
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("webový modul nelze načíst"))) << error.message().toStdString();
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    if (!std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
