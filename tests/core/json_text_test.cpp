#include "app/core/JsonText.h"
#include "app/platform/ZorviError.h"

#include <gtest/gtest.h>

namespace zorvi {

TEST(JsonText, readsDocumentsExactlyAsTheOrderedParserDoes) {
    std::string large = "{";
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
        EXPECT_EQ(ours.dump(), reference.dump()) << text;
    }
}

TEST(JsonText, aBrokenDocumentNamesItsLineAndColumn) {
    struct Case { std::string text; const char *message; };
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

} // namespace zorvi
