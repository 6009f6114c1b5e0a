/*
 * Gives screen tests a window they can open pages in, click through and take down again. The
 * constructor connects the state to the service and builds the page stack and the Ui on top of it.
 * Tests then change the stack through open() and close(), which both end in settle(), so the
 * checks that follow see the finished layout.
 */
#pragma once

// The online screens on a real AppState (in-memory services, virtual time)
// whose service is a scripted HTTPS server on loopback, inside a real page
// stack that is refreshed on every notification as the root view does it.

#include "app/core/AppState.h"
#include "app/core/Catalogue.h"
#include "app/ui/views/Dialogs.h"
#include "app/ui/views/PageStack.h"
#include "tests/support/ScriptedHttpsServer.h"
#include "tests/support/TestServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Stands outside the namespace because GoogleTest finds it by the type of its argument, and
// QString is a global type.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace zorvi::test {

struct OnlineWorld {
    TestServices services;
    ScriptedHttpsServer server;
    std::unique_ptr<AppState> state;
    ThemeSource themes{false};
    std::unique_ptr<PageStack> pages;
    std::unique_ptr<Ui> ui;

    explicit OnlineWorld(bool loggedIn = true, QSize size = {900, 900}) {
        if (loggedIn) {
            services.secure->values.insert(AppState::tokenKey, QStringLiteral("tok-1"));
            services.secure->values.insert(AppState::userKey, QStringLiteral(R"({"name":"Eva"})"));
        }
        state = connectedState(services, server);
        themes.setAnimated(false);
        pages = std::make_unique<PageStack>(themes, services.time);
        ui = std::make_unique<Ui>(*state, themes, *pages);
        pages->setRoot(new QWidget());
        state->addListener([this] { pages->refreshAll(); });
        pages->resize(size);
        pages->show();
        QApplication::setActiveWindow(pages.get());
        settle();
    }
    ~OnlineWorld() {
        // Pages are closed before the held replies are released, so a late answer finds no open
        // page.
        for (QWidget *page : pages->pages())
            pages->pop(page);
        settle();
        server.release();
        pages.reset();
        settle();
    }

    void settle() {
        // Several rounds, because handling one event can post another. Deferred deletes are sent
        // explicitly, as processEvents() alone may leave them waiting.
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    template <typename T>
    T *open(T *page) {
        // The task is dropped on purpose: it starts at once, and waiting for it here could block
        // until the page is closed.
        [](PageStack &stack, QWidget *p) -> QCoro::Task<> { co_await stack.push(p); }(*pages, page);
        settle();
        return page;
    }
    void close(QWidget *page) {
        pages->pop(page);
        settle();
    }

    // The dialog shown over the stack, or null.
    DialogOverlay *dialog() const { return pages->findChild<DialogOverlay *>(); }
    QAbstractButton *dialogButton(const QString &text) const {
        DialogOverlay *d = dialog();
        if (!d)
            return nullptr;
        for (QAbstractButton *b : d->findChildren<QAbstractButton *>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
};

inline void click(QWidget *w) {
    // This ends click() alone. The calling test goes on after the failure.
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

} // namespace zorvi::test
