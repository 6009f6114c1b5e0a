#pragma once

// Whether a label or a tooltip shows its text as it stands, not as markup.

#include <QLabel>
#include <QTextDocument>

namespace zorvi::test {

inline bool showsAsPlainText(const QLabel *label) {
    // A label in the default format decides by looking at its text.
    return label->textFormat() == Qt::PlainText ||
           (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
}

// What a tooltip shows of its text.
inline QString toolTipShows(const QString &toolTip) {
    if (!Qt::mightBeRichText(toolTip))
        return toolTip;
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

} // namespace zorvi::test
