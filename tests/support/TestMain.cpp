// One main for every test: a Qt application object (QApplication when the
// test links widgets) so that event loops, timers and coroutines work.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <ctime>
#include <memory>

#if defined(ZORVI_TEST_WIDGETS)
#include <QApplication>
#endif

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing runs at build time, where there may be no display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // Calendar tests count days in one zone with daylight-saving changes.
    qputenv("TZ", "Europe/Prague");
    tzset();
#if defined(ZORVI_TEST_OFFSCREEN)
    // Widget tests need no display; a platform chosen by hand still wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    std::unique_ptr<QCoreApplication> app;
#if defined(ZORVI_TEST_WIDGETS)
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); // the web engine needs it before the app
    app = std::make_unique<QApplication>(argc, argv);
#else
    app = std::make_unique<QCoreApplication>(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
