#include "app/learn/PreviewDocument.h"

#include "app/learn/HtmlSerializer.h"
#include "app/platform/RunOn.h"

#include <string>
#include <string_view>
#include <vector>

namespace zorvi {

namespace {

bool startsWithIgnoringCase(std::string_view text, size_t at, std::string_view lowerPrefix) {
    if (text.size() - at < lowerPrefix.size())
        return false;
    for (size_t i = 0; i < lowerPrefix.size(); ++i) {
        char c = text[at + i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != lowerPrefix[i])
            return false;
    }
    return true;
}

// Appends `text` with every "</tag" (any letter case) written as "<\/tag", so
// that nothing in it can close the element it is put in. In a script, "<!--"
// becomes "<\!--" as well: by the HTML parser's script data states "<!--"
// followed by "<script" would make the closing tag only end that inner
// "script", and the whole text would then run as one broken script. Inside a
// JavaScript string or regular expression "\!" still reads as "!".
void appendGuarded(std::string &out, std::string_view text, std::string_view lowerClose, bool script) {
    size_t run = 0;
    for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        if (startsWithIgnoringCase(text, at, lowerClose)) {
            out.append(text.substr(run, at - run));
            out.append("<\\/");
            out.append(lowerClose.substr(2));
            run = at + lowerClose.size();
        } else if (script && text.substr(at, 4) == "<!--") {
            out.append(text.substr(run, at - run));
            out.append("<\\!--");
            run = at + 4;
        }
    }
    out.append(text.substr(run));
}

std::string_view view(const QByteArray &bytes) { return {bytes.constData(), size_t(bytes.size())}; }

} // namespace

namespace {

// The document as UTF-8. The learner's text in UTF-8 and the tree are gone
// by the time the caller turns it into a QString, which keeps the peak of
// memory low for big documents.
std::string buildUtf8(const CodeFiles &files) {
    size_t htmlSize = 0;
    const HtmlDocument doc = [&] {
        const QByteArray html = files.html.toUtf8();
        htmlSize = size_t(html.size());
        return parseHtmlDocument(view(html));
    }();
    const QByteArray css = files.css.toUtf8();
    const QByteArray js = files.js.toUtf8();
    const HtmlNodeId root = doc.documentElement();
    const HtmlNodeId head = doc.childElement(root, HtmlTag::head);
    const HtmlNodeId body = doc.childElement(root, HtmlTag::body);

    std::string headStart = "<meta http-equiv=\"Content-Security-Policy\" content=\"";
    headStart.append(previewContentSecurityPolicy);
    headStart.append("\">");

    std::string headEnd = "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><style>";
    appendGuarded(headEnd, view(css), "</style", false);
    headEnd.append("</style>");

    std::string bodyEnd = "<script>";
    appendGuarded(bodyEnd, view(js), "</script", true);
    bodyEnd.append("</script>");

    // The parser makes html, head and body for every whole document. Should
    // one be missing, a new element takes the insertions: a head goes first
    // into html, a body last, unless a frameset stands in for it (what the
    // document reports as its body); then the new body stays outside the
    // document and the script with it.
    std::string newHead;
    std::string newBody;
    std::vector<Insertion> insertions;
    if (head != noHtmlNode) {
        insertions.push_back({head, headStart, headEnd});
    } else if (root != noHtmlNode) {
        newHead = "<head>" + headStart + headEnd + "</head>";
    }
    if (body != noHtmlNode) {
        insertions.push_back({body, {}, bodyEnd});
    } else if (root != noHtmlNode && doc.childElement(root, HtmlTag::frameset) == noHtmlNode) {
        newBody = "<body>" + bodyEnd + "</body>";
    }
    if (!newHead.empty() || !newBody.empty())
        insertions.push_back({root, newHead, newBody});

    SerializeOptions options;
    options.keepLeadingNewline = true;
    options.insertions = insertions;

    std::string out = "<!doctype html>\n";
    // Implied end tags and references make the text grow; room reserved
    // but never written costs no memory, while growing the text once would
    // hold two copies of it.
    out.reserve(out.size() + htmlSize + htmlSize / 2 + headStart.size() + headEnd.size() + bodyEnd.size());
    serializeDocument(doc, options, out);
    return out;
}

} // namespace

QString buildPreviewDocument(const CodeFiles &files) { return QString::fromStdString(buildUtf8(files)); }

QFuture<QString> buildPreviewDocumentOffThread(CodeFiles files) {
    return runOn<QString>(*QThreadPool::globalInstance(), [files = std::move(files)] { return buildPreviewDocument(files); });
}

} // namespace zorvi
