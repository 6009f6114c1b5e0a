#pragma once

// The embedded web view as the application sees it: one controller per live
// preview, made by the factory the host registers (plugins/web_view). The
// page is beginners' code, so an implementation must keep it sandboxed: no
// popups, no navigation away from the document, nothing loaded from outside
// it, nothing persisted, and a hung page must not block the application.

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class QWidget;

namespace zorvi {

// One message of the page's console. Uncaught script errors arrive as errors
// whose text begins with "Uncaught". The page's alert, confirm and prompt
// dialogs that no dialog handler takes arrive as Dialog messages
// ("alert: ..."), never as windows.
struct WebConsoleMessage {
    enum class Level { Info, Warning, Error, Dialog };
    Level level = Level::Info;
    QString text;
    int line = 0;     // line in the loaded document (1-based; 0 when unknown)
    QString source;   // address of the script, empty for the document itself
};

// A dialog the page opened with alert, confirm or prompt.
struct WebDialog {
    enum class Kind { Alert, Confirm, Prompt };
    Kind kind = Kind::Alert;
    QString message;
    QString defaultText; // what a prompt's field starts with
};

// How the dialog was closed: accepted ("OK") or not, and a prompt's text.
struct WebDialogAnswer {
    bool accepted = false;
    QString text;
};

// Takes a dialog of the page (true) or leaves it to the console (false). A
// taken dialog pauses the page, and only the page, until `answer` is called
// once on the UI thread, at any later time; disposing the controller ends
// the wait as if cancelled.
using WebDialogHandler = std::function<bool(const WebDialog &dialog, std::function<void(WebDialogAnswer)> answer)>;

// Operations are used in this order: initialize, denyPopups, loadHtml (any
// number of times), surface, dispose. Every asynchronous step throws
// ZorviError with a Czech message on failure, also when the controller is
// disposed while the step waits. A page that is never placed on screen (the
// lesson check) calls runOffscreen after initialize, and may add start
// scripts and run scripts of its own.
class WebViewController {
public:
    virtual ~WebViewController() = default;

    virtual QCoro::Task<> initialize() = 0;
    virtual QCoro::Task<> denyPopups() = 0;
    // Loads a complete document given as text (of any size); completes once
    // the document has loaded.
    virtual QCoro::Task<> loadHtml(QString html) = 0;
    // The widget showing the page; valid after initialize until dispose. The
    // caller may place it in its layout; dispose deletes it.
    virtual QWidget *surface() = 0;
    // Releases the page and its renderer. Idempotent; the destructor disposes too.
    virtual void dispose() = 0;

    // Called on the UI thread for every console message of the page.
    virtual void setConsoleHandler(std::function<void(const WebConsoleMessage &)> handler) = 0;
    // Called on the UI thread for each alert, confirm and prompt of the page.
    // Without one, each becomes a Dialog message and is answered at once
    // (confirm with false, prompt with null).
    virtual void setDialogHandler(WebDialogHandler handler) = 0;

    // The page renders and runs at full rate (timers, animation frames) at
    // this size without ever appearing on screen; for pages nobody looks at.
    virtual void runOffscreen(int width, int height) = 0;
    // Runs in the page's own world as every later document is created,
    // before the document's own scripts.
    virtual void addStartScript(QString source) = 0;
    // Runs a script in the page's own world (outside the document's policy)
    // and gives its completion value as the engine converts it; an invalid
    // value when the script does not compile or throws. A page stuck in a
    // loop never answers: the caller bounds the wait and disposes.
    virtual QCoro::Task<QVariant> runScript(QString source) = 0;
};

class WebViewFactory {
public:
    virtual ~WebViewFactory() = default;
    // Throws ZorviError when no web view can be made.
    virtual std::unique_ptr<WebViewController> create() = 0;
};

} // namespace zorvi
