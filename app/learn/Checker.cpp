#include "app/learn/Checker.h"

#include "app/learn/EcmaRegex.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace zorvi {

namespace {

const QString kMet = QStringLiteral("✓ ");
const QString kNotMet = QStringLiteral("✕ ");
const QString kInvalidRule = QStringLiteral("✕ Neplatné pravidlo kontroly: ");
const QString kTagLine = QStringLiteral("✕ Zkontroluj uzavírání HTML značek");
const QString kNoRules = QStringLiteral("✕ Toto zadání zatím nemá pravidlo kontroly.");

const QString kHtmlComment = QStringLiteral("<!--.*?-->");
const QString kBlockComment = QStringLiteral("/\\*.*?\\*/");
const QString kLineComment = QStringLiteral("^\\s*//.*$");

constexpr RegexOptions kDotAll{.ignoreCase = false, .dotAll = true, .multiline = false};
constexpr RegexOptions kMultiLine{.ignoreCase = false, .dotAll = false, .multiline = true};
constexpr RegexOptions kRule{.ignoreCase = true, .dotAll = true, .multiline = false};

// The tags are the matches of <(/?)([A-Za-z][\w:-]*)\b[^>]*> (dot-all, case
// sensitive). One native pass reduces each of them to "<", "/" when closing,
// the name, "/" when self-closing; the stack then runs in C++. The first
// alternative finds exactly those matches: the lazy [^>]*? ends at the same
// first ">" while (\/?) takes a "/" just before it. Everything else goes in
// runs up to the next "<", where no tag can start, or as a "<" at which the
// first alternative failed. Names hold neither "<" nor "/", so the result
// splits without ambiguity.
const QString kTagTokens = QStringLiteral("(<)(/?)([A-Za-z][\\w:-]*)\\b[^>]*?(/?)>[^<]*|[^<]+|<[^<]*");
const QString kTokenize = QStringLiteral("(function (re, s) { return s.replace(re, '$1$2$3$4'); })");

// Steps 0..2 strip the three panes, in the order of Pane; a rule reads its
// pane's outcome.
constexpr int PaneCount = 3;
constexpr int Html = int(Pane::Html), Css = int(Pane::Css), Js = int(Pane::Js);

QString strippedText(const std::vector<StepOutcome> &prior, int pane) {
    if (pane < 0)
        return QString();
    const StepOutcome &o = prior[size_t(pane)];
    if (o.status != RegexStatus::Ok)
        throw RegexFault{QStringLiteral("comment stripping failed: ") + o.error};
    return o.value.toString();
}

// Tag names hold only ASCII letters, digits, "_", ":" and "-".
char asciiLower(QChar c) {
    const char16_t u = c.unicode();
    return char(u >= u'A' && u <= u'Z' ? u + 32 : u);
}

bool sameName(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

bool isVoidElement(QStringView name) {
    static constexpr std::string_view voids[] = {"area", "base",  "br",   "col",   "embed",  "hr",    "img",
                                                 "input", "link", "meta", "param", "source", "track", "wbr"};
    if (name.size() > 6)
        return false;
    char lower[6];
    for (qsizetype i = 0; i < name.size(); ++i)
        lower[i] = asciiLower(name[i]);
    const std::string_view n(lower, size_t(name.size()));
    return std::find(std::begin(voids), std::end(voids), n) != std::end(voids);
}

// Tokens as made by kTagTokens: "<" [ "/" ] name [ "/" ], one after the other.
bool tokensBalanced(const QString &tokens) {
    std::vector<QStringView> stack;
    const QStringView all(tokens);
    qsizetype at = all.indexOf(u'<');
    while (at >= 0) {
        const qsizetype next = all.indexOf(u'<', at + 1);
        QStringView token = all.mid(at + 1, (next < 0 ? all.size() : next) - at - 1);
        at = next;
        const bool closing = token.startsWith(u'/');
        const bool selfClosing = token.endsWith(u'/');
        if (selfClosing)
            continue;
        const QStringView name = closing ? token.mid(1) : token;
        if (isVoidElement(name))
            continue;
        if (!closing)
            stack.push_back(name);
        else if (!stack.empty() && sameName(stack.back(), name))
            stack.pop_back();
        else
            return false;
    }
    return stack.empty();
}

struct Rule {
    QString label;
    int pane = -1;
    QString pattern;
    bool gaveUp = false; // overran its budget on this very text before
};

// Work that overran its time budget, by what it was and the text it ran on.
// Checking the same text again does not start it anew: the helper that was
// given up may still be busy with it, and every new start would add one more.
class Runaways {
public:
    bool empty() const { return m_seen.isEmpty(); }
    bool contains(const QString &what, const QString &text) const {
        auto it = m_seen.constFind(what);
        return it != m_seen.constEnd() && it->contains(fingerprint(text));
    }
    void insert(const QString &what, const QString &text) {
        if (m_seen.size() >= 256)
            m_seen.clear();
        m_seen[what].insert(fingerprint(text));
    }

private:
    static QString fingerprint(const QString &text) {
        return QString::number(text.size()) + u':' + QString::number(qHash(text, 0x5a0e1u));
    }
    QHash<QString, QSet<QString>> m_seen;
};

thread_local Runaways t_runaways;

QString stripKey(int pane) { return QStringLiteral("strip:") + QString::number(pane); }
QString ruleKey(const QString &pattern) { return QStringLiteral("rule:") + pattern; }
const QString kTagsKey = QStringLiteral("tags");

struct GaveUp {
    std::array<bool, PaneCount> strip{};
    bool tags = false;
    bool any() const { return tags || strip[Html] || strip[Css] || strip[Js]; }
};

[[noreturn]] void refuse() { throw RegexFault{QStringLiteral("overran its time budget on this text before")}; }

using Verdict = RuleVerdict;

struct Verdicts {
    std::vector<Verdict> rules;
    bool tagsBalanced = true;
};

// The whole check in one engine call: stripping, every rule, the tag tokens.
// Arguments: the three texts, the three comment patterns, the tag pattern (or
// undefined), then per rule its compiled pattern (undefined when invalid) and
// pane. Result: one character per rule ("1" met, "0" not met, "x" invalid),
// then the tag tokens.
const QString kEvaluate = QStringLiteral(R"JS(
(function (html, css, js, htmlComment, blockComment, lineComment, tags) {
  var texts = [html.replace(htmlComment, ''), css.replace(blockComment, ''),
               js.replace(blockComment, '').replace(lineComment, '')];
  var out = '';
  for (var i = 7; i < arguments.length; i += 2) {
    var re = arguments[i], pane = arguments[i + 1];
    out += re ? (re.test(pane >= 0 ? texts[pane] : '') ? '1' : '0') : 'x';
  }
  return tags ? out + texts[0].replace(tags, '$1$2$3$4') : out;
})
)JS");

std::optional<Verdicts> evaluateAtOnce(const std::vector<Rule> &rules, const CodeFiles &files, bool tagCheck) {
    std::vector<RegexStep> steps;
    steps.push_back([rules, files, tagCheck](RegexContext &c, const auto &) {
        QVariantList args{files.html,
                          files.css,
                          files.js,
                          c.regex(kHtmlComment, kDotAll, true),
                          c.regex(kBlockComment, kDotAll, true),
                          c.regex(kLineComment, kMultiLine, true),
                          tagCheck ? c.regex(kTagTokens, kDotAll, true) : QVariant()};
        for (const Rule &rule : rules) {
            QVariant re;
            try {
                if (!rule.gaveUp)
                    re = c.regex(rule.pattern, kRule, false);
            } catch (const RegexFault &) {
            }
            args << re << rule.pane;
        }
        return c.call(kEvaluate, args);
    });
    const StepOutcome out = runRegexSteps(std::move(steps)).front();
    if (out.status != RegexStatus::Ok)
        return std::nullopt;
    const QString values = out.value.toString();
    if (values.size() < qsizetype(rules.size()))
        return std::nullopt;
    Verdicts v;
    for (qsizetype i = 0; i < qsizetype(rules.size()); ++i) {
        const QChar r = values[i];
        v.rules.push_back(r == u'1' ? Verdict::Met : r == u'0' ? Verdict::NotMet : Verdict::Invalid);
    }
    if (tagCheck)
        v.tagsBalanced = tokensBalanced(values.sliced(qsizetype(rules.size())));
    return v;
}

// Step by step, each within its own time budget: a rule that runs away costs
// only its own line.
Verdicts evaluateStepwise(const std::vector<Rule> &rules, const CodeFiles &files, bool tagCheck, GaveUp gaveUp) {
    std::vector<RegexStep> steps;
    steps.reserve(PaneCount + rules.size() + 1);
    steps.push_back([html = files.html, skip = gaveUp.strip[Html]](RegexContext &c, const auto &) {
        if (skip)
            refuse();
        return QVariant(c.replaceAll(kHtmlComment, kDotAll, html, QString()));
    });
    steps.push_back([css = files.css, skip = gaveUp.strip[Css]](RegexContext &c, const auto &) {
        if (skip)
            refuse();
        return QVariant(c.replaceAll(kBlockComment, kDotAll, css, QString()));
    });
    steps.push_back([js = files.js, skip = gaveUp.strip[Js]](RegexContext &c, const auto &) {
        if (skip)
            refuse();
        const QString noBlocks = c.replaceAll(kBlockComment, kDotAll, js, QString());
        return QVariant(c.replaceAll(kLineComment, kMultiLine, noBlocks, QString()));
    });
    for (const Rule &rule : rules) {
        steps.push_back([pane = rule.pane, pattern = rule.pattern, skip = rule.gaveUp](
                            RegexContext &c, const std::vector<StepOutcome> &prior) {
            if (skip)
                refuse();
            return QVariant(c.search(pattern, kRule, strippedText(prior, pane)));
        });
    }
    if (tagCheck) {
        steps.push_back([skip = gaveUp.tags](RegexContext &c, const std::vector<StepOutcome> &prior) {
            if (skip)
                refuse();
            const QString html = strippedText(prior, Html);
            return c.call(kTokenize, {c.regex(kTagTokens, kDotAll, true), html});
        });
    }
    const std::vector<StepOutcome> outcomes = runRegexSteps(std::move(steps));

    const QString *paneTexts[PaneCount] = {&files.html, &files.css, &files.js};
    for (int pane = 0; pane < PaneCount; ++pane)
        if (outcomes[size_t(pane)].status == RegexStatus::Exhausted)
            t_runaways.insert(stripKey(pane), *paneTexts[pane]);
    Verdicts v;
    for (size_t i = 0; i < rules.size(); ++i) {
        const StepOutcome &o = outcomes[PaneCount + i];
        if (o.status == RegexStatus::Exhausted)
            t_runaways.insert(ruleKey(rules[i].pattern), rules[i].pane < 0 ? QString() : *paneTexts[rules[i].pane]);
        v.rules.push_back(o.status != RegexStatus::Ok ? Verdict::Invalid
                          : o.value.toBool()          ? Verdict::Met
                                                      : Verdict::NotMet);
    }
    if (tagCheck) {
        // A scan that could not finish cannot vouch for the nesting either.
        const StepOutcome &o = outcomes.back();
        if (o.status == RegexStatus::Exhausted)
            t_runaways.insert(kTagsKey, files.html);
        v.tagsBalanced = o.status == RegexStatus::Ok && tokensBalanced(o.value.toString());
    }
    return v;
}

LessonCheck evaluate(const Lesson &lesson, const CodeFiles &files, bool atOnce) {
    std::vector<Rule> rules;
    rules.reserve(lesson.validation.size());
    for (const ValidationRule &r : lesson.validation)
        rules.push_back(Rule{r.label, r.pane ? int(*r.pane) : -1, r.pattern});
    const bool tagCheck = lesson.mode == u"HTML";

    GaveUp gaveUp;
    if (!t_runaways.empty()) {
        const QString *paneTexts[PaneCount] = {&files.html, &files.css, &files.js};
        for (int pane = 0; pane < PaneCount; ++pane)
            gaveUp.strip[size_t(pane)] = t_runaways.contains(stripKey(pane), *paneTexts[pane]);
        gaveUp.tags = tagCheck && t_runaways.contains(kTagsKey, files.html);
        for (Rule &rule : rules)
            rule.gaveUp = t_runaways.contains(ruleKey(rule.pattern), rule.pane < 0 ? QString() : *paneTexts[rule.pane]);
    }

    // Usually one engine call does it all; when that call fails or overruns,
    // the check is repeated step by step so that only the bad part is lost.
    std::optional<Verdicts> verdicts;
    if (atOnce && !gaveUp.any())
        verdicts = evaluateAtOnce(rules, files, tagCheck);
    if (!verdicts)
        verdicts = evaluateStepwise(rules, files, tagCheck, gaveUp);

    LessonCheck check;
    check.rules.reserve(rules.size());
    for (size_t i = 0; i < rules.size(); ++i)
        check.rules.push_back({rules[i].label, verdicts->rules[i]});
    check.tagsChecked = tagCheck;
    check.tagsBalanced = !tagCheck || verdicts->tagsBalanced;
    return check;
}

} // namespace

LessonCheck evaluateLesson(const Lesson &lesson, const CodeFiles &files) { return evaluate(lesson, files, true); }

LessonCheck evaluateLessonStepByStep(const Lesson &lesson, const CodeFiles &files) {
    return evaluate(lesson, files, false);
}

bool LessonCheck::passed() const {
    return !rules.empty() && tagsBalanced &&
           std::all_of(rules.begin(), rules.end(), [](const RuleResult &r) { return r.verdict == RuleVerdict::Met; });
}

QStringList LessonCheck::lines() const {
    QStringList lines;
    for (const RuleResult &r : rules) {
        switch (r.verdict) {
        case RuleVerdict::Met: lines.append(kMet + r.label); break;
        case RuleVerdict::NotMet: lines.append(kNotMet + r.label); break;
        case RuleVerdict::Invalid: lines.append(kInvalidRule + r.label); break;
        }
    }
    if (!tagsBalanced)
        lines.append(kTagLine);
    if (lines.isEmpty())
        lines.append(kNoRules);
    return lines;
}

} // namespace zorvi
