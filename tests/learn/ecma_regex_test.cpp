/*
 * Checks a regular-expression engine against ECMAScript rules on UTF-16 text, through search,
 * replaceAll and matchAll. A result carries a status, an error text and a value, so the tests ask
 * for ok() or the status before they look at the value. Most tests walk a table of cases and name
 * the failing pattern in the message. The later ones cover patterns that do not compile, a match
 * that runs out of its time budget, and use from several threads at once. The budget outlives a
 * single call, so the test that lowers it has to put it back.
 */
#include "app/learn/EcmaRegex.h"

#include <gtest/gtest.h>

#include <QThread>
#include <chrono>
#include <thread>

// Readable failure messages (found by argument-dependent lookup).
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace zorvi {

namespace {

// Each of the other constants sets one flag and leaves the rest at their defaults, so a case shows
// the effect of that option alone.
constexpr RegexOptions kPlain{};
constexpr RegexOptions kIgnoreCase{.ignoreCase = true};
constexpr RegexOptions kDotAll{.dotAll = true};
constexpr RegexOptions kMultiline{.multiline = true};

// Not fromUtf16: that would take a leading U+FEFF for a byte order mark.
QString u(const char16_t *s) { return QString(reinterpret_cast<const QChar *>(s), std::char_traits<char16_t>::length(s)); }

} // namespace

TEST(EcmaRegex, searchFollowsEcmaScriptSemantics) {
    struct Case {
        const char *what;
        QString pattern;
        RegexOptions options;
        QString text;
        bool found;
    };
    // search looks for a match anywhere in the text, so cases about exactly one character carry
    // both ^ and $. Dot-all still gives a dot a single code unit: in "a\r\nb" two units stand
    // between the letters and "a.b" fails, while with a lone \n it matches.
    const Case cases[] = {
        {"\\s takes no-break space", u(u"^\\s$"), kPlain, u(u"\u00A0"), true},
        {"\\s takes the byte order mark", u(u"^\\s$"), kPlain, u(u"\uFEFF"), true},
        {"\\s takes a line separator", u(u"^\\s$"), kPlain, u(u"\u2028"), true},
        {"[^] takes a line break", u(u"^[^]$"), kPlain, u(u"\n"), true},
        {"[] never matches", u(u"[]"), kPlain, u(u"abc"), false},
        {"back-reference", u(u"^(ab)\\1$"), kPlain, u(u"abab"), true},
        {"back-reference differs", u(u"^(ab)\\1$"), kPlain, u(u"abba"), false},
        {"named back-reference", u(u"(?<q>['\"]).*\\k<q>"), kPlain, u(u"'x'"), true},
        {"Czech upper folds to lower", u(u"Č"), kIgnoreCase, u(u"čaj"), true},
        {"Czech lower folds to upper", u(u"ž"), kIgnoreCase, u(u"ŽÁBA"), true},
        {"case matters without the option", u(u"Č"), kPlain, u(u"čaj"), false},
        {"$ not before a final line break", u(u"a$"), kPlain, u(u"a\n"), false},
        {"$ before a line break in multi-line", u(u"a$"), kMultiline, u(u"a\n"), true},
        {"^ at a line start in multi-line", u(u"^b"), kMultiline, u(u"a\nb"), true},
        {"^ only at the start otherwise", u(u"^b"), kPlain, u(u"a\nb"), false},
        {"dot stops at a line break", u(u"a.b"), kPlain, u(u"a\nb"), false},
        {"dot stops at a line separator", u(u"a.b"), kPlain, u(u"a\u2028b"), false},
        {"dot-all crosses line breaks", u(u"a.b"), kDotAll, u(u"a\r\nb"), false},
        {"dot-all crosses one line break", u(u"a.b"), kDotAll, u(u"a\nb"), true},
        {"\\b at a word edge", u(u"\\bcat\\b"), kPlain, u(u"a cat."), true},
        {"\\b not inside a word", u(u"\\bcat\\b"), kPlain, u(u"concat"), false},
        {"\\w is ASCII only", u(u"^\\w$"), kPlain, u(u"č"), false},
        {"lookahead", u(u"color(?=:)"), kPlain, u(u"color: red"), true},
        {"negative lookahead", u(u"^(?!.*important).*$"), kPlain, u(u"a !important"), false},
        {"(?!) never matches", u(u"(?!)"), kPlain, u(u""), false},
        {"empty pattern matches the empty text", u(u""), kPlain, u(u""), true},
        {"\\u escape of a surrogate pair", u(u"\\uD83D\\uDE00"), kPlain, u(u"a😀b"), true},
        {"without Unicode mode a dot is one code unit", u(u"^.$"), kPlain, u(u"😀"), false},
        {"a lone surrogate is a character", u(u"^\\uDC00$"), kPlain, QString(QChar(0xDC00)), true},
        {"Annex B: a lone brace is literal", u(u"a{"), kPlain, u(u"a{"), true},
    };
    for (const Case &c : cases) {
        const auto r = EcmaRegex(c.pattern, c.options).search(c.text);
        // ASSERT leaves the test at the first pattern that gives an error, since its value would
        // mean nothing; a wrong value below is only recorded and the loop goes on.
        ASSERT_TRUE(r.ok()) << c.what << ": " << r.error.toStdString();
        EXPECT_EQ(r.value, c.found) << c.what;
    }
}

TEST(EcmaRegex, dotAllRewritingRespectsEscapesAndClasses) {
    struct Case {
        QString pattern;
        QString rewritten;
        QString text;
        bool found;
    };
    // A dot is rewritten only where it is bare. In the pattern \\. the first backslash escapes the
    // second, so the dot is bare and changes, while in \. it is escaped and stays. An escaped ]
    // does not close a class, so the dot after it is still a member. An unescaped ] right after [
    // or [^ does close it, which puts the following dot outside.
    const Case cases[] = {
        {u(u"\\."), u(u"\\."), u(u"\n"), false},
        {u(u"\\."), u(u"\\."), u(u"."), true},
        {u(u"[.]"), u(u"[.]"), u(u"\n"), false},
        {u(u"[.]"), u(u"[.]"), u(u"."), true},
        {u(u"[\\].]"), u(u"[\\].]"), u(u"]"), true},
        {u(u"^[\\].]$"), u(u"^[\\].]$"), u(u"x"), false},
        {u(u"\\\\."), u(u"\\\\[\\s\\S]"), u(u"\\\n"), true},
        {u(u"a.c"), u(u"a[\\s\\S]c"), u(u"a\nc"), true},
        {u(u"[]."), u(u"[][\\s\\S]"), u(u"x"), false},
        {u(u"[^]."), u(u"[^][\\s\\S]"), u(u"\n\n"), true},
        {u(u"(.)\\1"), u(u"([\\s\\S])\\1"), u(u"\n\n"), true},
    };
    for (const Case &c : cases) {
        // The rewritten text is compared as well as the match, because a wrong rewrite could still
        // give the right answer on one sample text.
        EXPECT_EQ(rewriteDotAll(c.pattern), c.rewritten) << c.pattern.toStdString();
        const auto r = EcmaRegex(c.pattern, kDotAll).search(c.text);
        ASSERT_TRUE(r.ok()) << c.pattern.toStdString() << ": " << r.error.toStdString();
        EXPECT_EQ(r.value, c.found) << c.pattern.toStdString();
    }
}

TEST(EcmaRegex, replaceAllIsLiteralLazyAndKeepsUtf16) {
    // An unpaired surrogate has no valid UTF-8 form, so a round trip through UTF-8 would lose it;
    // the case that uses it shows that units around a match stay as they were.
    const QString lone = QString(QChar(0xD800));
    struct Case {
        QString pattern;
        RegexOptions options;
        QString text;
        QString replacement;
        QString result;
    };
    // The lazy pattern ends at the first closing mark, so both comments go one by one and "abc" is
    // left; the greedy one runs on to the last mark and takes the b with it. Dollar signs in the
    // replacement are plain text. An empty match must still move the search forward: in "ab" it is
    // found at 0, 1 and 2, which gives "-a-b-".
    const Case cases[] = {
        {u(u"\\s+"), kPlain, u(u" a \n\t b\u00A0"), u(u""), u(u"ab")},
        {u(u"<!--.*?-->"), kDotAll, u(u"a<!--x\n-->b<!--y-->c"), u(u""), u(u"abc")},
        {u(u"<!--.*-->"), kDotAll, u(u"a<!--x\n-->b<!--y-->c"), u(u""), u(u"ac")},
        {u(u"x"), kPlain, u(u"x😀x"), u(u"$&$1$$"), u(u"$&$1$$😀$&$1$$")},
        {u(u"b"), kPlain, u(u"a") + lone + u(u"b"), u(u"c"), u(u"a") + lone + u(u"c")},
        {u(u"(?:)"), kPlain, u(u"ab"), u(u"-"), u(u"-a-b-")},
    };
    for (const Case &c : cases) {
        const auto r = EcmaRegex(c.pattern, c.options).replaceAll(c.text, c.replacement);
        ASSERT_TRUE(r.ok()) << c.pattern.toStdString() << ": " << r.error.toStdString();
        EXPECT_EQ(r.value, c.result) << c.pattern.toStdString();
    }
}

TEST(EcmaRegex, matchAllGivesOffsetsAndGroups) {
    // Offsets count UTF-16 units. The emoji takes two, so the first tag starts at 2; it is three
    // units long, so the second starts at 5.
    const auto r = EcmaRegex(u(u"<(/?)(\\w+)(x)?>")).matchAll(u(u"😀<p></p>"));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    ASSERT_EQ(r.value.size(), 2);
    EXPECT_EQ(r.value[0].start, 2);
    // QString compares null and empty as equal, so this line cannot tell them apart. The two
    // checks below do: group 3 took no part in the match and is null, while group 1 matched
    // nothing and is empty.
    EXPECT_EQ(r.value[0].groups, (QStringList{u(u"<p>"), u(u""), u(u"p"), QString()}));
    EXPECT_TRUE(r.value[0].groups[3].isNull());
    EXPECT_FALSE(r.value[0].groups[1].isNull());
    EXPECT_EQ(r.value[1].start, 5);
    EXPECT_EQ(r.value[1].groups[1], u(u"/"));

    const auto lazy = EcmaRegex(u(u"<b>(.*?)</b>"), kDotAll).matchAll(u(u"<b>1</b>\n<b>2\n</b>"));
    ASSERT_TRUE(lazy.ok());
    ASSERT_EQ(lazy.value.size(), 2);
    EXPECT_EQ(lazy.value[0].groups[1], u(u"1"));
    EXPECT_EQ(lazy.value[1].groups[1], u(u"2\n"));

    // x* finds an empty match before a, before b and at the end of the text, hence three.
    const auto empty = EcmaRegex(u(u"x*")).matchAll(u(u"ab"));
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.value.size(), 3);
}

TEST(EcmaRegex, failuresAreReportedNotThrown) {
    struct Case {
        QString pattern;
        RegexOptions options;
    };
    // The lone backslash runs with dot-all so that the rewriting also meets an escape with nothing
    // after it. Lookbehind counts as invalid in this engine, so a pattern that uses it is
    // reported.
    const Case cases[] = {
        {u(u"(a"), kPlain}, {u(u"a)"), kPlain}, {u(u"[a"), kPlain}, {u(u"*a"), kPlain},
        {u(u"\\"), kDotAll}, {u(u"(?<=a)b"), kPlain}, {u(u"a{2,1}"), kPlain},
    };
    for (const Case &c : cases) {
        const auto r = EcmaRegex(c.pattern, c.options).search(u(u"ab"));
        EXPECT_EQ(r.status, RegexStatus::Invalid) << c.pattern.toStdString();
        EXPECT_FALSE(r.error.isEmpty());
    }
    // A cached invalid pattern stays invalid.
    EXPECT_EQ(EcmaRegex(u(u"(a")).search(u(u"a")).status, RegexStatus::Invalid);
}

TEST(EcmaRegex, aRunawayMatchIsExhaustedAndTheNextCallWorks) {
    // The old budget is put back right after the one slow search, before any check can leave the
    // test, so later searches get their usual time.
    const auto saved = regexStepBudget();
    setRegexStepBudget(std::chrono::milliseconds(150));
    // The five a* can share out 5000 letters in a vast number of ways, and as the text has no c,
    // each of them fails in the end. Backtracking through them all would take far longer than the
    // budget.
    const auto r = EcmaRegex(u(u"a*a*a*a*a*c")).search(QString(5000, u'a'));
    setRegexStepBudget(saved);
    EXPECT_EQ(r.status, RegexStatus::Exhausted);
    // Breaking off a match must not leave anything behind that spoils the next one.
    const auto next = EcmaRegex(u(u"a+c")).search(u(u"aac"));
    ASSERT_TRUE(next.ok());
    EXPECT_TRUE(next.value);
}

TEST(EcmaRegex, eachThreadHasItsOwnEngine) {
    std::vector<std::thread> threads;
    std::atomic<int> right{0};
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop changes it while the thread runs; right is shared by
        // reference, so it has to be atomic and outlive the threads.
        threads.emplace_back([t, &right] {
            for (int i = 0; i < 50; ++i) {
                // The numbers differ across threads and rounds, such as 3007 for thread 3 in round
                // 7, so each search needs a pattern of its own.
                const QString text = QString::number(t * 1000 + i);
                const auto r = EcmaRegex(u(u"^") + text + u(u"$")).search(text);
                if (r.ok() && r.value)
                    ++right;
            }
        });
    }
    for (auto &th : threads)
        th.join();
    // Four threads with 50 searches each make 200; a search that fails or finds nothing lowers the
    // count.
    EXPECT_EQ(right.load(), 200);
}

} // namespace zorvi
