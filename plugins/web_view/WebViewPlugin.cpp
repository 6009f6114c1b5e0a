#include "plugins/web_view/WebViewPlugin.h"

#include "plugins/web_view/EngineController.h"

#include <QApplication>
#include <QWebEngineUrlScheme>
#include <unistd.h>

namespace zorvi {

void registerWebViewSchemes() {
    static bool done = false;
    if (done)
        return;
    done = true;

    if (geteuid() == 0) {
        // Chromium's sandbox refuses to start as root; only then it goes.
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.split(' ').contains("--no-sandbox")) {
            if (!flags.isEmpty())
                flags += ' ';
            flags += "--no-sandbox";
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        }
    }
    // Only possible before the application object; a host that loads the
    // engine later makes the shared context itself.
    if (!QCoreApplication::instance())
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    QWebEngineUrlScheme scheme(webview::kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

namespace {

class EngineFactory : public WebViewFactory {
public:
    std::unique_ptr<WebViewController> create() override {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            throw ZorviError(QStringLiteral("webový modul potřebuje okenní aplikaci."));
        return std::make_unique<webview::EngineController>();
    }
};

} // namespace

std::shared_ptr<WebViewFactory> makeWebViewFactory() { return std::make_shared<EngineFactory>(); }

} // namespace zorvi
