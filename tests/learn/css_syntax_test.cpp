#include "app/learn/CssSyntax.h"

#include <QString>
#include <gtest/gtest.h>

using namespace zorvi;

TEST(CssSyntax, findsWhereTheInnermostUnclosedThingBegins) {
    struct Case {
        const char *css;
        std::optional<int> line;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"h1 { color: red; }\np { margin: 0 }", std::nullopt},
        {"@media (max-width: 600px) {\n  .a { grid-column: span 1; }\n}", std::nullopt},
        // A block left open before the next rule: the next one nests inside it.
        {"h1 {\n  color: red;\n\np {\n  color: blue;\n}", 1},
        {"h1 {\n  color: red;\n", 1},
        {"a {\n  background: linear-gradient(red, blue;\n}\n", 2},
        {"input[type=text {\n}", 1},
        {"p::after {\n  content: \"Ahoj;\n}\n", 2},
        {"p::after { content: 'a\\'b'; }", std::nullopt},
        {"p::after { content: \"{\"; }", std::nullopt},
        {"p::after { content: \"řádek\\\npokračuje\"; }", std::nullopt},
        {"h1 { color: red; }\n/* poznámka\np { }", 2},
        {"/* { */ h1 { color: red; }", std::nullopt},
        {"h1 \\{ color: red; }", std::nullopt},
        // Closers without an opener are ignored, as the browser does.
        {"h1 { color: red; } }\n)", std::nullopt},
        // Inside an unquoted address quotes and brackets are plain characters.
        {"body { background: url(data:image/png;base64,iVBO'R==); }", std::nullopt},
        {"body { background: url( a.png ); }", std::nullopt},
        {"body { background: url(\"a).png\"); }", std::nullopt},
        {"body {\n  background: url(data:image/png;base64,iVBO\n}\n", 2},
        // Windows line breaks count once, old Mac ones too.
        {"a {}\r\nb {}\r\nc {\r\n", 3},
        {"a {}\rb {\r", 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(unclosedCssLine(QString::fromUtf8(c.css)), c.line) << c.css;
}
