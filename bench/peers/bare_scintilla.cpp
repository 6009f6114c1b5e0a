// The floor for typing: one keystroke in a bare QScintilla editor holding
// the same text, handled and repainted. Prints one "sample_ns N" per key.
//
//   peer_bare_scintilla TEXT.html KEYS

#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <cstdio>

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: peer_bare_scintilla TEXT KEYS\n");
        return 2;
    }
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QsciScintilla editor;
    editor.setUtf8(true);
    auto *lexer = new QsciLexerHTML(&editor);
    editor.setLexer(lexer);
    editor.setMarginType(0, QsciScintilla::NumberMargin);
    editor.setMarginWidth(0, QStringLiteral("00000"));
    editor.setBraceMatching(QsciScintilla::SloppyBraceMatch);
    editor.setAutoIndent(true);
    editor.setText(QString::fromUtf8(file.readAll()));
    editor.resize(620, 600);
    editor.show();
    editor.setFocus();
    editor.setCursorPosition(editor.lines() / 2, 0);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    const int keys = std::atoi(argv[2]);
    for (int i = 0; i < keys; ++i) {
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&editor, &press);
        QApplication::sendEvent(&editor, &release);
        // As often as the editor screen's keystroke runs the loop.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        std::printf("sample_ns %lld\n", static_cast<long long>(timer.nsecsElapsed()));
    }
    return 0;
}
