// The service's own JSON writer against nlohmann's dump(), which it must
// match byte for byte: stored states written by either are compared as text.
#include "Json.h"

#include <gtest/gtest.h>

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

}  // namespace
