#pragma once

// The root view. It creates the one AppState (on the given services) and owns
// it for its whole life, starts `initialize` without waiting, and shows a
// centred progress indicator until the state is ready (or, when the start
// fails, its message and "Zkusit znovu"); then ZorviUpdateGate
// around AppShell, under the stack of full pages. Every AppState notification
// refreshes the visible screens; the theme follows darkMode with a 200 ms
// linear transition. Title "Zorvi!", locale en-US.
//
// Needs: a Services bundle (all members set; see app/platform/Services.h), the
// host's native plugins (any may be null), and the bundle folder holding
// assets/ and fonts/ (the icon font is loaded from <bundle>/fonts, falling
// back to the system copy). Destroying the view writes a pending save and
// disposes the AppState. A run of failed saves is told by a notice.

#include "app/platform/Plugins.h"
#include "app/platform/Services.h"
#include "app/shell/views/ShellScreens.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>

class QPushButton;
class QTimer;

namespace zorvi {

class AppState;
class AppShell;
class PageStack;
class ProgressPage;
class ThemeSource;

class ZorviBoot : public QWidget {
    Q_OBJECT
public:
    ZorviBoot(Services services, PlatformPlugins plugins, QString bundleDir, QWidget *parent = nullptr);
    // With a given wiring of the other areas' screens (tests, screenshots).
    ZorviBoot(Services services, PlatformPlugins plugins, QString bundleDir, ShellScreens screens,
              QWidget *parent = nullptr);
    ~ZorviBoot() override;

    AppState &state() const { return *m_state; }
    ThemeSource &themes() const { return *m_themes; }
    PageStack &pages() const { return *m_pages; }
    AppShell *shell() const { return m_shell; } // null until ready
    bool showsProgress() const;
    // A start that failed shows its message and a button that starts again.
    bool showsStartFailure() const;
    QString startFailureText() const;
    QPushButton *retryButton() const;
    const QString &bundleDir() const { return m_bundleDir; }

    // A quick start shows the ready shell as its first frame: the runtime is
    // asked to hold the first frame until the shell is ready, the start has
    // failed, or this long has passed (then the progress indicator shows).
    static constexpr int firstFrameGraceMs = 150;
    bool holdsFirstFrame() const;
    // Restarts the wait from now (tests).
    void setFirstFrameGrace(int ms);

private:
    QCoro::Task<> start();
    void onChanged();
    void applyTheme();
    void prebuildShell();
    void warmUp();
    void releaseFirstFrame();

    std::unique_ptr<AppState> m_state;
    PlatformPlugins m_plugins;
    QString m_bundleDir;
    ShellScreens m_screens;
    ThemeSource *m_themes = nullptr;
    PageStack *m_pages = nullptr;
    AppShell *m_shell = nullptr;
    AppShell *m_prebuilt = nullptr; // built while the start waits, shown on ready
    QPointer<ProgressPage> m_progress;
    QTimer *m_grace = nullptr;
    bool m_warmed = false;
    bool m_saveFailed = false;
    quint64 m_listener = 0;
    bool m_inNotification = false;
};

} // namespace zorvi
