// The floor for the lesson check's page: a bare QWebEngineView of the toolkit
// that loads the same document with setHtml and runs the same test scripts,
// each as the body of an async function, polling for its result (the
// toolkit's runJavaScript does not await a promise). The view is shown off
// screen so that the page runs at full rate. Round 0 starts the engine
// (from making the first view) and prints "first_ns N"; every further round
// reloads the document in the same view and prints "sample_ns N".
//
//   peer_bare_check_webview DOCUMENT.html SCRIPTS.json ROUNDS

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdio>
#include <optional>
#include <unistd.h>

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

} // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: peer_bare_check_webview DOCUMENT.html SCRIPTS.json ROUNDS\n");
        return 2;
    }
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --no-sandbox");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QFile documentFile(QString::fromLocal8Bit(argv[1]));
    QFile scriptsFile(QString::fromLocal8Bit(argv[2]));
    if (!documentFile.open(QIODevice::ReadOnly) || !scriptsFile.open(QIODevice::ReadOnly))
        return 1;
    const QString document = QString::fromUtf8(documentFile.readAll());
    QStringList scripts;
    for (const QJsonValue &v : QJsonDocument::fromJson(scriptsFile.readAll()).array())
        scripts << v.toString();
    const int rounds = std::atoi(argv[3]);

    QElapsedTimer timer;
    timer.start();
    QWebEngineView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(800, 600);
    view.show();
    for (int i = 0; i <= rounds; ++i) {
        if (i > 0)
            timer.restart();
        bool loaded = false;
        auto connection = QObject::connect(view.page(), &QWebEnginePage::loadFinished, [&] { loaded = true; });
        view.setHtml(document);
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
