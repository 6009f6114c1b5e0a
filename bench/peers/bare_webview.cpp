// The floor for the live preview: a bare QWebEngineView of the toolkit,
// loading a document with setHtml in a fresh view each time, until the page
// has painted its first frame (the document reports it from a second
// requestAnimationFrame). Prints one "sample_ns N" line per load.
//
//   peer_bare_webview DOCUMENT.html LOADS

#include "bench/peers/WebPeerKit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdio>

namespace {

class Page : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    bool painted = false;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int, const QString &) override {
        if (message == QLatin1String("painted"))
            painted = true;
    }
};

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: peer_bare_webview DOCUMENT.html LOADS\n");
        return 2;
    }
    peer::prepareEngine();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const std::optional<QByteArray> file = peer::readFile(argv[1]);
    if (!file)
        return 1;
    const QString document = QString::fromUtf8(*file);
    const int loads = std::atoi(argv[2]);
    for (int i = 0; i < loads + 1; ++i) {
        auto *view = new QWebEngineView();
        auto *page = new Page(view);
        view->setPage(page);
        view->resize(620, 600);
        view->show();
        QElapsedTimer timer;
        timer.start();
        view->setHtml(document);
        while (!page->painted && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 ns = timer.nsecsElapsed();
        if (i > 0) // the first load starts the engine itself
            std::printf("sample_ns %lld\n", static_cast<long long>(ns));
        std::fflush(stdout);
        delete view;
        QCoreApplication::processEvents();
    }
    return 0;
}
