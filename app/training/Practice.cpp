/*
 * Holds the built-in code puzzles and judges whether the tiles a user placed form the solution.
 * The table is built on first use and then stays fixed, so the pointers that puzzlesOf() hands out
 * remain valid. An answer travels as a list of tile indices: assembledCode() turns it into text,
 * and isCorrectAssembly() compares that text with the solution after normalisePuzzleCode() has
 * removed the white space from both.
 */
#include "app/training/Practice.h"

namespace zorvi {

namespace {

// The domain reserved for documentation examples, so the link points nowhere real.
const QString exampleDomain = QStringLiteral("example.com");
// Must stay below exampleDomain: constants in one source file are initialised from top to bottom,
// and this one reads the other.
const QString exampleUrl = QStringLiteral("https://") + exampleDomain;

std::vector<CodingPuzzle> buildTable() {
    auto s = [](const char *utf8) { return QString::fromUtf8(utf8); };
    auto tiles = [](std::initializer_list<const char *> list) {
        QStringList out;
        for (const char *t : list)
            out << QString::fromUtf8(t);
        return out;
    };
    // Each entry gives id, category, title, task, solution and tiles in the order of the struct's
    // fields. The tiles stand in display order, which need not be the solution's order: for
    // "html-02" the right answer is the indices 2, 0, 1. Together the right tiles must equal the
    // solution apart from white space, or the puzzle can't be solved.
    std::vector<CodingPuzzle> t;
    t.push_back({s("html-01"), s("HTML"), s("První nadpis"), s("Slož HTML značku pro hlavní nadpis."),
                 s("<h1>Ahoj!</h1>"), tiles({"<h1>", "Ahoj!", "</h1>", "</p>"})});
    t.push_back({s("html-02"), s("HTML"), s("Odstavec"), s("Vytvoř odstavec s textem Vítej."), s("<p>Vítej</p>"),
                 tiles({"Vítej", "</p>", "<p>", "<h1>"})});
    t.push_back({s("html-03"), s("HTML"), s("Tlačítko"), s("Slož tlačítko se slovem Spustit."),
                 s("<button>Spustit</button>"), tiles({"</button>", "Spustit", "<button>", "</a>"})});
    t.push_back({s("html-04"), s("HTML"), s("Seznam"), s("Vlož položku do nečíslovaného seznamu."),
                 s("<ul><li>Hra</li></ul>"), tiles({"<li>", "<ul>", "</ul>", "Hra", "</li>", "<p>"})});
    // The solution and the opening tile are both built from exampleUrl, so they can't drift apart.
    // The list is written out because the tiles helper accepts only plain literals.
    t.push_back({s("html-05"), s("HTML"), s("Odkaz"), s("Vytvoř odkaz na stránku ") + exampleDomain + s("."),
                 s("<a href=\"") + exampleUrl + s("\">Web</a>"),
                 QStringList{s("<a href=\"") + exampleUrl + s("\">"), s("Web"), s("</a>"), s("<img>")}});
    t.push_back({s("css-01"), s("CSS"), s("Modrý text"), s("Změň barvu odstavce na modrou."), s("p { color: blue; }"),
                 tiles({"p", "{", "color:", "blue;", "}", "red;"})});
    t.push_back({s("css-02"), s("CSS"), s("Pozadí"), s("Nastav černé pozadí celé stránky."),
                 s("body { background-color: black; }"),
                 tiles({"body", "{", "background-color:", "black;", "}", "white;"})});
    t.push_back({s("css-03"), s("CSS"), s("Odsazení"), s("Nastav kartě vnitřní odsazení 20 pixelů."),
                 s(".karta { padding: 20px; }"), tiles({".karta", "{", "padding:", "20px;", "}", "margin:"})});
    t.push_back({s("css-04"), s("CSS"), s("Flexbox"), s("Slož pravidlo pro rozložení pomocí Flexboxu."),
                 s(".radek { display: flex; }"), tiles({".radek", "{", "display:", "flex;", "}", "grid;"})});
    t.push_back({s("css-05"), s("CSS"), s("Zaoblení"), s("Zaobli rohy karty."), s(".karta { border-radius: 12px; }"),
                 tiles({".karta", "{", "border-radius:", "12px;", "}", "color:"})});
    t.push_back({s("js-01"), s("JavaScript"), s("Proměnná"), s("Vytvoř proměnnou se jménem score a hodnotou 5."),
                 s("let score = 5;"), tiles({"let", "score", "=", "5;", "const"})});
    t.push_back({s("js-02"), s("JavaScript"), s("Výpis"), s("Vypiš pozdrav do konzole."), s("console.log(\"Ahoj\");"),
                 tiles({"console.log(", "\"Ahoj\"", ");", "alert("})});
    t.push_back({s("js-03"), s("JavaScript"), s("Podmínka"), s("Vypiš OK, pokud je výsledek true."),
                 s("if (true) { console.log(\"OK\"); }"),
                 tiles({"if", "(true)", "{", "console.log(\"OK\");", "}", "else"})});
    t.push_back({s("js-04"), s("JavaScript"), s("Funkce"), s("Vytvoř jednoduchou funkci pozdrav."),
                 s("function pozdrav() { return \"Ahoj\"; }"),
                 tiles({"function", "pozdrav()", "{", "return", "\"Ahoj\";", "}", "let"})});
    // Only one order counts: "2", "+", "3;" matches, while swapped operands would give "3;+2" and
    // fail, although the sum is the same.
    t.push_back({s("js-05"), s("JavaScript"), s("Čísla"), s("Vypočítej součet 2 a 3."), s("const vysledek = 2 + 3;"),
                 tiles({"const", "vysledek", "=", "2", "+", "3;", "var"})});
    return t;
}

// ECMAScript's \s: WhiteSpace (including U+FEFF and every Zs character) and LineTerminator.
bool isEcmaSpace(char16_t c) {
    // Every character tested here fits in one UTF-16 unit, so checking a string unit by unit is
    // enough and surrogate pairs pass through untouched.
    switch (c) {
    case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0020: case 0x00A0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

} // namespace

const std::vector<CodingPuzzle> &codingPuzzles() {
    static const std::vector<CodingPuzzle> table = buildTable();
    return table;
}

const QStringList &puzzleCategories() {
    static const QStringList categories{QStringLiteral("HTML"), QStringLiteral("CSS"), QStringLiteral("JavaScript")};
    return categories;
}

std::vector<const CodingPuzzle *> puzzlesOf(const QString &category) {
    std::vector<const CodingPuzzle *> out;
    // The comparison is exact, so an unknown category or one in other letter case gives an empty
    // list.
    for (const CodingPuzzle &p : codingPuzzles())
        if (p.category == category)
            out.push_back(&p);
    return out;
}

// White space is dropped rather than collapsed, because assembledCode() puts a space between all
// tiles: "<h1> Ahoj! </h1>" and "<h1>Ahoj!</h1>" both become "<h1>Ahoj!</h1>". Spaces inside
// string literals are dropped as well.
QString normalisePuzzleCode(const QString &code) {
    QString out;
    out.reserve(code.size());
    for (QChar ch : code)
        if (!isEcmaSpace(ch.unicode()))
            out.append(ch);
    return out;
}

QString assembledCode(const CodingPuzzle &puzzle, const std::vector<int> &placed) {
    QStringList parts;
    // Indices outside the tile list are skipped, and an index placed twice adds its text twice. An
    // empty list gives an empty string.
    for (int i : placed)
        if (i >= 0 && i < puzzle.tiles.size())
            parts << puzzle.tiles.at(i);
    return parts.join(QLatin1Char(' '));
}

bool isCorrectAssembly(const CodingPuzzle &puzzle, const std::vector<int> &placed) {
    // Tiles are compared by their text, not by index. A distractor left in the assembly adds text
    // the solution lacks, so the result is false.
    return normalisePuzzleCode(assembledCode(puzzle, placed)) == normalisePuzzleCode(puzzle.solution);
}

// The id is the only variable part, so renaming a puzzle's id detaches it from completions
// recorded under the old key.
QString practiceCompletionKey(const CodingPuzzle &puzzle) { return QStringLiteral("practice-") + puzzle.id; }

} // namespace zorvi
