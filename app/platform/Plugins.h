#pragma once

// The native plugins the host registers with the runtime, as the application
// sees them. Any of them may be missing (the host did not register it): the
// feature that needs it then fails with its own message, never a crash.

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

namespace zorvi {

class SecureStore;    // app/platform/Services.h
class WebViewFactory; // app/platform/WebView.h

// Opens an https address in the system browser.
class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    virtual QCoro::Task<> open(QString httpsAddress) = 0;
};

struct PlatformPlugins {
    std::shared_ptr<SecureStore> secureStore;
    std::shared_ptr<LinkOpener> linkOpener;
    std::shared_ptr<WebViewFactory> webViews;
};

} // namespace zorvi
