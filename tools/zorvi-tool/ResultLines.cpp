/*
 * Writes a list of strings as one compact JSON array, escaping by hand so that unpaired surrogates
 * survive, which a plain UTF-8 conversion would replace.
 */
#include "tools/zorvi-tool/ResultLines.h"

#include <cstdio>

namespace zorvi::tool {

namespace {

// JSON text of a UTF-16 string; a lone surrogate is kept as its \u escape.
void appendJsonString(std::string &out, const QString &s) {
    out += '"';
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        char buf[8];
        if (c == u'"' || c == u'\\') {
            out += '\\';
            out += char(c);
        } else if (c == u'\n') {
            out += "\\n";
        } else if (c == u'\r') {
            out += "\\r";
        } else if (c == u'\t') {
            out += "\\t";
        } else if (c < 0x20) {
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
            out += buf;
        } else if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            // Both halves must be converted together to give one four-byte UTF-8 sequence; the
            // extra step of i then skips the low half.
            out += QStringView(s).mid(i, 2).toUtf8().toStdString();
            ++i;
        } else if (QChar::isSurrogate(c)) {
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
            out += buf;
        } else {
            out += QStringView(s).mid(i, 1).toUtf8().toStdString();
        }
    }
    out += '"';
}

} // namespace

std::string resultLinesJson(const QStringList &lines) {
    std::string out = "[";
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i)
            out += ',';
        appendJsonString(out, lines[i]);
    }
    out += ']';
    return out;
}

} // namespace zorvi::tool
