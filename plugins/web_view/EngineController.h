#pragma once

#include "app/platform/WebView.h"
#include "plugins/web_view/Outcome.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>
#include <optional>
#include <vector>

class QWebEngineProfile;
class QWebEngineView;

namespace zorvi::webview {

inline constexpr char kScheme[] = "zorvi-preview";

// Serves the current document of one preview from memory, for a document too
// large to go inline in a data: address (the engine stops at 2 MB).
class DocumentHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void setDocument(const QUrl &url, QByteArray utf8);
    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    QUrl m_url;
    QByteArray m_document;
};

// Lets nothing leave the document: every request to anything but the
// document's own scheme is blocked, whatever the page's policy says.
class LocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override;
};

class SandboxPage : public QWebEnginePage {
    Q_OBJECT
public:
    SandboxPage(QWebEngineProfile *profile, QObject *parent);

    // The next main-frame navigation to this address is ours; all others are
    // refused. An inline document comes as a data: address of the engine's
    // own making and then has `url` as its address.
    void allowNavigation(const QUrl &url, bool inlineDocument) {
        m_allowed = url;
        m_allowedInline = inlineDocument;
    }
    std::function<void(const WebConsoleMessage &)> onConsole;
    WebDialogHandler onDialog;

    // Whether the page waits in a dialog (further down the call stack).
    bool inDialog() const { return m_dialogLoop != nullptr; }
    // Ends that wait unanswered; `afterwards` runs once the wait has returned.
    void abandonDialog(std::function<void()> afterwards);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int lineNumber, const QString &sourceID) override;
    void javaScriptAlert(const QUrl &origin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &origin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &origin, const QString &msg, const QString &defaultValue,
                          QString *result) override;

private:
    void report(WebConsoleMessage::Level level, const QString &text, int line, const QString &source);
    // The answer of the dialog handler, nullopt when it leaves the dialog to the console.
    std::optional<WebDialogAnswer> ask(zorvi::WebDialog dialog); // (the page has an enumerator of that name)
    QUrl m_allowed;
    bool m_allowedInline = false;
    QUrl m_current;
    class QEventLoop *m_dialogLoop = nullptr;
    std::function<void()> m_afterDialog;
};

class EngineController : public QObject, public WebViewController {
    Q_OBJECT
public:
    EngineController();
    ~EngineController() override;

    QCoro::Task<> initialize() override;
    QCoro::Task<> denyPopups() override;
    QCoro::Task<> loadHtml(QString html) override;
    QWidget *surface() override;
    void dispose() override;
    void setConsoleHandler(std::function<void(const WebConsoleMessage &)> handler) override;
    void setDialogHandler(WebDialogHandler handler) override;
    void runOffscreen(int width, int height) override;
    void addStartScript(QString source) override;
    QCoro::Task<QVariant> runScript(QString source) override;

private:
    void onLoadingChanged(const class QWebEngineLoadingInfo &info);
    void quietThenStartPendingLoad();
    void startPendingLoad();
    // Asks the page until the pending document is there and loaded.
    void probeUntilSettled();
    void askDocumentState(int load);

    QWebEngineProfile *m_profile = nullptr;
    QPointer<SandboxPage> m_page;
    QPointer<QWebEngineView> m_view;
    DocumentHandler *m_handler = nullptr;
    std::function<void(const WebConsoleMessage &)> m_console;
    WebDialogHandler m_dialogs;
    QUrl m_pendingUrl;
    bool m_pendingInline = false;
    QByteArray m_pendingInlineDocument;
    int m_pendingRetries = 0;
    Outcome<> m_pendingLoad;
    std::vector<Outcome<QVariant>> m_pendingScripts;
    bool m_pendingStarted = false;
    QUrl m_documentUrl; // of the last document whose load started
    int m_startRequests = 0;
    int m_probedLoad = 0;
    bool m_disposed = false;
    int m_loads = 0;
};

} // namespace zorvi::webview
