#include "plugins/web_view/EngineController.h"

#include <QBuffer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>

namespace zorvi::webview {

namespace {
const QString kGone = QStringLiteral("Náhled byl mezitím zavřen.");
constexpr char kInlinePrefix[] = "data:text/html;charset=UTF-8,";
// Our documents come from memory: a load of one fails only when something
// cut it short, and is started again.
constexpr int kFailedLoadRetries = 3;

// Run in the old document before the next one loads. Stopped, with no timer
// or animation frame left, it cannot start a navigation that holds up or
// cuts short the load of the next document.
// Only that document: a late answer must not stop the next one. %1 is its
// address (our own, nothing of the page's).
const QString kQuietDocument = QStringLiteral(
    "(() => { if (document.URL.split('#')[0] !== '%1') return;"
    " window.stop();"
    " const lastTimer = setTimeout(() => {});"
    " for (let id = Math.max(1, lastTimer - 100000); id <= lastTimer; ++id) clearTimeout(id);"
    " const lastFrame = requestAnimationFrame(() => {});"
    " for (let id = Math.max(1, lastFrame - 100000); id <= lastFrame; ++id) cancelAnimationFrame(id); })()");
// A document busy in a loop does not answer; the next one loads anyway.
constexpr int kQuietWaitMs = 200;

// Which document is there, asked outside the page's own scripts.
const QString kDocumentState = QStringLiteral("[document.URL, document.readyState]");
constexpr int kSettleProbeMs = 50;

// The engine's limit on an address; an inline document must fit in one.
constexpr qsizetype kMaxInlineAddress = 2 * 1024 * 1024 - 64;

// Whether the document fits in a data: address as the page percent-encodes
// it: every byte but letters, digits and -._~ takes three characters.
bool fitsInline(const QByteArray &utf8) {
    qsizetype length = qsizetype(sizeof kInlinePrefix) - 1;
    for (const char c : utf8) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        length += plain ? 1 : 3;
        if (length > kMaxInlineAddress)
            return false;
    }
    return true;
}
} // namespace

void DocumentHandler::setDocument(const QUrl &url, QByteArray utf8) {
    m_url = url;
    m_document = std::move(utf8);
}

void DocumentHandler::requestStarted(QWebEngineUrlRequestJob *job) {
    // Only the current document, only read: a page cannot ask for an older
    // one or post anything here.
    if (job->requestUrl() != m_url || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    auto *body = new QBuffer(job);
    body->setData(m_document);
    body->open(QIODevice::ReadOnly);
    job->reply("text/html;charset=utf-8", body);
}

void LocalOnlyInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info) {
    const QString scheme = info.requestUrl().scheme();
    if (scheme != QLatin1String(kScheme) && scheme != QLatin1String("data") && scheme != QLatin1String("blob"))
        info.block(true);
}

SandboxPage::SandboxPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent) {
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl &origin, Feature feature) {
                setFeaturePermission(origin, feature, PermissionDeniedByUser);
            });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
}

bool SandboxPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) {
    if (!isMainFrame)
        // Frames may only hold inline content; the document's policy forbids
        // any other frame source anyway.
        return url.scheme() == QLatin1String("about");
    // A page cannot open a data: address in the main frame itself, so the
    // one that comes while an inline document is due is that document.
    const bool ours = m_allowedInline ? type == NavigationTypeTyped && url.scheme() == QLatin1String("data")
                                      : url == m_allowed;
    if (!m_allowed.isEmpty() && ours) {
        m_current = std::exchange(m_allowed, QUrl());
        return true;
    }
    // Jumps to an anchor stay inside the document.
    return type == NavigationTypeLinkClicked && url.hasFragment() && !m_current.isEmpty() &&
           url.adjusted(QUrl::RemoveFragment) == m_current.adjusted(QUrl::RemoveFragment);
}

QWebEnginePage *SandboxPage::createWindow(WebWindowType) {
    return nullptr; // popups, new tabs and target="_blank" open nothing
}

void SandboxPage::report(WebConsoleMessage::Level level, const QString &text, int line, const QString &source) {
    if (!onConsole)
        return;
    WebConsoleMessage message;
    message.level = level;
    message.text = text;
    message.line = line;
    // The document itself is no useful source for the learner.
    message.source = QUrl(source).scheme() == QLatin1String(kScheme) ? QString() : source;
    onConsole(message);
}

void SandboxPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &text,
                                           int lineNumber, const QString &sourceID) {
    using L = WebConsoleMessage::Level;
    const L mapped = level == ErrorMessageLevel     ? L::Error
                     : level == WarningMessageLevel ? L::Warning
                                                    : L::Info;
    report(mapped, text, lineNumber, sourceID);
}

// A dialog pauses only the page: its renderer waits for the answer while the
// application's own loop runs on, so the learner can still answer it, refresh
// the preview or leave the editor (which ends the wait).
std::optional<WebDialogAnswer> SandboxPage::ask(zorvi::WebDialog dialog) {
    if (!onDialog || m_dialogLoop)
        return std::nullopt;
    struct Wait {
        std::optional<WebDialogAnswer> answer;
        QEventLoop *loop = nullptr;
    };
    auto wait = std::make_shared<Wait>();
    auto answer = [wait](WebDialogAnswer given) {
        if (wait->answer)
            return;
        wait->answer = std::move(given);
        if (wait->loop)
            wait->loop->quit();
    };
    if (!onDialog(dialog, answer))
        return std::nullopt;
    if (!wait->answer) {
        QEventLoop loop;
        wait->loop = &loop;
        m_dialogLoop = &loop;
        loop.exec();
        m_dialogLoop = nullptr;
        wait->loop = nullptr;
    }
    if (std::function<void()> afterwards = std::exchange(m_afterDialog, {}))
        afterwards();
    return wait->answer.value_or(WebDialogAnswer{});
}

void SandboxPage::abandonDialog(std::function<void()> afterwards) {
    m_afterDialog = std::move(afterwards);
    if (m_dialogLoop)
        m_dialogLoop->quit();
}

void SandboxPage::javaScriptAlert(const QUrl &, const QString &msg) {
    if (!ask({zorvi::WebDialog::Kind::Alert, msg, {}}))
        report(WebConsoleMessage::Level::Dialog, QStringLiteral("alert: ") + msg, 0, {});
}

bool SandboxPage::javaScriptConfirm(const QUrl &, const QString &msg) {
    if (const std::optional<WebDialogAnswer> answer = ask({zorvi::WebDialog::Kind::Confirm, msg, {}}))
        return answer->accepted;
    report(WebConsoleMessage::Level::Dialog, QStringLiteral("confirm: ") + msg, 0, {});
    return false;
}

bool SandboxPage::javaScriptPrompt(const QUrl &, const QString &msg, const QString &defaultValue, QString *result) {
    if (const std::optional<WebDialogAnswer> answer = ask({zorvi::WebDialog::Kind::Prompt, msg, defaultValue})) {
        if (answer->accepted && result)
            *result = answer->text;
        return answer->accepted;
    }
    report(WebConsoleMessage::Level::Dialog, QStringLiteral("prompt: ") + msg, 0, {});
    return false;
}

EngineController::EngineController() = default;

EngineController::~EngineController() { dispose(); }

QCoro::Task<> EngineController::initialize() {
    if (m_disposed)
        throw ZorviError(kGone);
    if (m_profile)
        co_return;
    if (QWebEngineUrlScheme::schemeByName(kScheme).name() != QLatin1String(kScheme))
        throw ZorviError(QStringLiteral("webový modul nebyl připraven před spuštěním aplikace."));

    // Off the record (no storage name): nothing the page stores outlives the
    // preview, and a new profile gets its own renderer process, so a page
    // stuck in an endless loop only takes its own preview down.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setSpellCheckEnabled(false);
    m_handler = new DocumentHandler(m_profile);
    m_profile->installUrlSchemeHandler(kScheme, m_handler);
    m_profile->setUrlRequestInterceptor(new LocalOnlyInterceptor(m_profile));
    connect(m_profile, &QWebEngineProfile::downloadRequested, this,
            [](QWebEngineDownloadRequest *download) { download->cancel(); });

    auto *view = new QWebEngineView();
    view->setContextMenuPolicy(Qt::NoContextMenu);
    auto *page = new SandboxPage(m_profile, view);
    QWebEngineSettings *settings = page->settings();
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    page->onConsole = [this](const WebConsoleMessage &message) {
        if (m_console)
            m_console(message);
    };
    page->onDialog = [this](const WebDialog &dialog, std::function<void(WebDialogAnswer)> answer) {
        return m_dialogs && m_dialogs(dialog, std::move(answer));
    };
    connect(page, &QWebEnginePage::loadingChanged, this, &EngineController::onLoadingChanged);
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                if (status != QWebEnginePage::NormalTerminationStatus)
                    m_pendingLoad.fail(QStringLiteral("stránka neočekávaně skončila."));
            });
    view->setPage(page);
    m_view = view;
    m_page = page;
    co_return;
}

QCoro::Task<> EngineController::denyPopups() {
    if (m_disposed || !m_page)
        throw ZorviError(kGone);
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // The engine still hands a click's window.open a handle to a window that
    // never opens (createWindow refuses it); the page gets null instead, as
    // for any other refused popup.
    QWebEngineScript denyOpen;
    denyOpen.setName(QStringLiteral("zorvi-deny-popups"));
    denyOpen.setInjectionPoint(QWebEngineScript::DocumentCreation);
    denyOpen.setWorldId(QWebEngineScript::MainWorld);
    denyOpen.setRunsOnSubFrames(true);
    denyOpen.setSourceCode(QStringLiteral("window.open = function open() { return null; };"));
    m_page->scripts().insert(denyOpen);
    co_return;
}

QCoro::Task<> EngineController::loadHtml(QString html) {
    if (m_disposed || !m_page)
        throw ZorviError(kGone);
    m_pendingLoad.fail(QStringLiteral("načítání přerušil novější dokument."));
    const QUrl url(QStringLiteral("%1://document/%2").arg(QLatin1String(kScheme)).arg(++m_loads));
    QByteArray utf8 = html.toUtf8();
    // Inline, the document needs no request to the handler: a quicker load,
    // with the same address and origin.
    const bool inlineDocument = fitsInline(utf8);
    m_pendingUrl = url;
    m_pendingInline = inlineDocument;
    m_pendingRetries = 0;
    m_pendingLoad = Outcome<>();
    Outcome<> outcome = m_pendingLoad;
    if (inlineDocument) {
        m_handler->setDocument(QUrl(), {});
        m_pendingInlineDocument = std::move(utf8);
    } else {
        m_pendingInlineDocument.clear();
        m_handler->setDocument(url, std::move(utf8));
    }
    quietThenStartPendingLoad();
    // Nothing of this object may be touched after the wait: it may be gone.
    co_await outcome;
}

void EngineController::quietThenStartPendingLoad() {
    m_pendingStarted = false;
    const int request = ++m_startRequests;
    if (m_documentUrl.isEmpty()) {
        startPendingLoad();
        return;
    }
    // Whichever comes first: the old document's answer or the wait's end.
    auto start = [self = QPointer<EngineController>(this), request] {
        if (!self || self->m_disposed || self->m_startRequests != request || self->m_pendingLoad.isDone())
            return;
        ++self->m_startRequests; // only once
        self->startPendingLoad();
    };
    m_page->runJavaScript(kQuietDocument.arg(m_documentUrl.toString()), QWebEngineScript::MainWorld,
                          [start](const QVariant &) { start(); });
    QTimer::singleShot(kQuietWaitMs, this, start);
}

void EngineController::startPendingLoad() {
    m_pendingStarted = false;
    m_documentUrl = m_pendingUrl;
    m_page->allowNavigation(m_pendingUrl, m_pendingInline);
    if (m_pendingInline)
        m_page->setContent(m_pendingInlineDocument, QStringLiteral("text/html;charset=UTF-8"), m_pendingUrl);
    else
        m_page->load(m_pendingUrl);
}

void EngineController::onLoadingChanged(const QWebEngineLoadingInfo &info) {
    if (m_pendingLoad.isDone())
        return;
    // An inline document starts loading under its data: address and ends under its own.
    const bool ours = info.url() == m_pendingUrl || (m_pendingInline && info.url().scheme() == QLatin1String("data"));
    if (!ours) {
        // A navigation the page started while loading (a form sent or a
        // location set from its script) was refused, and the engine may count
        // the document's load as ended with it, or the old page's: the
        // document itself tells when it is there.
        if (m_pendingStarted && (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus ||
                                 info.status() == QWebEngineLoadingInfo::LoadFailedStatus))
            probeUntilSettled();
        return;
    }
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        m_pendingStarted = true;
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        m_pendingLoad.succeed();
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        if (m_pendingRetries < kFailedLoadRetries) {
            ++m_pendingRetries;
            quietThenStartPendingLoad();
            break;
        }
        m_pendingLoad.fail(QStringLiteral("dokument se nepodařilo načíst (%1).")
                               .arg(info.errorString().isEmpty() ? QString::number(info.errorCode())
                                                                 : info.errorString()));
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        m_pendingLoad.fail(QStringLiteral("načítání dokumentu bylo zastaveno."));
        break;
    default:
        break;
    }
}

void EngineController::probeUntilSettled() {
    const int load = m_loads;
    if (m_probedLoad == load)
        return; // already asking
    m_probedLoad = load;
    askDocumentState(load);
}

void EngineController::askDocumentState(int load) {
    if (m_disposed || !m_page)
        return;
    auto answered = [self = QPointer<EngineController>(this), load](const QVariant &value) {
        if (!self || self->m_disposed || self->m_loads != load || self->m_pendingLoad.isDone())
            return;
        const QStringList state = value.toStringList();
        if (state.size() == 2 &&
            QUrl(state[0]).adjusted(QUrl::RemoveFragment) == self->m_pendingUrl &&
            state[1] == QLatin1String("complete")) {
            self->m_pendingLoad.succeed();
            return;
        }
        QTimer::singleShot(kSettleProbeMs, self, [self, load] {
            if (self)
                self->askDocumentState(load);
        });
    };
    m_page->runJavaScript(kDocumentState, QWebEngineScript::ApplicationWorld, answered);
}

QWidget *EngineController::surface() { return m_view; }

void EngineController::dispose() {
    if (m_disposed)
        return;
    m_disposed = true;
    m_pendingLoad.fail(kGone);
    for (Outcome<QVariant> &script : std::exchange(m_pendingScripts, {}))
        script.fail(kGone);
    m_console = nullptr;
    m_dialogs = nullptr;
    if (m_page) {
        m_page->onConsole = nullptr;
        m_page->onDialog = nullptr;
    }
    if (m_page && m_page->inDialog()) {
        // The page's dialog waits further down the stack: the page may only
        // go once that wait has returned into the engine.
        QPointer<QWebEngineView> view = m_view;
        QWebEngineProfile *profile = m_profile;
        if (view) {
            view->hide();
            view->setParent(nullptr);
        }
        profile->setParent(nullptr);
        m_page->abandonDialog([view, profile] {
            QTimer::singleShot(0, [view, profile] {
                delete view.data(); // and with it the page, which must go before its profile
                delete profile;
            });
        });
    } else {
        // The page must go before its profile.
        delete m_view.data();
        delete m_page.data();
        delete m_profile;
    }
    m_profile = nullptr;
    m_handler = nullptr;
}

void EngineController::setConsoleHandler(std::function<void(const WebConsoleMessage &)> handler) {
    m_console = std::move(handler);
}

void EngineController::setDialogHandler(WebDialogHandler handler) { m_dialogs = std::move(handler); }

void EngineController::runOffscreen(int width, int height) {
    if (m_disposed || !m_view)
        return;
    // A page whose view is hidden counts as a background tab: its timers are
    // throttled to one a second and it gets no animation frames. Shown
    // without a place on screen, it runs like the preview.
    m_view->setAttribute(Qt::WA_DontShowOnScreen);
    // The engine's first load re-creates the view's native window, which then
    // maps after all: keep that window out of sight and out of the way, so it
    // never covers the program's own window or takes its clicks and focus.
    m_view->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus);
    m_view->setAttribute(Qt::WA_ShowWithoutActivating);
    const QRect desktop = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->virtualGeometry() : QRect();
    m_view->setGeometry(desktop.right() + 1 + width, desktop.bottom() + 1 + height, width, height);
    m_view->show();
}

void EngineController::addStartScript(QString source) {
    if (m_disposed || !m_page)
        return;
    QWebEngineScript script;
    script.setName(QStringLiteral("zorvi-start-%1").arg(m_page->scripts().count()));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(source);
    m_page->scripts().insert(script);
}

QCoro::Task<QVariant> EngineController::runScript(QString source) {
    if (m_disposed || !m_page)
        throw ZorviError(kGone);
    std::erase_if(m_pendingScripts, [](const Outcome<QVariant> &o) { return o.isDone(); });
    Outcome<QVariant> outcome;
    m_pendingScripts.push_back(outcome);
    m_page->runJavaScript(source, QWebEngineScript::MainWorld,
                          [outcome](const QVariant &value) mutable { outcome.succeed(value); });
    // As with loads: after the wait this object may be gone.
    co_return co_await outcome;
}

} // namespace zorvi::webview
