#pragma once

// One code pane's editor over QScintilla: the language's highlighting in the
// theme's colours, line numbers, brace matching, auto-indent, a placeholder
// while empty, monospaced 14 px at line height 1.55, nothing that corrects
// what the learner types. Tab and Shift+Tab indent; Ctrl+Tab, Ctrl+Shift+Tab
// and Esc are left to the widgets around it, so the keyboard can leave. It holds the pane's text, cursor and undo history
// for as long as the editor screen lives.

#include <Qsci/qsciscintilla.h>

namespace zorvi {

struct Theme;

class CodeEditor : public QsciScintilla {
    Q_OBJECT
public:
    enum class Language { Html, Css, JavaScript };
    static constexpr int fontPixels = 14;
    static constexpr qreal lineHeight = 1.55;

    CodeEditor(Language language, const QString &text, QWidget *parent = nullptr);

    Language language() const { return m_language; }
    static QString placeholder() { return QStringLiteral("Napiš svůj kód..."); }
    void applyTheme(const Theme &theme);
    // Inserts at the cursor, replacing a selection, and puts the cursor after it.
    void insertAtCursor(const QString &text);
    // For tests: the height of one line in pixels as drawn.
    int lineHeightPixels() const;
    // Where the placeholder's text starts, in viewport coordinates (its top-left).
    QPoint placeholderOrigin() const;
    // Where the cursor and the other end of the selection are (byte positions).
    std::pair<long, long> caret() const;
    // Takes a text that came from elsewhere (a newer copy of the work): the
    // cursor, the selection and the scroll position stay as far as the new
    // text reaches.
    void replaceText(const QString &text);

signals:
    // The text, the cursor or the selection changed.
    void editingStateChanged();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyLineHeight();
    Language m_language;
    QColor m_placeholderColour;
};

} // namespace zorvi
