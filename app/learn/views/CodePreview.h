#pragma once

// The live preview: one sandboxed web view showing the document built from
// the learner's three texts. It starts when first shown (spinner until the
// document has loaded); a fresh preview is a new CodePreview. Messages of the
// page's console are kept for the console strip, with their lines told in
// the learner's own JS pane where they come from it.

#include "app/core/Model.h"
#include "app/learn/views/PageDialog.h"
#include "app/platform/Services.h"
#include "app/platform/WebView.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class QLabel;
class QStackedLayout;

namespace zorvi {

class ThemeSource;
class BusySpinner;

// A console message as the learner sees it.
struct PreviewConsoleEntry {
    WebConsoleMessage::Level level = WebConsoleMessage::Level::Info;
    QString text;
    int jsLine = 0;       // line in the JS pane, 0 when the message is not from it
    int documentLine = 0; // line in the whole document, 0 when unknown
};

// Where a line of the built document lies: in the injected pane script
// (returns its 1-based line there) or elsewhere (returns 0).
int jsPaneLine(const QString &document, const QString &js, int documentLine);

class CodePreview : public QWidget {
    Q_OBJECT
public:
    enum class Display { Error, Spinner, Unavailable, Page };

    // `webViews` may be null (no web view plugin): the view then shows why.
    // `timers` drive the hint of a page that keeps loading (a QTimer without them).
    CodePreview(ThemeSource &themes, CodeFiles &files, std::shared_ptr<WebViewFactory> webViews,
                std::shared_ptr<TimerFactory> timers = {}, QWidget *parent = nullptr);
    ~CodePreview() override;

    // A different record reloads the same web view from it; the same one changes nothing.
    void setFiles(CodeFiles &files);

    Display display() const;
    QString errorText() const { return m_error; }
    bool isReady() const { return m_ready; }
    WebViewController *controller() const { return m_controller.get(); }
    // Shown under the spinner once the first document has loaded for 5 s.
    bool stillLoadingShown() const;
    static constexpr int stillLoadingAfterMs = 5000;
    const std::vector<PreviewConsoleEntry> &console() const { return m_console; }
    // The page's alert, confirm or prompt being shown over it, if any. From
    // the second dialog of this preview on, the learner may send the later
    // ones to the console instead.
    PageDialog *dialog() const { return m_dialog; }

signals:
    void consoleChanged();
    void dialogShown();
    // The first document has loaded (or start-up failed): display() is final for now.
    void settled();

protected:
    void showEvent(QShowEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QCoro::Task<> start();
    QCoro::Task<> reload();
    void onConsole(const WebConsoleMessage &message);
    void redraw();
    void applyTheme();
    void showStillLoading();
    void awaitStillLoading();
    bool showDialog(const WebDialog &dialog, std::function<void(WebDialogAnswer)> answer);

    ThemeSource &m_themes;
    CodeFiles *m_files;
    std::shared_ptr<WebViewFactory> m_webViews;
    std::shared_ptr<TimerFactory> m_timers;
    std::unique_ptr<OneShotTimer> m_stillLoadingTimer;
    std::unique_ptr<WebViewController> m_controller;
    QString m_error;
    bool m_ready = false;
    bool m_started = false;
    quint64 m_builds = 0; // reloads asked for, so that a slower older build is dropped
    QString m_document;   // the document loaded last, to tell lines apart
    QString m_documentJs;
    std::vector<PreviewConsoleEntry> m_console;
    QPointer<PageDialog> m_dialog;
    int m_dialogsShown = 0;
    bool m_dialogsSilenced = false;

    QStackedLayout *m_stack = nullptr;
    QLabel *m_message = nullptr;
    QWidget *m_loadingPage = nullptr;
    BusySpinner *m_spinner = nullptr;
    QLabel *m_stillLoading = nullptr;
    QLabel *m_unavailable = nullptr;
    QPointer<QWidget> m_surface;
};

} // namespace zorvi
