#pragma once

// The web view plugin (Qt WebEngine).
//
// registerWebViewSchemes() must run before the QApplication is constructed
// (first thing in main of the host, the tests and the tools): it registers
// the custom scheme the documents are served from, asks for shared OpenGL
// contexts, and turns the engine's sandbox off when the process runs as root
// (the sandbox cannot start there). Calling it twice is harmless.

#include "app/platform/WebView.h"

#include <memory>

namespace zorvi {

void registerWebViewSchemes();

// The factory the host hands to the application. Controllers it makes need a
// QApplication and registerWebViewSchemes() called beforehand.
std::shared_ptr<WebViewFactory> makeWebViewFactory();

} // namespace zorvi
