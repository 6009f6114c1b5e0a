#pragma once

// A real root view on in-memory services and virtual time, shown on the
// offscreen platform, for the shell's widget tests.

#include "app/core/AppState.h"
#include "app/core/Catalogue.h"
#include "app/shell/views/AppShell.h"
#include "app/shell/views/ZorviBoot.h"
#include "app/ui/views/PageStack.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TestServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <memory>

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace zorvi::test {

// A screen that a test hands to the shell in place of another area's screen.
class ProbeScreen : public Screen {
public:
    ProbeScreen(const Ui &ui, QString what) : Screen(ui), what(std::move(what)) {}
    void refresh() override { ++refreshes; }
    QString what;
    int refreshes = 0;
};

struct ShellWorld {
    TestServices services;
    std::unique_ptr<ZorviBoot> boot;

    // `prepare` runs on the services before the root view starts (catalogue, record, session).
    explicit ShellWorld(ShellScreens screens = {}, QSize size = {1280, 800},
                        const std::function<void(TestServices &)> &prepare = {}) {
        if (prepare)
            prepare(services);
        boot = std::make_unique<ZorviBoot>(services.services(), PlatformPlugins{}, QString(), std::move(screens));
        boot->themes().setAnimated(false);
        boot->resize(size);
        boot->show();
        // Focus needs an active window (under Xvfb there is no window manager to make it one).
        QApplication::setActiveWindow(boot.get());
        settle();
    }

    ~ShellWorld() {
        boot.reset();
        settle(); // let pages that closed with the view resume their openers
    }

    void settle() {
        runEventLoop();
    }

    void resize(int width) {
        boot->resize(width, boot->height());
        settle();
    }

    AppState &state() { return boot->state(); }
    AppShell &shell() { return *boot->shell(); }
    PageStack &pages() { return boot->pages(); }

    template <typename T>
    T *top() {
        return qobject_cast<T *>(pages().top());
    }
};

// Every screen factory set to a probe screen, so that every hook is visible.
inline ShellScreens probeScreens() {
    ShellScreens s;
    s.lessonEditor = [](const Ui &ui, const Lesson &lesson) { return new ProbeScreen(ui, "lesson:" + lesson.id); };
    s.filesEditor = [](const Ui &ui, CodeFiles &, const QString &title) { return new ProbeScreen(ui, "files:" + title); };
    s.practice = [](const Ui &ui) { return new ProbeScreen(ui, "practice"); };
    s.tutor = [](const Ui &ui, std::optional<Lesson> lesson, CodeFiles *) {
        return new ProbeScreen(ui, lesson ? "tutor:" + lesson->id : QStringLiteral("tutor"));
    };
    return s;
}

// Types text as key presses, also letters that have no key of their own (ů, č).
inline void typeText(QWidget *w, const QString &text) {
    for (QChar ch : text) {
        if (ch.unicode() < 128)
            QTest::keyClick(w, ch.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

inline void click(QWidget *w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

} // namespace zorvi::test
