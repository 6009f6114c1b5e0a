/*
 * Turns an exception into screen text, taking ZorviError's own QString where possible.
 */
#include "app/platform/ZorviError.h"

namespace zorvi {

QString displayText(const std::exception &error) {
    QString text = QString::fromUtf8(error.what());
    if (const auto *own = dynamic_cast<const ZorviError *>(&error))
        text = own->message();
    static const QString prefix = QStringLiteral("Exception: ");
    // "Exception: Exception: x" becomes "Exception: x".
    if (text.startsWith(prefix))
        text.remove(0, prefix.size());
    return text;
}

} // namespace zorvi
