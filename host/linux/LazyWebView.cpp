#include "LazyWebView.h"

#include "app/platform/ZorviError.h"

#include <QLibrary>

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
