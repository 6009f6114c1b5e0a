/*
 * Runs parseJsonUtf8 over accepted and rejected texts. Accepted ones are compared with what
 * Json::parse makes of the same text, both as values and as written output. Rejected ones must
 * throw a ZorviError whose message starts with the expected Czech text. The nesting cases build
 * their input with nested() and lie on both sides of a limit of 1000 levels.
 */
#include "app/core/JsonText.h"
#include "app/platform/ZorviError.h"

#include <gtest/gtest.h>

namespace zorvi {

TEST(JsonText, readsDocumentsExactlyAsTheOrderedParserDoes) {
    std::string large = "{";
    // Keys repeat after 25 members: k0 comes with 0 and again at i = 25 with 25, so the last 15
    // members hit keys the object already holds.
    for (int i = 0; i < 40; ++i)
        large += "\"k" + std::to_string(i % 25) + "\":" + std::to_string(i) + (i < 39 ? "," : "}");
    const std::string documents[] = {
        R"({"b":1,"a":[true,false,null,-1,18446744073709551615,1.5e3,"ž\n\u00e9\ud83d\ude00"],"c":{}})",
        R"({"x":1,"y":2,"x":3})",
        R"([[],[[{"a":{"b":[1,{"c":null}]}}]],{}])",
        R"("text")",
        "  42 ",
        large,
        "{\"outer\":" + large + ",\"after\":" + large + "}",
    };
    for (const std::string &text : documents) {
        const Json ours = parseJsonUtf8(text, "Dokument");
        const Json reference = Json::parse(text);
        EXPECT_EQ(ours, reference) << text;
        // The written text shows differences that equality lets pass, such as 1 against 1.0.
        EXPECT_EQ(ours.dump(), reference.dump()) << text;
    }
}

TEST(JsonText, aBrokenDocumentNamesItsLineAndColumn) {
    struct Case { std::string text; const char *message; };
    // Columns count characters from 1: in the third case x is at column 7, though each ž takes two
    // bytes. 1e999 is well formed but too large for a double, and must be rejected too.
    const Case cases[] = {
        {"", "Záznam není platný JSON (řádek 1, sloupec 1)."},
        {"{\"a\":1,}", "Záznam není platný JSON (řádek 1, sloupec 8)."},
        {"[1,\n2,\n \"žž\" x]", "Záznam není platný JSON (řádek 3, sloupec 7)."},
        {"[1] 2", "Záznam není platný JSON (řádek 1, sloupec 5)."},
        {"{\"a\":1e999}", "Záznam není platný JSON"},
    };
    for (const auto &c : cases) {
        try {
            parseJsonUtf8(c.text, QString::fromUtf8("Záznam"));
            ADD_FAILURE() << c.text;
        } catch (const ZorviError &error) {
            EXPECT_TRUE(error.message().startsWith(QString::fromUtf8(c.message))) << c.text << " -> " << error.message().toStdString();
        }
    }
}

namespace {
// `levels` nested arrays or objects around `inner`, as one line.
std::string nested(size_t levels, bool objects, const std::string &inner = "1") {
    std::string text;
    text.reserve(levels * 6 + inner.size());
    for (size_t i = 0; i < levels; ++i)
        text += objects ? "{\"a\":" : "[";
    text += inner;
    text.append(levels, objects ? '}' : ']');
    return text;
}
} // namespace

TEST(JsonText, valuesNestedBeyondTheLimitAreUnreadableWithoutExhaustingTheStack) {
    struct Case { std::string text; const char *message; };
    // The outer container is level 1, so the thousandth array inside it is level 1001: 10
    // characters of prefix plus 1000 give column 1010. Objects open with five characters, which
    // puts brace 1001 at column 5001. Brackets inside a string do not count: 8 + 1000 = 1008.
    const Case cases[] = {
        {R"({"future":)" + nested(100000, false) + R"(,"darkMode":false})",
         "Záznam není platný JSON (řádek 1, sloupec 1010): hodnoty jsou vnořené hlouběji než 1000 úrovní."},
        {nested(100000, true), "Záznam není platný JSON (řádek 1, sloupec 5001): hodnoty jsou vnořené hlouběji než 1000 úrovní."},
        {"[\"[[[[\"," + nested(1000, false) + "]", "Záznam není platný JSON (řádek 1, sloupec 1008)"},
    };
    for (const auto &c : cases) {
        try {
            parseJsonUtf8(c.text, QString::fromUtf8("Záznam"));
            ADD_FAILURE() << "read " << c.text.size() << " bytes";
        } catch (const ZorviError &error) {
            EXPECT_TRUE(error.message().startsWith(QString::fromUtf8(c.message))) << error.message().toStdString();
        }
    }
    // At the limit the document reads, and copies and writes as any other.
    const Json deepest = parseJsonUtf8(nested(1000, false), "Dokument");
    EXPECT_EQ(deepest.dump(), nested(1000, false));
    const Json deepestObjects = parseJsonUtf8(nested(1000, true), "Dokument");
    EXPECT_EQ(Json(deepestObjects).dump(), nested(1000, true));
}

} // namespace zorvi
