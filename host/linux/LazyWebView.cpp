#include "LazyWebView.h"

#include "app/platform/ZorviError.h"

#include <QLibrary>
#include <QOpenGLContext>
#include <QSurfaceFormat>

// QtGui's global share context (exported; the web engine itself sets it so).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();

namespace zorvi::host {

namespace {

using MakeFn = void (*)(std::shared_ptr<WebViewFactory> *);

class LazyWebViewFactory : public WebViewFactory {
public:
    explicit LazyWebViewFactory(QString modulePath) : m_path(std::move(modulePath)) {}

    std::unique_ptr<WebViewController> create() override {
        if (!m_factory)
            load();
        return m_factory->create();
    }

private:
    void load() {
        // The web engine draws through OpenGL contexts shared with the
        // toolkit's. Made at start (AA_ShareOpenGLContexts before the
        // application object), that shared context costs every start some
        // 50 ms and 60 MB, preview or not; so it is made here, before the
        // engine is loaded.
        if (!qt_gl_global_share_context()) {
            auto *shared = new QOpenGLContext; // for the rest of the process
            shared->setFormat(QSurfaceFormat::defaultFormat());
            if (!shared->create()) {
                delete shared;
                throw ZorviError(QStringLiteral("webový modul potřebuje OpenGL, které tu není k dispozici."));
            }
            qt_gl_set_global_share_context(shared);
        }
        // Never unloaded: the engine keeps threads and statics in it.
        QLibrary module(m_path);
        if (!module.load())
            throw ZorviError(QStringLiteral("webový modul nelze načíst (%1).").arg(module.errorString()));
        auto make = reinterpret_cast<MakeFn>(module.resolve("zorvi_web_view_module_make"));
        if (!make)
            throw ZorviError(QStringLiteral("webový modul je poškozený (%1).").arg(m_path));
        std::shared_ptr<WebViewFactory> factory;
        make(&factory);
        if (!factory)
            throw ZorviError(QStringLiteral("webový modul nevytvořil náhled."));
        m_factory = std::move(factory);
    }

    QString m_path;
    std::shared_ptr<WebViewFactory> m_factory;
};

} // namespace

std::shared_ptr<WebViewFactory> lazyWebViewFactory(QString modulePath) {
    return std::make_shared<LazyWebViewFactory>(std::move(modulePath));
}

} // namespace zorvi::host
