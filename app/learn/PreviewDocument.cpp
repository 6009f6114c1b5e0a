#include "app/learn/PreviewDocument.h"

#include "app/learn/HtmlSerializer.h"

#include <gumbo.h>

#include <string>
#include <string_view>
#include <vector>

namespace zorvi {

namespace {

const GumboNode *htmlChild(const GumboNode *parent, GumboTag tag) {
    const GumboVector &children = parent->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto *child = static_cast<const GumboNode *>(children.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == tag &&
            child->v.element.tag_namespace == GUMBO_NAMESPACE_HTML)
            return child;
    }
    return nullptr;
}

// What the document reports as its body: the first body or frameset child of html.
bool reportsBody(const GumboNode *html) {
    return htmlChild(html, GUMBO_TAG_BODY) || htmlChild(html, GUMBO_TAG_FRAMESET);
}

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
// that nothing in it can close the element it is put in.
void appendGuarded(std::string &out, std::string_view text, std::string_view lowerClose) {
    size_t run = 0;
    for (size_t at = text.find("</"); at != std::string_view::npos; at = text.find("</", at + 1)) {
        if (!startsWithIgnoringCase(text, at, lowerClose))
            continue;
        out.append(text.substr(run, at - run));
        out.append("<\\/");
        out.append(lowerClose.substr(2));
        run = at + lowerClose.size();
    }
    out.append(text.substr(run));
}

std::string_view view(const QByteArray &bytes) { return {bytes.constData(), size_t(bytes.size())}; }

} // namespace

QString buildPreviewDocument(const CodeFiles &files) {
    const QByteArray html = files.html.toUtf8();
    const QByteArray css = files.css.toUtf8();
    const QByteArray js = files.js.toUtf8();

    ParsedHtml doc(view(html));
    const GumboNode *root = doc.documentElement();

    const GumboNode *head = root ? htmlChild(root, GUMBO_TAG_HEAD) : nullptr;
    const GumboNode *body = root ? htmlChild(root, GUMBO_TAG_BODY) : nullptr;

    std::string headStart = "<meta http-equiv=\"Content-Security-Policy\" content=\"";
    headStart.append(previewContentSecurityPolicy);
    headStart.append("\">");

    std::string headEnd = "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><style>";
    appendGuarded(headEnd, view(css), "</style");
    headEnd.append("</style>");

    std::string bodyEnd = "<script>";
    appendGuarded(bodyEnd, view(js), "</script");
    bodyEnd.append("</script>");

    // gumbo makes html, head and body for every whole document. Should one be
    // missing, a new element takes the insertions: a head goes first into
    // html, a body last, unless a frameset stands in for it; then the new
    // body stays outside the document and the script with it.
    std::string newHead;
    std::string newBody;
    std::vector<Insertion> insertions;
    if (head) {
        insertions.push_back({head, headStart, headEnd});
    } else if (root) {
        newHead = "<head>" + headStart + headEnd + "</head>";
    }
    if (body) {
        insertions.push_back({body, {}, bodyEnd});
    } else if (root && !reportsBody(root)) {
        newBody = "<body>" + bodyEnd + "</body>";
    }
    if (!newHead.empty() || !newBody.empty())
        insertions.push_back({root, newHead, newBody});

    SerializeOptions options;
    options.keepLeadingNewline = true;
    options.insertions = insertions;

    std::string out = "<!doctype html>\n";
    out.reserve(out.size() + html.size() + html.size() / 8 + headStart.size() + headEnd.size() + bodyEnd.size());
    serializeDocument(doc, options, out);
    return QString::fromStdString(out);
}

} // namespace zorvi
