#pragma once

#include "app/platform/WebView.h"

#include <QString>
#include <memory>

namespace zorvi::host {

// A web view factory that loads the web view module (`modulePath`) on its
// first create() and hands every call on to the module's factory. A module
// that cannot be loaded makes create() throw ZorviError, each time.
std::shared_ptr<WebViewFactory> lazyWebViewFactory(QString modulePath);

} // namespace zorvi::host
