// The code pane as assistive technology reads it: a screen reader asks for
// text by offsets it remembers, which run past the end once the text shrinks
// (select all, delete). Every question gets a sane answer, never a crash.

#include "app/learn/views/CodeEditor.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace zorvi;

TEST(CodeEditorAccessibility, theCodeIsTextAtAnyOffsetAfterSelectAllAndDelete) {
    const QString code = QStringLiteral("<h1>Ahoj světe</h1>\n<p>Žluťoučký kůň</p>\n");
    CodeEditor editor(CodeEditor::Language::Html, code);
    editor.resize(500, 300);
    editor.show();
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    editor.setFocus();
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&editor);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::EditableText);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Kód HTML"));
    QAccessibleTextInterface *text = iface->textInterface();
    ASSERT_NE(text, nullptr);
    const int before = text->characterCount();
    ASSERT_EQ(before, code.size());
    EXPECT_EQ(text->text(4, 14), QStringLiteral("Ahoj světe")) << "offsets are characters, not bytes";

    QTest::keyClick(&editor, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(text->selectionCount(), 1);
    QTest::keyClick(&editor, Qt::Key_Delete);
    ASSERT_EQ(editor.text(), QString());

    struct Question {
        const char *what;
        std::function<QString()> ask;
    };
    int start = 0, end = 0;
    const Question questions[] = {
        {"the old whole range", [&] { return text->text(0, before); }},
        {"a range that starts past the end", [&] { return text->text(before - 3, before); }},
        {"a range given backwards", [&] { return text->text(before, 2); }},
        {"to the end (-1)", [&] { return text->text(5, -1); }},
        {"the word at an old offset", [&] { return text->textAtOffset(before, QAccessible::WordBoundary, &start, &end); }},
        {"the line before an old offset", [&] { return text->textBeforeOffset(before, QAccessible::LineBoundary, &start, &end); }},
        {"the character after an old offset", [&] { return text->textAfterOffset(before, QAccessible::CharBoundary, &start, &end); }},
        {"attributes at an old offset", [&] { return text->attributes(before, &start, &end); }},
    };
    for (const Question &q : questions)
        EXPECT_EQ(q.ask(), QString()) << q.what;
    EXPECT_EQ(text->characterCount(), 0);
    EXPECT_EQ(text->selectionCount(), 0);
    EXPECT_EQ(text->cursorPosition(), 0);
    EXPECT_TRUE(text->characterRect(before).isValid());
    text->setSelection(0, 2, before); // nothing to select: stays empty
    text->setCursorPosition(before);
    EXPECT_EQ(text->cursorPosition(), 0);

    // Typing goes on and reads as typed.
    for (const char c : QByteArray("<p>ok</p>"))
        QTest::keyClick(&editor, c);
    EXPECT_EQ(text->text(0, -1), QStringLiteral("<p>ok</p>"));
    EXPECT_EQ(text->cursorPosition(), 9);
    // A range from inside the shorter text to an old offset past its end.
    EXPECT_EQ(text->text(4, before), QStringLiteral("k</p>"));
}
