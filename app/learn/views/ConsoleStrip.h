#pragma once

// The strip under the live preview listing what the page wrote to its
// console and its uncaught errors, with the line they come from. Hidden while
// the page has written nothing; the header folds the list away.

#include "app/learn/views/CodePreview.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QToolButton;

namespace zorvi {

class ThemeSource;

class ConsoleStrip : public QWidget {
    Q_OBJECT
public:
    explicit ConsoleStrip(ThemeSource &themes, QWidget *parent = nullptr);

    // Follows the preview's messages from now on (and shows those it has).
    // A new preview starts the strip empty again.
    void follow(CodePreview *preview);

    static QString lineText(const PreviewConsoleEntry &entry);
    QString text() const;
    bool isFolded() const;
    void setFolded(bool folded);
    QToolButton *header() const { return m_header; } // for tests

private:
    void catchUp();
    void clear();
    void applyTheme();

    ThemeSource &m_themes;
    QPointer<CodePreview> m_preview;
    QMetaObject::Connection m_connection;
    size_t m_shown = 0;
    int m_errors = 0;
    bool m_folded = false;
    QToolButton *m_header = nullptr;
    QPlainTextEdit *m_list = nullptr;
};

} // namespace zorvi
