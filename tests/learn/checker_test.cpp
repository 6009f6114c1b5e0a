/*
 * Tests the lesson checker through its visible output: most tests build a Lesson and a CodeFiles,
 * run evaluateLesson and compare the lines it returns, which start with ✓ or ✕. Rules are built
 * with ruleFromMembers, so a member that is left out is treated as it is in a loaded catalogue.
 * One test holds the tag check against a second implementation on generated texts, another sends
 * small catalogues through parseCatalogue, and the last drives the command-line tool as a separate
 * process. The regex step budget outlives a single test, so the test that lowers it has to put it
 * back.
 */
#include "app/learn/Checker.h"

#include "app/core/Catalogue.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <chrono>

#include "app/learn/EcmaRegex.h"

// Readable failure messages (found by argument-dependent lookup).
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace zorvi {

namespace {

// A rule as the catalogue reads it from these members.
ValidationRule rule(std::initializer_list<std::pair<const char *, const char *>> entries) {
    QMap<QString, QString> members;
    for (const auto &[k, v] : entries)
        members.insert(QString::fromUtf8(k), QString::fromUtf8(v));
    // A key left out stays absent, which is not the same as an empty value: without a label the
    // line reads "Zkontrolovat zadání", while an empty label leaves nothing after the mark.
    return ruleFromMembers(members);
}

// The default mode "HTML" turns the tag check on, which can add a line after those of the rules.
// Pass another mode, such as "CSS", to see the rules alone.
Lesson lesson(std::vector<ValidationRule> rules, const char *mode = "HTML") {
    Lesson l;
    l.mode = QString::fromUtf8(mode);
    l.validation = std::move(rules);
    return l;
}

// Takes the panes in the order HTML, CSS, JS, so a case about a later pane passes "" for those
// before it. The texts go through fromUtf8, so a lone surrogate cannot be made here.
CodeFiles files(const char *html, const char *css = "", const char *js = "") {
    return CodeFiles{QString::fromUtf8(html), QString::fromUtf8(css), QString::fromUtf8(js), 0};
}

QStringList lines(std::initializer_list<const char *> texts) {
    QStringList out;
    for (const char *t : texts)
        out.append(QString::fromUtf8(t));
    return out;
}

// Keeps just the lines; a test that also needs passed() calls evaluateLesson itself.
QStringList checkLines(const Lesson &l, const CodeFiles &code) { return evaluateLesson(l, code).lines(); }

std::string show(const QStringList &l) { return l.join(QStringLiteral(" | ")).toStdString(); }

} // namespace

// A rule whose source names no pane is searched in an empty text, which is why "^" holds there and
// "p" does not.
TEST(Checker, rulesAreSearchedInTheStrippedPaneTheyName) {
    struct Case {
        const char *name;
        ValidationRule rule;
        CodeFiles code;
        const char *line;
    };
    // Several cases pin how comments are cut. In "<!-- a --><b>x</b><!-- c -->" a greedy cut would
    // run to the last "-->" and take the <b> with it. A JS line comment goes only if nothing but
    // blanks stands before it, so "x = 1; // note" keeps its note. It also ends at the line break;
    // were the dot to cross lines, "// a" would swallow "let b = 2;".
    const Case cases[] = {
        {"css comment hides", rule({{"label", "Barva"}, {"source", "css"}, {"pattern", "color"}}),
         files("", "/* color: red; */ p {}"), "✕ Barva"},
        {"live css", rule({{"label", "Barva"}, {"source", "css"}, {"pattern", "color"}}),
         files("", "p { color: red; }"), "✓ Barva"},
        {"case ignored", rule({{"label", "Barva"}, {"source", "css"}, {"pattern", "COLOR"}}),
         files("", "p { color: red; }"), "✓ Barva"},
        {"dot crosses lines", rule({{"label", "Seznam"}, {"source", "html"}, {"pattern", "<ul>.*</ul>"}}),
         files("<ul>\n  <li>a</li>\n</ul>"), "✓ Seznam"},
        {"no pattern", rule({{"label", "Nadpis"}, {"source", "html"}}), files("<h1>x</h1>"), "✕ Nadpis"},
        {"unknown source, empty-matching pattern", rule({{"label", "P"}, {"source", "php"}, {"pattern", "^"}}),
         files("<p>x</p>"), "✓ P"},
        {"unknown source, other pattern", rule({{"label", "P"}, {"source", "php"}, {"pattern", "p"}}),
         files("<p>x</p>"), "✕ P"},
        {"no source", rule({{"label", "P"}, {"pattern", "p"}}), files("<p>x</p>"), "✕ P"},
        {"no label", rule({{"source", "html"}, {"pattern", "<p"}}), files("<p>x</p>"), "✓ Zkontrolovat zadání"},
        {"html comment hides", rule({{"label", "Odstavec"}, {"source", "html"}, {"pattern", "<p>"}}),
         files("<!--\n<p>\n-->"), "✕ Odstavec"},
        {"lazy comment keeps what lies between", rule({{"label", "B"}, {"source", "html"}, {"pattern", "<b>"}}),
         files("<!-- a --><b>x</b><!-- c -->"), "✓ B"},
        {"js block comment", rule({{"label", "Alert"}, {"source", "js"}, {"pattern", "alert"}}),
         files("", "", "/* alert(1) */"), "✕ Alert"},
        {"js whole-line comment", rule({{"label", "Alert"}, {"source", "js"}, {"pattern", "alert"}}),
         files("", "", "let a = 1;\n\n   // alert(1)\nlet b;"), "✕ Alert"},
        {"js comment behind code stays", rule({{"label", "Pozn"}, {"source", "js"}, {"pattern", "note"}}),
         files("", "", "x = 1; // note"), "✓ Pozn"},
        {"js line comment is not dot-all", rule({{"label", "B"}, {"source", "js"}, {"pattern", "let b"}}),
         files("", "", "// a\nlet b = 2;"), "✓ B"},
        {"czech letters fold", rule({{"label", "Č"}, {"source", "html"}, {"pattern", "ČAU"}}),
         files("<p>čau</p>"), "✓ Č"},
    };
    for (const Case &c : cases) {
        // The mode "CSS" keeps the tag check out, so one rule gives exactly one line.
        EXPECT_EQ(checkLines(lesson({c.rule}, "CSS"), c.code), lines({c.line})) << c.name;
    }
}

// An unclosed group, a lookbehind and too deep a nesting are all reported with the same words,
// each in its rule's own place in the list.
TEST(Checker, anInvalidRuleIsReportedAndTheNextRulesStillRun) {
    // 50,000 nested groups would crash the engine's compiler; 200 are fine.
    const std::string deep = std::string(50000, '(') + "p" + std::string(50000, ')');
    // The "(" inside the class is a plain character and opens no group. After the 200 groups the
    // pattern needs "p" and then "(" or ">", which "<p>x</p>" offers at "p>".
    const std::string fine = std::string(200, '(') + "p" + std::string(200, ')') + "[(>]";
    const Lesson l = lesson({rule({{"label", "Závorka"}, {"source", "html"}, {"pattern", "(<p"}}),
                             rule({{"source", "html"}, {"pattern", "(?<=a)b"}}),
                             rule({{"label", "Hluboko"}, {"source", "html"}, {"pattern", deep.c_str()}}),
                             rule({{"label", "Mělce"}, {"source", "html"}, {"pattern", fine.c_str()}}),
                             rule({{"label", "Odstavec"}, {"source", "html"}, {"pattern", "<p>"}})});
    EXPECT_EQ(checkLines(l, files("<p>x</p>")),
              lines({"✕ Neplatné pravidlo kontroly: Závorka", "✕ Neplatné pravidlo kontroly: Zkontrolovat zadání",
                     "✕ Neplatné pravidlo kontroly: Hluboko", "✓ Mělce", "✓ Odstavec"}));
}

TEST(Checker, tagNestingOfHtmlLessons) {
    struct Case {
        const char *html;
        bool balanced;
    };
    // Tags are found by pattern, not by an HTML parser, and some results follow from that. In the
    // script case "<b) {x>" counts as an opening b, so </script> meets the wrong name. In "<p
    // <b>x</p>" the first tag runs on to the first ">" and takes "<b" with it, leaving one pair.
    // "<p/ >" does not end in "/>" and so opens a tag. "</ p>" and "<1p>" are no tags at all,
    // which leaves their partners unmatched.
    const Case cases[] = {
        {"<P>Text</p>", true},
        {"<div><p>x</div></p>", false},
        {"<p>x", false},
        {"</p>", false},
        {"<br><img src=a.png><input>", true},
        {"<div/>", true},
        {"<!-- <p> -->", true},
        {"<!doctype html><html><body></body></html>", true},
        {"<script>if (a<b) {x>1}</script>", false},
        {"<ul>\n<li>a</li>\n<li>b</li>\n</ul>", true},
        {"<svg:rect x=1></svg:rect><my-el></my-el>", true},
        {"<p>a</p></div>", false},
        {"<p/ >x</p>", true},
        {"<a//>", true},
        {"<a:/>", true},
        {"<div a='/'>x</DIV >", true},
        {"<div-/>", true},
        {"<p\n class=x\n>y</p\n>", true},
        {"<p <b>x</p>", true},
        {"</ p><p>", false},
        {"<1p></p>", false},
        {"<p>x</p", false},
        {"", true},
    };
    // An empty pattern matches any text, even an empty one, unlike a missing pattern, which never
    // matches. Without this rule a balanced text would give the fallback line instead of an empty
    // list.
    const ValidationRule met = rule({{"label", "Vždy"}, {"source", "html"}, {"pattern", ""}});
    for (const Case &c : cases) {
        const QStringList expected =
            c.balanced ? lines({"✓ Vždy"}) : lines({"✓ Vždy", "✕ Zkontroluj uzavírání HTML značek"});
        EXPECT_EQ(checkLines(lesson({met}), files(c.html)), expected) << c.html;
    }
}

// The tag scan against a plain loop over the matches of the tag pattern, on
// many short texts made of the characters that matter to it.
TEST(Checker, tagNestingAgreesWithALoopOverTheTagPatternMatches) {
    // Group 0 is the whole tag, 1 the slash of a closing tag and 2 the name. The \b makes the name
    // end in a word character: for "<p->" the match backs up from "p-" to "p", so "</p>" closes
    // it.
    const EcmaRegex tag(QStringLiteral("<(/?)([A-Za-z][\\w:-]*)\\b[^>]*>"), {.dotAll = true});
    const QStringList voids = {"area", "base", "br", "col", "embed", "hr", "img",
                               "input", "link", "meta", "param", "source", "track", "wbr"};
    // Keeps a stack of open names: an opening tag pushes, a closing tag must name the top. It does
    // not strip comments, so it agrees with the checker only on texts that hold none.
    auto balanced = [&](const QString &html) {
        const auto matches = tag.matchAll(html);
        EXPECT_TRUE(matches.ok());
        QStringList stack;
        for (const RegexMatch &m : matches.value) {
            const QString name = m.groups[2].toLower();
            // This comes before the slash is looked at, so "</br>" and "</p/>" are passed over as
            // well and never count as a closing tag without a partner.
            if (voids.contains(name) || m.groups[0].endsWith(QStringLiteral("/>")))
                continue;
            if (m.groups[1] != u"/")
                stack.append(name);
            else if (!stack.isEmpty() && stack.last() == name)
                stack.removeLast();
            else
                return false;
        }
        return stack.isEmpty();
    };
    // Repeated characters are drawn more often: "<" has 3 of the 19 places, so tags turn up even
    // in short texts. "b" and "r" can form the void name br. Adding "!" would allow comments,
    // which the checker strips and the loop above does not.
    const QString alphabet = QStringLiteral("<<<>>//pPb1r:- \n\"'_");
    const ValidationRule met = rule({{"source", "html"}, {"pattern", ""}});
    // The fixed seed gives the same 2000 texts on every run, so a failure can be repeated. The
    // unsigned arithmetic may wrap, and the shift drops the low bits, which vary least in this
    // kind of generator.
    quint32 seed = 12345;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int i = 0; i < 2000; ++i) {
        QString html;
        for (quint32 n = next() % 20; n > 0; --n)
            html += alphabet[qsizetype(next() % quint32(alphabet.size()))];
        const bool expected = balanced(html);
        // The rule that holds for any text gives one line; unbalanced tags add a second. A size of
        // 1 therefore means balanced.
        EXPECT_EQ(checkLines(lesson({met}), CodeFiles{html, {}, {}, 0}).size() == 1, expected)
            << html.toStdString();
    }
}

TEST(Checker, onlyTheExactHtmlModeChecksTags) {
    for (const char *mode : {"CSS", "html", "JS", ""}) {
        EXPECT_EQ(checkLines(lesson({}, mode), files("<div><p>x</div>")),
                  lines({"✕ Toto zadání zatím nemá pravidlo kontroly."}))
            << mode;
    }
    // The fallback line appears only when there is nothing else to report. Here the tag line is
    // already in the list, so it stands alone.
    EXPECT_EQ(checkLines(lesson({}), files("<div><p>x</div>")), lines({"✕ Zkontroluj uzavírání HTML značek"}));
}

// A lesson without rules cannot be passed: the fallback line is itself a ✕, even for empty code.
TEST(Checker, fallbackAndPassingLessons) {
    EXPECT_EQ(checkLines(lesson({}), files("<p>x</p>")), lines({"✕ Toto zadání zatím nemá pravidlo kontroly."}));

    const Lesson two = lesson({rule({{"label", "Nadpis"}, {"source", "html"}, {"pattern", "<h1>.*?</h1>"}}),
                               rule({{"label", "Barva"}, {"source", "css"}, {"pattern", "h1\\s*\\{[^}]*color"}})});
    const LessonCheck result = evaluateLesson(two, files("<h1>Ahoj</h1>", "h1 {\n  color: red;\n}"));
    EXPECT_EQ(result.lines(), lines({"✓ Nadpis", "✓ Barva"}));
    EXPECT_TRUE(result.passed());
    // The CSS pane is empty here, so the second rule fails and one failed rule is enough to fail
    // the lesson.
    EXPECT_FALSE(evaluateLesson(two, files("<h1>Ahoj</h1>")).passed());
    EXPECT_FALSE(evaluateLesson(lesson({}), files("")).passed());
    EXPECT_FALSE(evaluateLesson(lesson({}, "CSS"), files("")).passed());
    EXPECT_FALSE(evaluateLesson(two, files("<h1>Ahoj</h1><p>", "h1 { color: red }")).passed()) << "tags left open";
}

TEST(Checker, learnerTextsOutsideTheBasicPlanePassThrough) {
    const Lesson l = lesson({rule({{"label", "Smajlík"}, {"source", "html"}, {"pattern", "<p>\\uD83D\\uDE00</p>"}}),
                             rule({{"label", "Osamělý"}, {"source", "js"}, {"pattern", "'\\uD800'"}})});
    // Built without files(), because the lone surrogate has to be appended as a QChar; decoding
    // UTF-8 would replace it.
    CodeFiles code{QStringLiteral("<p>😀</p>"), QString(), QStringLiteral("let x = '") + QChar(0xD800) + u'\'', 0};
    EXPECT_EQ(checkLines(l, code), lines({"✓ Smajlík", "✓ Osamělý"}));
}

TEST(Checker, aRunawayRuleIsGivenUpAsInvalidAndTheOthersStillCount) {
    // Nested greedy dots: polynomial of high degree, far beyond any budget.
    const Lesson l = lesson({rule({{"label", "Past"}, {"source", "html"}, {"pattern", ".*.*.*.*=$"}}),
                             rule({{"label", "Odstavec"}, {"source", "html"}, {"pattern", "<p>"}}),
                             rule({{"label", "Závorka"}, {"source", "css"}, {"pattern", "a("}}),
                             rule({{"label", "Styl"}, {"source", "css"}, {"pattern", "color"}})});
    const auto saved = regexStepBudget();
    // The checks that follow use EXPECT, which carries on after a failure, so the saved budget is
    // restored below. An ASSERT would return early and leave 200 ms in force for later tests.
    setRegexStepBudget(std::chrono::milliseconds(200));
    const QStringList result = checkLines(l, files(("<p>" + std::string(20000, 'a') + "</p><b>").c_str()));
    // A rule that runs out of time reads the same as one that does not compile. "Styl" is an
    // ordinary miss, as the CSS pane is empty, and the open <b> adds the last line.
    const QStringList expected = lines({"✕ Neplatné pravidlo kontroly: Past", "✓ Odstavec",
                                        "✕ Neplatné pravidlo kontroly: Závorka", "✕ Styl",
                                        "✕ Zkontroluj uzavírání HTML značek"});
    EXPECT_EQ(result, expected) << show(result);
    // Checking the same text again gives up on the rule at once, with the same lines.
    EXPECT_EQ(checkLines(l, files(("<p>" + std::string(20000, 'a') + "</p><b>").c_str())), expected);
    // Changed text runs the rule anew: the runaway needs the long line, so it now matches.
    EXPECT_EQ(checkLines(l, files("<p>a</p>=", "p { color: red }")),
              lines({"✓ Past", "✓ Odstavec", "✕ Neplatné pravidlo kontroly: Závorka", "✓ Styl"}));
    setRegexStepBudget(saved);
    // The helper that replaced the stuck one keeps working.
    EXPECT_EQ(checkLines(lesson({}, "CSS"), files("")), lines({"✕ Toto zadání zatím nemá pravidlo kontroly."}));
}

// Whatever the catalogue accepts in a rule or a mini test is read once when it
// loads, and checks and shows as it always did, on every check.
TEST(Checker, rulesAndQuizzesReadByTheCatalogueKeepTheirMeaning) {
    // The members are JSON text put into the lesson object as it stands, so they must form a
    // valid, non-empty list of members.
    struct Case {
        const char *name;
        const char *members; // of the lesson
        std::vector<const char *> lines;
        const char *question = nullptr; // null: no mini test
        std::vector<const char *> choices = {};
        qint64 answer = 0;
    };
    // The quiz cases show how unsuitable values are read. A question that is not text becomes
    // "Mini test", choices that are not a list become none, and an answer given as text becomes 0.
    // Within a list, 2 and null turn into the texts "2" and "null". The answer 2.0 is read as 2,
    // and 7 is kept although there is one choice, so code using it has to check the range.
    const Case cases[] = {
        {"source of no pane tests the empty text", R"("validation":[{"label":"P","source":"php","pattern":"^$"}])",
         {"✓ P"}},
        {"pane keys are lower case", R"("validation":[{"label":"P","source":"HTML","pattern":"p"}])", {"✕ P"}},
        {"no source", R"("validation":[{"label":"P","pattern":"p"}])", {"✕ P"}},
        {"no pattern never matches", R"("validation":[{"label":"Nic","source":"html"}])", {"✕ Nic"}},
        {"no label", R"("validation":[{"source":"html","pattern":"<p"}])", {"✓ Zkontrolovat zadání"}},
        {"an empty label stays empty", R"("validation":[{"label":"","source":"html","pattern":"<p"}])", {"✓ "}},
        {"other members are ignored", R"("validation":[{"label":"P","source":"css","pattern":"b","x":"y"}])", {"✓ P"}},
        {"invalid pattern", R"("validation":[{"label":"Z","source":"html","pattern":"(<p"},{"label":"P","source":"html","pattern":"<p>"}])",
         {"✕ Neplatné pravidlo kontroly: Z", "✓ P"}},
        {"no rules", R"("validation":null)", {"✕ Toto zadání zatím nemá pravidlo kontroly."}},
        {"empty quiz", R"("quiz":{})", {"✕ Toto zadání zatím nemá pravidlo kontroly."}},
        {"quiz without usable members", R"("quiz":{"question":5,"choices":"a","answer":"1","x":1})",
         {"✕ Toto zadání zatím nemá pravidlo kontroly."}, "Mini test"},
        {"quiz choices that are not texts", R"("quiz":{"question":"Kolik?","choices":["a",2,null],"answer":2.0})",
         {"✕ Toto zadání zatím nemá pravidlo kontroly."}, "Kolik?", {"a", "2", "null"}, 2},
        {"quiz answer outside its choices", R"("quiz":{"question":"Q","choices":["a"],"answer":7})",
         {"✕ Toto zadání zatím nemá pravidlo kontroly."}, "Q", {"a"}, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString catalogue = QStringLiteral(R"([{"id":"c","name":"C","lessons":[{"id":"l","title":"T","level":"1",)"
                                                 R"("brief":"b","task":"t","hint":"h","css":"b{}",%1}]}])")
                                      .arg(QString::fromUtf8(c.members));
        const Lesson l = parseCatalogue(catalogue).at(0).lessons.at(0);
        const CodeFiles code{QStringLiteral("<p>x</p>"), QStringLiteral("b {}"), QString(), 0};
        QStringList expected;
        for (const char *line : c.lines)
            expected.append(QString::fromUtf8(line));
        EXPECT_EQ(checkLines(l, code), expected);
        // The second run would show a result that depends on something kept from the first.
        EXPECT_EQ(checkLines(l, code), expected) << "again";
        // An empty quiz object counts as no quiz, while one with only unusable members is still
        // present.
        EXPECT_EQ(l.quiz.present, c.question != nullptr);
        if (c.question) {
            EXPECT_EQ(l.quiz.question, QString::fromUtf8(c.question));
            QStringList choices;
            for (const char *choice : c.choices)
                choices.append(QString::fromUtf8(choice));
            EXPECT_EQ(l.quiz.choices, choices);
            EXPECT_EQ(l.quiz.answer, c.answer);
        }
    }
    EXPECT_EQ(paneFromKey(u"css"), Pane::Css);
    EXPECT_EQ(paneFromKey(u"Css"), std::nullopt);
    EXPECT_EQ(paneFromKey(u""), std::nullopt);
}

// Bad lines do not stop the tool: it answers them with null, goes on to the next and ends normally
// with exit code 1.
TEST(CheckTool, printsOneJsonArrayPerLineAndReportsMalformedLines) {
    const QByteArray input = QByteArray(
        R"({"validation":[{"label":"\ud800 \ud83d\ude00","source":"html","pattern":"\\uD83D\\uDE00"}],"html":"<p>\ud83d\ude00</p>"})"
        "\n"
        "[1]\n"
        R"({"mode":"CSS","validation":[{"label":"x","pattern":3}]})"
        "\n"
        R"({"css":"a{}"})"
        "\n"
        R"({"mode":null,"validation":[{"label":"\"q\"\n","source":"css","pattern":"A\\{"}],"css":"a{}","html":null})"
        "\n");
    QProcess tool;
    tool.start(QStringLiteral(ZORVI_BINARY_DIR "/tools/zorvi-tool"), {QStringLiteral("check")});
    ASSERT_TRUE(tool.waitForStarted(10000)) << tool.errorString().toStdString();
    tool.write(input);
    // Marks the end of the input; until then the tool could still expect more lines.
    tool.closeWriteChannel();
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 1);
    const QList<QByteArray> out = tool.readAllStandardOutput().split('\n');
    // Output line n answers input line n, which the null lines preserve. A lone surrogate has no
    // UTF-8 form and is written as an escape, while the emoji comes out as its four bytes. The
    // last, empty entry is what split leaves after the final line break.
    const QList<QByteArray> expected = {
        QByteArray(R"(["✓ \ud800 )") + QByteArray("\xF0\x9F\x98\x80") + "\"]",
        "null",
        "null",
        R"(["✕ Toto zadání zatím nemá pravidlo kontroly."])",
        R"(["✓ \"q\"\n"])",
        "",
    };
    EXPECT_EQ(out, expected);
    const QByteArray err = tool.readAllStandardError();
    // Lines are counted from 1, and just the two malformed ones, "[1]" and the numeric pattern,
    // are looked for by number.
    EXPECT_TRUE(err.contains("line 2:")) << err.toStdString();
    EXPECT_TRUE(err.contains("line 3:")) << err.toStdString();
    EXPECT_FALSE(err.contains("line 1:"));
}

} // namespace zorvi
