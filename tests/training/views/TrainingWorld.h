#pragma once

// A page stack on a real AppState (in-memory stores, virtual time), shown on
// the offscreen platform, for the training screens' widget tests. The quick
// course asset can be held back until the test releases it.

#include "app/core/AppState.h"
#include "app/core/Catalogue.h"
#include "app/training/CoursesListing.h"
#include "app/ui/views/PageStack.h"
#include "app/ui/views/Ui.h"
#include "tests/platform/AwaitTask.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TestServices.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QTest>
#include <gtest/gtest.h>
#include <QTimer>
#include <memory>

namespace zorvi::test {

// Serves the in-memory assets; the quick-course file only once released.
class GatedAssets final : public AssetLoader {
public:
    explicit GatedAssets(std::shared_ptr<MemoryAssetLoader> files) : m_files(std::move(files)) {
        m_gate.setSingleShot(true);
    }
    bool holdQuick = false;
    void release() { m_gate.start(0); }

    QCoro::Task<QString> loadText(QString path) override {
        if (holdQuick && path == QLatin1String(quickCoursesAsset)) {
            auto opened = qCoro(&m_gate, &QTimer::timeout);
            co_await std::move(opened);
        }
        auto load = m_files->loadText(path);
        co_return co_await std::move(load);
    }

private:
    std::shared_ptr<MemoryAssetLoader> m_files;
    QTimer m_gate;
};

struct TrainingWorld {
    TestServices services;
    std::shared_ptr<GatedAssets> assets = std::make_shared<GatedAssets>(services.assets);
    std::unique_ptr<AppState> state;
    std::unique_ptr<ThemeSource> themes;
    std::unique_ptr<PageStack> pages;

    // `catalogue` replaces the lesson catalogue; `quick` (when set) is the quick-course file.
    explicit TrainingWorld(const char *catalogue = nullptr, const char *quick = nullptr, bool holdQuick = false) {
        if (catalogue)
            services.assets->files.insert(QString::fromLatin1(catalogueAsset), QString::fromUtf8(catalogue));
        if (quick)
            services.assets->files.insert(QString::fromLatin1(quickCoursesAsset), QString::fromUtf8(quick));
        assets->holdQuick = holdQuick;
        Services s = services.services();
        s.assets = assets;
        state = std::make_unique<AppState>(s);
        awaitTask(state->initialize());
        themes = std::make_unique<ThemeSource>(true);
        themes->setAnimated(false);
        pages = std::make_unique<PageStack>(*themes, services.time);
        pages->resize(1100, 800);
        pages->show();
    }
    ~TrainingWorld() {
        pages.reset();
        settle();
    }

    Ui ui() { return Ui(*state, *themes, *pages); }

    // Puts a screen at the root and lets its layout settle.
    template <typename T>
    T *root(T *screen) {
        pages->setRoot(screen);
        settle();
        return screen;
    }

    static void settle() {
        runEventLoop();
    }
};

inline void click(QWidget *w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    TrainingWorld::settle();
}

} // namespace zorvi::test
