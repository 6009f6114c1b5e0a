#pragma once

// What every screen is given, and the base class of screens.
//
//   class MyScreen : public Screen {
//   public:
//       explicit MyScreen(const Ui &ui) : Screen(ui) { ...build widgets once...; refresh(); }
//       void refresh() override { ...re-read ui().state() and ui().theme(), update texts/colours... }
//   };
//
// - ui().state(): the one AppState. Views keep no copies of the model; refresh()
//   runs after every AppState notification (and on every frame of the theme
//   transition) and must not recreate widgets that hold focus, a cursor, a
//   scroll position or typed input.
// - ui().theme(): the theme being shown (mid-transition while the theme animates).
// - ui().plugins(): the host's native plugins (web views, link opener, secure store).
// - ui().pages(): push a full page (co_await ui().pages().push(page) completes
//   when it closes), pop it, and show a 4 s notice (ui().pages().notice(text)).
// Every step after a co_await in a view first checks a QPointer to itself.

#include "app/platform/Plugins.h"
#include "app/ui/Theme.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QKeyEvent;
class QVariantAnimation;

namespace zorvi {

class AppState;
class PageStack;

// The current theme and its animated change between light and dark (200 ms, linear).
class ThemeSource : public QObject {
    Q_OBJECT
public:
    explicit ThemeSource(bool dark, QObject *parent = nullptr);
    ~ThemeSource() override;

    const Theme &theme() const { return m_current; }
    bool dark() const { return m_dark; }
    bool animating() const;
    // Starts the transition to the other theme; the same value again changes nothing.
    void setDark(bool dark);
    // Switches at once, without the transition (the first theme of the ready frame).
    void jumpTo(bool dark);
    // Screenshots and tests switch without the transition.
    void setAnimated(bool animated) { m_animated = animated; }

signals:
    void changed(); // theme() changed (once per transition frame)

private:
    bool m_dark;
    bool m_animated = true;
    Theme m_light, m_darkTheme, m_from, m_current;
    QVariantAnimation *m_animation = nullptr;
};

// Whether a control shows its focus ring: it has focus that came from the
// keyboard (Tab, Shift+Tab, a shortcut), not from a click or from code.
bool showsFocusRing(const QWidget *widget);

// Enter and Return press a focused button, as Space does; a held key presses
// it once. True when the event was one of these keys.
bool pressOnEnter(QAbstractButton *button, const QKeyEvent *event);

class Ui {
public:
    Ui(AppState &state, ThemeSource &themes, PageStack &pages, PlatformPlugins plugins = {})
        : m_state(&state), m_themes(&themes), m_pages(&pages), m_plugins(std::move(plugins)) {}
    AppState &state() const { return *m_state; }
    ThemeSource &themes() const { return *m_themes; }
    const Theme &theme() const { return m_themes->theme(); }
    PageStack &pages() const { return *m_pages; }
    // The host's native plugins; any of them may be missing (null).
    const PlatformPlugins &plugins() const { return m_plugins; }

private:
    AppState *m_state;
    ThemeSource *m_themes;
    PageStack *m_pages;
    PlatformPlugins m_plugins;
};

// A screen: a tab's content or a full page. refresh() is its one refresh entry.
class Screen : public QWidget {
    Q_OBJECT
public:
    explicit Screen(const Ui &ui, QWidget *parent = nullptr) : QWidget(parent), m_ui(ui) {}
    const Ui &ui() const { return m_ui; }
    virtual void refresh() {}

private:
    Ui m_ui;
};

} // namespace zorvi
