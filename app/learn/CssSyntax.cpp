/*
 * Scans a style sheet once from start to end and returns the line of whatever is still open there.
 * Comments, strings, escapes and bare url( contents are stepped over as units, so brackets inside
 * them never reach the stack of open blocks. An unfinished comment, string or url returns its own
 * first line at once, as it lies inside every block still on the stack; otherwise the top of the
 * stack gives the answer.
 */
#include "app/learn/CssSyntax.h"

#include <vector>

namespace zorvi {

namespace {

struct Open {
    QChar closer;
    int line;
};

bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'-' || c == u'_' || c.unicode() >= 0x80; }

// Whether the "(" at `at` opens url( ... ) with an unquoted address, whose
// contents are not tokens (quotes and brackets in it are just characters).
bool opensBareUrl(QStringView css, qsizetype at) {
    if (at < 3 || css.mid(at - 3, 3).compare(u"url", Qt::CaseInsensitive) != 0)
        return false;
    // In a longer name such as myurl( the bracket is an ordinary one and goes on the stack.
    if (at >= 4 && (isNameChar(css[at - 4]) || css[at - 4] == u'\\'))
        return false;
    qsizetype i = at + 1;
    while (i < css.size() && css[i].isSpace())
        ++i;
    return i >= css.size() || (css[i] != u'"' && css[i] != u'\'');
}

} // namespace

std::optional<int> unclosedCssLine(QStringView css) {
    std::vector<Open> open;
    int line = 1;
    const qsizetype n = css.size();
    // Steps over one character, counting CR LF, CR and LF as one line break each.
    auto step = [&](qsizetype &i) {
        const QChar c = css[i++];
        // The CR of a CR LF pair is passed without counting, and the LF after it adds the one
        // line.
        if (c == u'\n' || (c == u'\r' && (i >= n || css[i] != u'\n')))
            ++line;
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = css[i];
        if (c == u'/' && i + 1 < n && css[i + 1] == u'*') {
            const int start = line;
            const qsizetype end = css.indexOf(u"*/", i + 2);
            if (end < 0)
                return start;
            // Going one character at a time, rather than jumping to the end, keeps the line count
            // right across a long comment.
            while (i < end + 2)
                step(i);
        } else if (c == u'"' || c == u'\'') {
            const int start = line;
            step(i);
            for (;;) {
                if (i >= n || css[i] == u'\n' || css[i] == u'\r' || css[i] == u'\f')
                    return start;
                if (css[i] == c) {
                    ++i;
                    break;
                }
                if (css[i] == u'\\' && i + 1 < n)
                    step(i); // an escaped character, also an escaped line break
                step(i);
            }
        } else if (c == u'\\') {
            step(i);
            if (i < n)
                step(i);
        } else if (c == u'(' && opensBareUrl(css, i)) {
            const int start = line;
            step(i);
            for (;;) {
                if (i >= n)
                    return start;
                if (css[i] == u')') {
                    ++i;
                    break;
                }
                if (css[i] == u'\\' && i + 1 < n)
                    step(i);
                step(i);
            }
        } else {
            // Only a bracket that fits the top of the stack closes anything: in "{ ( }" the "}" is
            // passed over and the "(" is reported.
            if (c == u'{')
                open.push_back({u'}', line});
            else if (c == u'(')
                open.push_back({u')', line});
            else if (c == u'[')
                open.push_back({u']', line});
            else if (!open.empty() && c == open.back().closer)
                open.pop_back();
            step(i);
        }
    }
    if (open.empty())
        return std::nullopt;
    return open.back().line;
}

} // namespace zorvi
