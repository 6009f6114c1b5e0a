#include "app/learn/views/CodeEditor.h"

#include "app/ui/Theme.h"
#include "app/ui/views/Widgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <Qsci/qscilexercss.h>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexerjavascript.h>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace zorvi {

namespace {

QFont codeFont() {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    // The engine takes sizes in points only: 14 logical pixels at 96 per inch.
    font.setPointSizeF(CodeEditor::fontPixels * 72.0 / 96.0);
    return font;
}

QsciLexer *makeLexer(CodeEditor::Language language, QObject *parent) {
    switch (language) {
    case CodeEditor::Language::Html:
        return new QsciLexerHTML(parent);
    case CodeEditor::Language::Css:
        return new QsciLexerCSS(parent);
    case CodeEditor::Language::JavaScript:
        return new QsciLexerJavaScript(parent);
    }
    return nullptr;
}

void colourJavaScript(QsciLexer *lexer, const SyntaxColors &s) {
    using J = QsciLexerJavaScript;
    for (int style : {int(J::Comment), int(J::CommentLine), int(J::CommentDoc), int(J::CommentLineDoc)})
        lexer->setColor(s.comment, style);
    lexer->setColor(s.number, J::Number);
    lexer->setColor(s.keyword, J::Keyword);
    lexer->setColor(s.property, J::KeywordSet2);
    for (int style : {int(J::DoubleQuotedString), int(J::SingleQuotedString), int(J::RawString),
                      int(J::VerbatimString), int(J::UnclosedString)})
        lexer->setColor(s.string, style);
    lexer->setColor(s.entity, J::Regex);
    lexer->setColor(s.op, J::Operator);
}

void colourCss(QsciLexer *lexer, const SyntaxColors &s) {
    using C = QsciLexerCSS;
    for (int style : {int(C::Tag), int(C::ClassSelector), int(C::IDSelector)})
        lexer->setColor(s.tag, style);
    for (int style : {int(C::PseudoClass), int(C::PseudoElement), int(C::UnknownPseudoClass),
                      int(C::ExtendedPseudoClass), int(C::ExtendedPseudoElement)})
        lexer->setColor(s.entity, style);
    for (int style : {int(C::CSS1Property), int(C::CSS2Property), int(C::CSS3Property), int(C::UnknownProperty),
                      int(C::ExtendedCSSProperty), int(C::Variable)})
        lexer->setColor(s.property, style);
    lexer->setColor(s.number, C::Value);
    lexer->setColor(s.comment, C::Comment);
    lexer->setColor(s.string, C::DoubleQuotedString);
    lexer->setColor(s.string, C::SingleQuotedString);
    lexer->setColor(s.keyword, C::AtRule);
    lexer->setColor(s.keyword, C::MediaRule);
    lexer->setColor(s.keyword, C::Important);
    lexer->setColor(s.attribute, C::Attribute);
    lexer->setColor(s.op, C::Operator);
}

void colourHtml(QsciLexer *lexer, const SyntaxColors &s) {
    using H = QsciLexerHTML;
    for (int style : {int(H::Tag), int(H::UnknownTag), int(H::XMLTagEnd), int(H::Script)})
        lexer->setColor(s.tag, style);
    lexer->setColor(s.attribute, H::Attribute);
    lexer->setColor(s.attribute, H::UnknownAttribute);
    for (int style : {int(H::HTMLDoubleQuotedString), int(H::HTMLSingleQuotedString), int(H::HTMLValue)})
        lexer->setColor(s.string, style);
    lexer->setColor(s.number, H::HTMLNumber);
    lexer->setColor(s.comment, H::HTMLComment);
    lexer->setColor(s.comment, H::SGMLComment);
    lexer->setColor(s.entity, H::Entity);
    lexer->setColor(s.keyword, H::SGMLDefault);
    lexer->setColor(s.keyword, H::SGMLCommand);
    // Script inside the page.
    for (int style : {int(H::JavaScriptComment), int(H::JavaScriptCommentLine), int(H::JavaScriptCommentDoc)})
        lexer->setColor(s.comment, style);
    lexer->setColor(s.number, H::JavaScriptNumber);
    lexer->setColor(s.keyword, H::JavaScriptKeyword);
    lexer->setColor(s.string, H::JavaScriptDoubleQuotedString);
    lexer->setColor(s.string, H::JavaScriptSingleQuotedString);
    lexer->setColor(s.string, H::JavaScriptUnclosedString);
    lexer->setColor(s.entity, H::JavaScriptRegex);
    lexer->setColor(s.op, H::JavaScriptSymbol);
}

// The code as text for assistive technology, in character offsets of the
// text as shown. The engine's own accessibility answers with byte ranges that
// turn negative for offsets past the end of a text that just shrank (select
// all, delete) and crashes; this one takes any offset and clamps it.
class CodeAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit CodeAccessible(CodeEditor *editor) : QAccessibleWidget(editor, QAccessible::EditableText) {}

    CodeEditor *editor() const { return static_cast<CodeEditor *>(widget()); }
    QString all() const { return editor()->text(); }
    long send(unsigned int message, unsigned long w = 0, long l = 0) const {
        return long(editor()->SendScintilla(message, w, l));
    }
    int clamp(int offset) const { return std::clamp(offset, 0, int(all().size())); }
    // Character offset to the engine's byte position, and back.
    long positionOf(int offset) const { return long(all().left(clamp(offset)).toUtf8().size()); }
    int offsetOf(long position) const {
        const QByteArray bytes = all().toUtf8();
        return int(QString::fromUtf8(bytes.left(std::clamp<qsizetype>(position, 0, bytes.size()))).size());
    }

    void *interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    void selection(int index, int *start, int *end) const override {
        *start = *end = 0;
        if (index != 0 || !editor()->hasSelectedText())
            return;
        *start = offsetOf(send(QsciScintillaBase::SCI_GETSELECTIONSTART));
        *end = offsetOf(send(QsciScintillaBase::SCI_GETSELECTIONEND));
    }
    int selectionCount() const override { return editor()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0)
            send(QsciScintillaBase::SCI_SETEMPTYSELECTION, send(QsciScintillaBase::SCI_GETCURRENTPOS));
    }
    void setSelection(int index, int start, int end) override {
        if (index == 0)
            send(QsciScintillaBase::SCI_SETSEL, positionOf(start), positionOf(end));
    }
    int cursorPosition() const override { return offsetOf(send(QsciScintillaBase::SCI_GETCURRENTPOS)); }
    void setCursorPosition(int position) override { send(QsciScintillaBase::SCI_GOTOPOS, positionOf(position)); }
    QString text(QAccessible::Text t) const override { return QAccessibleWidget::text(t); }
    QString text(int start, int end) const override {
        const QString text = all();
        const int from = std::clamp(std::min(start, end), 0, int(text.size()));
        const int to = std::clamp(end < 0 ? int(text.size()) : std::max(start, end), 0, int(text.size()));
        return text.mid(from, to - from);
    }
    int characterCount() const override { return int(all().size()); }
    QRect characterRect(int offset) const override {
        const long position = positionOf(offset);
        const int x = int(send(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, position));
        const int y = int(send(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, position));
        const QFontMetrics metrics(editor()->font());
        const QString ch = text(offset, offset + 1);
        QRect r(x, y, ch.isEmpty() ? 1 : metrics.horizontalAdvance(ch), editor()->lineHeightPixels());
        r.moveTo(editor()->viewport()->mapToGlobal(r.topLeft()));
        return r;
    }
    int offsetAtPoint(const QPoint &point) const override {
        const QPoint p = editor()->viewport()->mapFromGlobal(point);
        const long position = send(QsciScintillaBase::SCI_POSITIONFROMPOINTCLOSE, p.x(), p.y());
        return position < 0 ? -1 : offsetOf(position);
    }
    void scrollToSubstring(int start, int end) override {
        send(QsciScintillaBase::SCI_SCROLLRANGE, positionOf(end), positionOf(start));
    }
    QString attributes(int offset, int *start, int *end) const override {
        *start = *end = clamp(offset);
        return {};
    }
};

QAccessibleInterface *codeAccessibleFactory(const QString &, QObject *object) {
    if (auto *editor = qobject_cast<CodeEditor *>(object))
        return new CodeAccessible(editor);
    return nullptr;
}

} // namespace

CodeEditor::CodeEditor(Language language, const QString &text, QWidget *parent)
    : QsciScintilla(parent), m_language(language) {
    setUtf8(true);
    QsciLexer *lexer = makeLexer(language, this);
    lexer->setDefaultFont(codeFont());
    lexer->setFont(codeFont(), -1);
    setLexer(lexer);
    setFont(codeFont());

    setAutoIndent(true);
    setIndentationsUseTabs(false);
    setIndentationWidth(2);
    setTabWidth(2);
    setBraceMatching(SloppyBraceMatch);
    setAutoCompletionSource(AcsNone);
    setCallTipsStyle(CallTipsNone);
    setWrapMode(WrapNone);
    // The horizontal scroll bar follows the longest line instead of a fixed
    // 2000 px (the engine's own tracking only ever widens it).
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 0L);
    setEolMode(EolUnix);
    setFrameShape(QFrame::NoFrame);
    setMarginType(0, NumberMargin);
    setMarginWidth(0, QStringLiteral("00000"));
    setMarginWidth(1, 0);
    setMarginsFont(codeFont());
    SendScintilla(SCI_SETMARGINLEFT, 0, 8L);
    setCaretWidth(2);
    // No predictive text, capitalisation or replacements from an input method.
    setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhPreferLatin);
    viewport()->setInputMethodHints(inputMethodHints());

    applyLineHeight();

    setText(text);
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    fitScrollWidth();
    // Learners go on where their code ends, in a pane that opens at its left
    // edge (before it has its size, the end of a long line would scroll it).
    SendScintilla(SCI_DOCUMENTEND);
    SendScintilla(SCI_SETXOFFSET, 0L);
    setAccessibleName(language == Language::Html  ? QStringLiteral("Kód HTML")
                      : language == Language::Css ? QStringLiteral("Kód CSS")
                                                  : QStringLiteral("Kód JS"));

    connect(this, &QsciScintilla::textChanged, this, &CodeEditor::fitScrollWidth);
    // Ours, not the engine's, answers for the code (asked for before the
    // engine's by class). The engine may have made its own while this editor
    // was still being built: that one goes.
    static const bool accessible = [] {
        QAccessible::installFactory(codeAccessibleFactory);
        return true;
    }();
    (void)accessible;
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(this); !dynamic_cast<CodeAccessible *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    // The engine tells of inserted and removed text; the cursor is told here.
    connect(this, &QsciScintilla::cursorPositionChanged, this, [this] {
        if (auto *iface = QAccessible::queryAccessibleInterface(this); iface && QAccessible::isActive()) {
            QAccessibleTextCursorEvent moved(this, iface->textInterface()->cursorPosition());
            QAccessible::updateAccessibility(&moved);
        }
    });
    connect(this, &QsciScintilla::textChanged, this, &CodeEditor::editingStateChanged);
    connect(this, &QsciScintilla::cursorPositionChanged, this, &CodeEditor::editingStateChanged);
    connect(this, &QsciScintilla::selectionChanged, this, &CodeEditor::editingStateChanged);
}

void CodeEditor::applyLineHeight() {
    // Line height 1.55 of the font size, shared above and below the glyphs,
    // measured as the engine measures its lines.
    SendScintilla(SCI_SETEXTRAASCENT, 0L);
    SendScintilla(SCI_SETEXTRADESCENT, 0L);
    const int natural = int(SendScintilla(SCI_TEXTHEIGHT, 0L));
    const int extra = std::max(0, int(std::lround(fontPixels * lineHeight)) - natural);
    SendScintilla(SCI_SETEXTRAASCENT, long(extra / 2));
    SendScintilla(SCI_SETEXTRADESCENT, long(extra - extra / 2));
}

void CodeEditor::fitScrollWidth() {
    // Measured as laid out: characters have fractional widths, and a tab or a
    // wide character is more than one column.
    long widest = 0;
    const long lines = SendScintilla(SCI_GETLINECOUNT);
    for (long line = 0; line < lines; ++line) {
        const long start = SendScintilla(SCI_POINTXFROMPOSITION, 0UL, SendScintilla(SCI_POSITIONFROMLINE, line));
        const long end = SendScintilla(SCI_POINTXFROMPOSITION, 0UL, SendScintilla(SCI_GETLINEENDPOSITION, line));
        widest = std::max(widest, end - start);
    }
    // One column more holds the caret after the last character.
    const long column = SendScintilla(SCI_TEXTWIDTH, STYLE_DEFAULT, "0");
    const long width = std::max(1L, widest + column);
    if (SendScintilla(SCI_GETSCROLLWIDTH) == width)
        return;
    SendScintilla(SCI_SETSCROLLWIDTH, width);
    // A view scrolled beyond the new width comes back to show its end.
    const long room = std::max(0L, width - long(viewport()->width()) + long(SendScintilla(SCI_GETMARGINLEFT)) +
                                       long(marginWidth(0)));
    if (SendScintilla(SCI_GETXOFFSET) > room)
        SendScintilla(SCI_SETXOFFSET, room);
}

int CodeEditor::lineHeightPixels() const { return int(const_cast<CodeEditor *>(this)->SendScintilla(SCI_TEXTHEIGHT, 0L)); }

void CodeEditor::applyTheme(const Theme &theme) {
    const SyntaxColors &s = theme.syntax;
    QsciLexer *lex = lexer();
    const QColor paper = theme.inputFill.alpha() == 255 ? theme.inputFill : theme.card;
    lex->setDefaultPaper(paper);
    lex->setPaper(paper, -1);
    lex->setDefaultColor(theme.text);
    lex->setColor(theme.text, -1);
    switch (m_language) {
    case Language::Html:
        colourHtml(lex, s);
        break;
    case Language::Css:
        colourCss(lex, s);
        break;
    case Language::JavaScript:
        colourJavaScript(lex, s);
        break;
    }
    // Colours of a style apply after the lexer is set again.
    setLexer(lex);
    setMarginsBackgroundColor(paper);
    setMarginsForegroundColor(withOpacity(theme.textMuted, 0.8));
    setCaretForegroundColor(theme.accent);
    setCaretLineVisible(false);
    setSelectionBackgroundColor(withOpacity(theme.accent, 0.35));
    setSelectionForegroundColor(theme.text);
    setMatchedBraceBackgroundColor(withOpacity(theme.accent, 0.3));
    setMatchedBraceForegroundColor(theme.text);
    setUnmatchedBraceForegroundColor(theme.danger);
    setUnmatchedBraceBackgroundColor(paper);
    setPaper(paper);
    // The slim scroll bars have no track: the paper shows under them.
    QPalette own = palette();
    own.setColor(QPalette::Window, paper);
    setPalette(own);
    setAutoFillBackground(true);
    themeScrollBars(this, theme.text);
    m_placeholderColour = theme.textMuted;
    applyLineHeight();
    viewport()->update();
}

void CodeEditor::insertAtCursor(const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    SendScintilla(SCI_REPLACESEL, 0UL, utf8.constData());
    setFocus(Qt::OtherFocusReason);
}

std::pair<long, long> CodeEditor::caret() const {
    auto *self = const_cast<CodeEditor *>(this);
    return {self->SendScintilla(SCI_GETCURRENTPOS), self->SendScintilla(SCI_GETANCHOR)};
}

void CodeEditor::replaceText(const QString &text) {
    const auto [position, anchor] = caret();
    const int firstLine = firstVisibleLine();
    setText(text);
    const long end = SendScintilla(SCI_GETLENGTH);
    SendScintilla(SCI_SETSEL, std::min(anchor, end), std::min(position, end));
    setFirstVisibleLine(firstLine);
}

QPoint CodeEditor::placeholderOrigin() const {
    auto *self = const_cast<CodeEditor *>(this);
    const int x = int(self->SendScintilla(SCI_POINTXFROMPOSITION, 0UL, 0L));
    const int y = int(self->SendScintilla(SCI_POINTYFROMPOSITION, 0UL, 0L));
    return {x, y};
}

bool CodeEditor::event(QEvent *event) {
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return QsciScintilla::event(event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    // The engine claims every key it sees; the screen's own keys (F5 runs the
    // preview, F6 moves between the regions, Ctrl+Enter checks the lesson)
    // must still reach the screen.
    if (event->type() == QEvent::ShortcutOverride) {
        const bool ctrlEnter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                               mods.testFlag(Qt::ControlModifier);
        if (key->key() == Qt::Key_F5 || key->key() == Qt::Key_F6 || ctrlEnter) {
            event->ignore();
            return false;
        }
        return QsciScintilla::event(event);
    }
    // Tab and Shift+Tab indent as in any code editor, so the keys that leave
    // the code go to the widgets around it.
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if ((tab && mods.testFlag(Qt::ControlModifier)) || (key->key() == Qt::Key_Escape && mods == Qt::NoModifier)) {
        event->ignore();
        return false;
    }
    return QsciScintilla::event(event);
}

void CodeEditor::paintEvent(QPaintEvent *event) {
    QsciScintilla::paintEvent(event);
    if (length() > 0)
        return;
    QPainter painter(viewport());
    painter.setFont(codeFont());
    painter.setPen(m_placeholderColour);
    const QFontMetrics metrics(codeFont());
    const int lineTop = placeholderOrigin().y();
    const int extraAscent = int(SendScintilla(SCI_GETEXTRAASCENT));
    painter.drawText(QPoint(placeholderOrigin().x(), lineTop + extraAscent + metrics.ascent()), placeholder());
}

} // namespace zorvi
