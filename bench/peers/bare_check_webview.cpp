// The floor for the lesson check's page: a bare QWebEngineView of the toolkit
// that loads the same document with setHtml and runs the same test scripts,
// each as the body of an async function, polling for its result (the
// toolkit's runJavaScript does not await a promise). The view is shown off
// screen so that the page runs at full rate. Round 0 starts the engine
// (from making the first view) and prints "first_ns N"; every further round
// reloads the document in the same view and prints "sample_ns N". With
// ROUNDS "-", each further round waits for a line on standard input, so a
// benchmark can take turns with it; the peer ends at the input's end.
//
//   peer_bare_check_webview DOCUMENT.html SCRIPTS.json ROUNDS|-

#include "bench/peers/WebPeerKit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

QVariant evaluate(QWebEnginePage *page, const QString &script) {
    std::optional<QVariant> result;
    page->runJavaScript(script, [&](const QVariant &v) { result = v; });
    while (!result)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return *result;
}

bool runScripts(QWebEnginePage *page, const QStringList &scripts) {
    bool all = true;
    for (const QString &script : scripts) {
        evaluate(page, QStringLiteral("window.__peerResult = -1; (async function () {\n%1\n})().then("
                                      "(v) => { window.__peerResult = v === true ? 1 : 0; }, () => { window.__peerResult = 0; }); true")
                           .arg(script));
        int result = -1;
        for (;;) {
            result = evaluate(page, QStringLiteral("window.__peerResult")).toInt();
            if (result >= 0)
                break;
            QElapsedTimer pause;
            pause.start();
            while (pause.elapsed() < 10)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        }
        all = all && result == 1;
    }
    return all;
}

// Waits, the engine running on, for the next line of standard input; false at its end.
bool askedForRound() {
    QSocketNotifier input(0, QSocketNotifier::Read);
    bool readable = false;
    QObject::connect(&input, &QSocketNotifier::activated, [&] { readable = true; });
    while (!readable)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    char c = 0;
    while (::read(0, &c, 1) == 1)
        if (c == '\n')
            return true;
    return false;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: peer_bare_check_webview DOCUMENT.html SCRIPTS.json ROUNDS|-\n");
        return 2;
    }
    peer::prepareEngine();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const std::optional<QByteArray> document = peer::readFile(argv[1]);
    const std::optional<QByteArray> scriptsJson = peer::readFile(argv[2]);
    if (!document || !scriptsJson)
        return 1;
    const QString html = QString::fromUtf8(*document);
    QStringList scripts;
    for (const QJsonValue &v : QJsonDocument::fromJson(*scriptsJson).array())
        scripts << v.toString();
    const bool onRequest = std::strcmp(argv[3], "-") == 0;
    const int rounds = onRequest ? -1 : std::atoi(argv[3]);

    QElapsedTimer timer;
    timer.start();
    QWebEngineView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(800, 600);
    view.show();
    for (int i = 0; onRequest || i <= rounds; ++i) {
        if (i > 0) {
            if (onRequest && !askedForRound())
                break;
            timer.restart();
        }
        bool loaded = false;
        auto connection = QObject::connect(view.page(), &QWebEnginePage::loadFinished, [&] { loaded = true; });
        view.setHtml(html);
        while (!loaded)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QObject::disconnect(connection);
        const bool passed = runScripts(view.page(), scripts);
        const qint64 ns = timer.nsecsElapsed();
        if (!passed) {
            std::fprintf(stderr, "peer_bare_check_webview: a test script failed\n");
            return 1;
        }
        std::printf("%s %lld\n", i == 0 ? "first_ns" : "sample_ns", static_cast<long long>(ns));
        std::fflush(stdout);
    }
    return 0;
}
