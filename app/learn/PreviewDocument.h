#pragma once

#include "app/core/Model.h"

#include <QFuture>
#include <QString>

namespace zorvi {

// The Content-Security-Policy of every preview page: nothing from outside the
// document, no form submission, no plug-ins, no base address.
inline constexpr const char *previewContentSecurityPolicy =
    "default-src 'none'; img-src data:; style-src 'unsafe-inline'; script-src 'unsafe-inline'; "
    "connect-src 'none'; font-src data:; form-action 'none'; object-src 'none'; base-uri 'none'";

// Merges the learner's HTML, CSS and JavaScript into one locked-down document
// for the preview's web view. Pure; throws ZorviError only when the HTML
// cannot be parsed or serialised.
QString buildPreviewDocument(const CodeFiles &files);

// The same document built on a worker thread, so that no learner text can
// hold up the window; the future carries the error when building fails.
QFuture<QString> buildPreviewDocumentOffThread(CodeFiles files);

} // namespace zorvi
