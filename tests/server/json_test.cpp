// The service's own JSON reader and writer against nlohmann's parse() and
// dump(), which they must match: the same verdict and the same value (number
// types included) for every text, the same bytes for every value (stored
// states written by either are compared as text).
#include "Json.h"

#include <gtest/gtest.h>

#include <random>

using namespace zorvi::server;

namespace {

TEST(DumpJson, writesWhatDumpWrites)
{
    const std::string allControls = [] {
        std::string s;
        for (int c = 0; c < 0x20; ++c)
            s += static_cast<char>(c);
        return s;
    }();
    const Json cases[] = {
        Json::object(),
        Json::array(),
        Json(nullptr),
        Json(true),
        Json(false),
        Json(0),
        Json(-1),
        Json(INT64_MIN),
        Json(INT64_MAX),
        Json(UINT64_MAX),
        Json(0.5),
        Json(-1e300),
        Json(1766300000000.25),
        Json(""),
        Json(allControls),
        Json("quote \" backslash \\ slash / del \x7f end"),
        Json("<p class=\"a\">\n\t\u00e1\u017e\u20ac\U0001F600</p>"),
        Json("\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"),
        Json::parse(R"({"data": {"completed": {"a": 1, "b\u0000": 2}, "drafts": {"x": {"html": "<b>\"", "css": "",
            "js": "a\\b", "updatedAt": 3}}, "projects": [{"id": "p", "name": "Projekt \u010d", "updatedAt": 4,
            "files": {"html": "", "css": "", "js": ""}}, [], {}, [[{}]], null, true, 1.5]}})"),
    };
    for (const Json& value : cases)
        EXPECT_EQ(dumpJson(value), value.dump()) << value.dump();

    // Keys in their stored order, escaped like values.
    Json ordered = Json::object();
    ordered["z\"\n"] = 1;
    ordered["a"] = Json::array({"x", 2});
    EXPECT_EQ(dumpJson(ordered), ordered.dump());

    // A large state of long strings, as synchronised.
    Json large = Json::object();
    for (int i = 0; i < 50; ++i)
        large["draft-" + std::to_string(i)] = {{"html", std::string(20000, 'h') + "\"\n" + std::string(100, 'x')},
            {"updatedAt", 1766300000000 + i}};
    EXPECT_EQ(dumpJson(large), large.dump());
}

TEST(DumpJson, refusesTextThatIsNotUtf8AsDumpDoes)
{
    // Truncated, overlong, surrogate, beyond U+10FFFF, stray continuation, in a value and in a key.
    for (const char* bad : {"a\xc3", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xf5\x80\x80\x80",
             "\x80", "ok \xe2\x82 then"}) {
        EXPECT_THROW(Json(bad).dump(), Json::type_error) << bad;
        EXPECT_THROW(dumpJson(Json(bad)), Json::type_error) << bad;
        Json keyed = Json::object();
        keyed[bad] = 1;
        EXPECT_THROW(dumpJson(keyed), Json::type_error) << bad;
    }
}

// Equal values with equal types all the way down (nlohmann's == holds 1 and 1u equal).
void expectSame(const Json& got, const Json& want, const std::string& text)
{
    ASSERT_EQ(got.type(), want.type()) << text;
    EXPECT_EQ(got.dump(), want.dump()) << text;
    if (got.is_object()) {
        auto w = want.begin();
        for (auto g = got.begin(); g != got.end(); ++g, ++w)
            expectSame(*g, *w, text);
    } else if (got.is_array()) {
        for (std::size_t i = 0; i < got.size(); ++i)
            expectSame(got[i], want[i], text);
    }
}

void expectParsedAsNlohmannDoes(const std::string& text)
{
    const Json want = Json::parse(text, nullptr, false);
    const Json got = parseJson(text);
    EXPECT_EQ(got.is_discarded(), want.is_discarded()) << text;
    if (!want.is_discarded() && !got.is_discarded())
        expectSame(got, want, text);
}

TEST(ParseJson, givesWhatNlohmannGives)
{
    const char* const cases[] = {
        // Accepted
        "{}", "[]", " \t\r\n{ } ", "0", "-0", "7", "-7", "9223372036854775807", "-9223372036854775808",
        "9223372036854775808", "18446744073709551615", "18446744073709551616", "-9223372036854775809",
        "1.5", "-0.0", "1e3", "1E-3", "2e400", "true", "false", "null", "\"\"",
        R"("esc \" \\ \/ \b \f \n \r \t")", R"("\u0000\u001f\u00e1\u20AC\ud83d\ude00")",
        "\"raw \x7f \xc3\xa1 \xe2\x82\xac \xf0\x9f\x98\x80\"",
        R"({"a": 1, "b": [1, -2, "x", {"c": null}], "a": {"d": true}})",
        R"({"b": 1, "a": 2, "b": 3})",
        "\xef\xbb\xbf{\"bom\": 1}",
        R"({"data": {"completed": {"lekce-1": 1766300000000}, "drafts": {"a": {"html": "<p>\n</p>", "updatedAt": 1}},
            "projects": [{"id": "p", "name": "P", "updatedAt": 2, "files": {"html": "", "css": "", "js": ""}}]}})",
        // Refused
        "", " ", "{", "}", "[", "[1,]", "{\"a\":1,}", "{\"a\" 1}", "{a: 1}", "{\"a\":}", "[1 2]", "01", "-", "-a",
        "+1", "1.", ".5", "1e", "1x", "tru", "truex", "nul", "[true false]", "{} {}", "{}x", "\"open",
        "\"ctrl \x01\"", "\"tab \t\"", R"("\x")", R"("\u12")", R"("\u12G4")", R"("\ud83d")", R"("\ude00")",
        R"("\ud83d\u0041")", R"("\ud83d\n")", "\"\xc3\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"",
        "\"\xf4\x90\x80\x80\"", "\"\xff\"", "\"\x80\"", "\xef\xbb{}", std::string(1, '\0').c_str(),
    };
    for (const char* text : cases)
        expectParsedAsNlohmannDoes(text);
    expectParsedAsNlohmannDoes(std::string("\"nul \0 inside\"", 14));
    expectParsedAsNlohmannDoes(std::string(70, '[') + std::string(70, ']'));
}

// Every text one byte away from a small state (changed, dropped or cut off
// there), which covers every branch of the reader from both sides.
TEST(ParseJson, agreesWithNlohmannOnTextsOneByteOff)
{
    const std::string seed = R"({"data": {"completed": {"a": 1, "b": -2}, "drafts": {"x": {"html": "<b>\"\u00e1\ud83d\ude00\n",)"
                             "\"css\": \"\xc3\xa1\xe2\x82\xac\", \"updatedAt\": 18446744073709551615}}, \"projects\": [true, false, null, [], {}]}}";
    ASSERT_FALSE(Json::parse(seed, nullptr, false).is_discarded());
    const std::string bytes = "\"\\{}[],:0-19eE.+tfnu \t\x01\x7f\x80\xbf\xc3\xed\xf0\xf4\xff" "aA";
    for (std::size_t at = 0; at < seed.size(); ++at) {
        for (const char b : bytes) {
            std::string changed = seed;
            changed[at] = b;
            expectParsedAsNlohmannDoes(changed);
        }
        expectParsedAsNlohmannDoes(seed.substr(0, at) + seed.substr(at + 1));
        expectParsedAsNlohmannDoes(seed.substr(0, at));
    }
    // And random ones a few bytes off.
    std::mt19937 random(14);
    for (int round = 0; round < 3000; ++round) {
        std::string changed = seed;
        for (int n = 0; n < 3; ++n)
            changed[random() % changed.size()] = static_cast<char>(random() % 256);
        expectParsedAsNlohmannDoes(changed);
    }
}

}  // namespace
