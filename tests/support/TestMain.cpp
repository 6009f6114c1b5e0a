// One main for every test: a Qt application object (QApplication when the
// test links widgets) so that event loops, timers and coroutines work.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#if defined(ZORVI_TEST_WIDGETS)
#include <QApplication>
#endif

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing runs at build time, where there may be no display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    std::unique_ptr<QCoreApplication> app;
#if defined(ZORVI_TEST_WIDGETS)
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); // the web engine needs it before the app
    app = std::make_unique<QApplication>(argc, argv);
#else
    app = std::make_unique<QCoreApplication>(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
