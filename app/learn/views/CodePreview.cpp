/*
 * Turns the learner's texts into one page and runs it in a web view, with a stack of pages for the
 * error, the spinner, the missing view and the page itself. The first show runs start(), which
 * creates the controller, builds the document on another thread and loads it; setFiles() later
 * loads another record into the same view through reload(). Both are coroutines that can outlive
 * the widget, so they test a QPointer after waiting. What is on screen follows from m_error,
 * m_ready, m_controller and m_surface through display(), so a change to these needs a redraw().
 */
#include "app/learn/views/CodePreview.h"

#include "app/learn/PreviewDocument.h"
#include "app/learn/views/PageDialog.h"
#include "app/platform/SystemTime.h"
#include "app/platform/ZorviError.h"
#include "app/ui/views/Ui.h"

#include <QCoro/QCoroFuture>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace zorvi {

// A turning arc; it runs only while visible.
class BusySpinner : public QWidget {
public:
    explicit BusySpinner(ThemeSource &themes, QWidget *parent = nullptr) : QWidget(parent), m_themes(themes) {
        m_timer.setInterval(16);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            // Six degrees every 16 ms is 60 steps a turn, so the arc goes round in about a second.
            m_angle = (m_angle + 6) % 360;
            update();
        });
        setAccessibleName(QStringLiteral("Načítám náhled"));
    }

protected:
    void showEvent(QShowEvent *) override { m_timer.start(); }
    void hideEvent(QHideEvent *) override { m_timer.stop(); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal size = 36;
        const QRectF r(width() / 2.0 - size / 2, height() / 2.0 - size / 2, size, size);
        p.setPen(QPen(withOpacity(m_themes.theme().accent, 0.2), 4));
        p.drawEllipse(r);
        p.setPen(QPen(m_themes.theme().accent, 4, Qt::SolidLine, Qt::RoundCap));
        // drawArc() counts in sixteenths of a degree and anticlockwise, so the negative start
        // turns the arc clockwise; it spans 100 degrees.
        p.drawArc(r, -m_angle * 16, 100 * 16);
    }

private:
    ThemeSource &m_themes;
    QTimer m_timer;
    int m_angle = 0;
};

namespace {

// An HTML parser ends a script at the first "</script" in any letter case, even inside a JS
// string. The added backslash hides it from the parser, and in a JS string "\/" still means "/".
// No line break is added or removed, so line numbers hold.
QString escapedScript(const QString &js) {
    static const QRegularExpression end(QStringLiteral("</script"), QRegularExpression::CaseInsensitiveOption);
    QString text = js;
    return text.replace(end, QStringLiteral("<\\/script"));
}

} // namespace

// Finds the script by searching the document for the exact escaped text between its tags, so the
// built document must hold it in that same form; if it does not, the result is 0.
int jsPaneLine(const QString &document, const QString &js, int documentLine) {
    if (documentLine <= 0)
        return 0;
    const QString script = escapedScript(js);
    // The pane's script is the last one of the body.
    const qsizetype at = document.lastIndexOf(QStringLiteral("<script>") + script + QStringLiteral("</script>"));
    if (at < 0)
        return 0;
    const int first = int(QStringView(document).left(at).count(QLatin1Char('\n'))) + 1;
    const int last = first + int(script.count(QLatin1Char('\n')));
    return documentLine >= first && documentLine <= last ? documentLine - first + 1 : 0;
}

CodePreview::CodePreview(ThemeSource &themes, CodeFiles &files, std::shared_ptr<WebViewFactory> webViews,
                         std::shared_ptr<TimerFactory> timers, QWidget *parent)
    : QWidget(parent), m_themes(themes), m_files(&files), m_webViews(std::move(webViews)),
      m_timers(timers ? std::move(timers) : std::make_shared<QtTimerFactory>()) {
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    auto *messagePage = new QWidget(this);
    auto *messageLayout = new QVBoxLayout(messagePage);
    messageLayout->setContentsMargins(18, 18, 18, 18);
    m_message = new QLabel(messagePage);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    messageLayout->addWidget(m_message);
    // This page must be added first, because redraw() picks it by index 0.
    m_stack->addWidget(messagePage);

    // The spinner, and under it, once loading takes long, what may be wrong.
    m_loadingPage = new QWidget(this);
    auto *loadingLayout = new QVBoxLayout(m_loadingPage);
    loadingLayout->setContentsMargins(18, 18, 18, 18);
    loadingLayout->setSpacing(16);
    m_spinner = new BusySpinner(themes, m_loadingPage);
    m_spinner->setFixedSize(48, 48);
    m_stillLoading = new QLabel(QStringLiteral("Stránka se stále načítá. Možná v ní běží nekonečný cyklus — oprav kód a "
                                               "stiskni Obnovit."),
                                m_loadingPage);
    m_stillLoading->setTextFormat(Qt::PlainText);
    m_stillLoading->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_stillLoading->setWordWrap(true);
    // Hidden explicitly, since stillLoadingShown() reads this flag.
    m_stillLoading->hide();
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    loadingLayout->addWidget(m_stillLoading);
    loadingLayout->addStretch(1);
    m_stack->addWidget(m_loadingPage);

    m_unavailable = new QLabel(QStringLiteral("Náhled není dostupný."), this);
    m_unavailable->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_unavailable);

    connect(&themes, &ThemeSource::changed, this, &CodePreview::applyTheme);
    applyTheme();
    redraw();
}

// The controller's handlers hold a plain pointer to this widget, so it is disposed while the
// members they use still exist.
CodePreview::~CodePreview() {
    if (m_controller)
        m_controller->dispose();
}

void CodePreview::applyTheme() {
    const Theme &t = m_themes.theme();
    for (QLabel *label : {m_message, m_unavailable, m_stillLoading}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, t.textMuted);
        label->setPalette(p);
        label->setFont(t.bodyFont());
    }
}

// The order of the tests matters. An error wins over everything, even a page already loaded. A
// factory that returns no controller raises no error, so start() runs to its end and the result is
// Unavailable.
CodePreview::Display CodePreview::display() const {
    if (!m_error.isEmpty())
        return Display::Error;
    if (!m_ready)
        return Display::Spinner;
    if (!m_controller || !m_surface)
        return Display::Unavailable;
    return Display::Page;
}

void CodePreview::redraw() {
    switch (display()) {
    case Display::Error:
        m_message->setText(m_error);
        m_stack->setCurrentIndex(0);
        break;
    case Display::Spinner:
        m_stack->setCurrentWidget(m_loadingPage);
        break;
    case Display::Unavailable:
        m_stack->setCurrentWidget(m_unavailable);
        break;
    case Display::Page:
        // start() has normally placed the surface already; the test keeps it from being added
        // twice.
        if (m_stack->indexOf(m_surface) < 0)
            m_stack->addWidget(m_surface);
        m_stack->setCurrentWidget(m_surface);
        break;
    }
}

void CodePreview::showEvent(QShowEvent *) {
    // Being hidden and shown again, as when switching tabs, must not start a second web view.
    if (m_started)
        return;
    m_started = true;
    start();
}

QCoro::Task<> CodePreview::start() {
    QPointer<CodePreview> self(this);
    // Started before the first wait, so the time limit also covers the engine's start and the
    // building of the document.
    awaitStillLoading();
    try {
        // Caught below, so a missing factory ends up as a message on the error page.
        if (!m_webViews)
            throw ZorviError(QStringLiteral("webový modul na tomto počítači chybí."));
        m_controller = m_webViews->create();
        if (m_controller) {
            m_controller->setConsoleHandler([this](const WebConsoleMessage &m) { onConsole(m); });
            m_controller->setDialogHandler([this](const WebDialog &dialog, std::function<void(WebDialogAnswer)> answer) {
                return showDialog(dialog, std::move(answer));
            });
            // Each step is named before it is awaited: GCC 12 mishandles
            // temporaries with destructors inside co_await.
            QCoro::Task<> initialised = m_controller->initialize();
            co_await std::move(initialised);
            if (!self)
                co_return;
            QCoro::Task<> denied = m_controller->denyPopups();
            co_await std::move(denied);
            if (!self)
                co_return;
            // A copy, because the record may change while the other thread builds from it. It also
            // keeps m_documentJs equal to the script that is really in the document.
            const CodeFiles files = *m_files;
            QFuture<QString> built = buildPreviewDocumentOffThread(files);
            const QString document = co_await std::move(built);
            if (!self)
                co_return;
            // Set before loading: scripts write to the console while the page loads, and
            // onConsole() needs these two texts to place their lines.
            m_document = document;
            m_documentJs = files.js;
            // Placed (hidden behind the spinner) before loading, so the engine
            // lays the page out at its real size.
            m_surface = m_controller->surface();
            if (m_surface)
                m_stack->addWidget(m_surface);
            QCoro::Task<> loaded = m_controller->loadHtml(m_document);
            co_await std::move(loaded);
            if (!self)
                co_return;
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        m_error = QStringLiteral("Náhled nelze spustit: ") + displayText(e);
    }
    // Reached after success and failure alike, so the spinner goes away in both cases. settled()
    // comes last, when display() and the visible page already agree.
    m_ready = true;
    m_stillLoadingTimer.reset();
    m_stillLoading->hide();
    redraw();
    emit settled();
}

// A page whose script never ends never finishes loading: say so, and keep waiting.
void CodePreview::awaitStillLoading() {
    QPointer<CodePreview> self(this);
    m_stillLoadingTimer = m_timers->start(stillLoadingAfterMs, [self] {
        if (self)
            self->showStillLoading();
    });
}

// Returns false without calling answer when dialogs are silenced or one is already open. Otherwise
// it returns true at once, and answer is called later, when the learner responds.
bool CodePreview::showDialog(const WebDialog &dialog, std::function<void(WebDialogAnswer)> answer) {
    if (m_dialogsSilenced || m_dialog)
        return false;
    ++m_dialogsShown;
    // The counter is raised first, so the first dialog passes false (1 >= 2) and the second passes
    // true (2 >= 2).
    m_dialog = new PageDialog(m_themes, dialog, m_dialogsShown >= 2, this);
    // A page waiting for its dialog is not stuck.
    m_stillLoadingTimer.reset();
    m_stillLoading->hide();
    connect(m_dialog, &PageDialog::answered, this,
            [this, answer = std::move(answer)](const WebDialogAnswer &given, bool silenceLater) {
                // Recorded before answering, because the answer lets the page's script go on, and
                // it may ask for its next dialog straight away.
                m_dialogsSilenced = m_dialogsSilenced || silenceLater;
                answer(given);
                // The first load is still under way, so the hint gets its full waiting time again.
                if (!m_ready)
                    awaitStillLoading();
            });
    emit dialogShown();
    return true;
}

void CodePreview::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // The dialog lies over the page outside any layout, so its size has to be kept equal to the
    // preview's by hand.
    if (m_dialog)
        m_dialog->setGeometry(rect());
}

// Asks isHidden() rather than isVisible(), so the answer does not depend on whether the window
// around the preview is shown.
bool CodePreview::stillLoadingShown() const { return display() == Display::Spinner && !m_stillLoading->isHidden(); }

void CodePreview::showStillLoading() {
    if (display() == Display::Spinner)
        m_stillLoading->show();
}

void CodePreview::setFiles(CodeFiles &files) {
    // Compares addresses, not contents: edits within the same record do not reload. Only the
    // pointer is kept, so the record must live as long as the preview may read it.
    if (&files == m_files)
        return;
    m_files = &files;
    reload();
}

QCoro::Task<> CodePreview::reload() {
    QPointer<CodePreview> self(this);
    // Each call takes its own number. If reloads 1 and 2 overlap and build 1 finishes last, 1 no
    // longer equals m_builds and its document is dropped. A build that finishes while there is no
    // controller is dropped too; start() reads m_files for itself.
    const quint64 build = ++m_builds;
    try {
        const CodeFiles files = *m_files;
        QFuture<QString> built = buildPreviewDocumentOffThread(files);
        const QString document = co_await std::move(built);
        // Only the latest of overlapping reloads reaches the page.
        if (!self || build != m_builds || !m_controller)
            co_return;
        m_document = document;
        m_documentJs = files.js;
        QCoro::Task<> loaded = m_controller->loadHtml(document);
        co_await std::move(loaded);
    } catch (const std::exception &e) {
        // A failure of an outdated build is dropped as well, so it cannot cover the newer page.
        if (!self || build != m_builds)
            co_return;
        m_error = QStringLiteral("Chyba náhledu: ") + displayText(e);
        redraw();
    }
}

void CodePreview::onConsole(const WebConsoleMessage &message) {
    PreviewConsoleEntry entry;
    entry.level = message.level;
    entry.text = message.text;
    // A message that names a source has its line counted in that other file, so it says nothing
    // about the document and becomes 0, which jsPaneLine() passes on as 0.
    entry.documentLine = message.source.isEmpty() ? message.line : 0;
    entry.jsLine = jsPaneLine(m_document, m_documentJs, entry.documentLine);
    m_console.push_back(std::move(entry));
    emit consoleChanged();
}

} // namespace zorvi
