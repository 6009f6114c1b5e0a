#pragma once

// The HTML tokenizer: every state of the standard's tokenization, character
// references with the full table of named references. Text comes out in
// runs, not character by character; names and values are gathered in
// buffers that are reused from token to token.

#include "app/learn/HtmlTree.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zorvi {

struct HtmlToken {
    enum class Type : uint8_t { doctype, startTag, endTag, comment, characters, endOfFile };
    Type type = Type::endOfFile;
    HtmlTag tag = HtmlTag::unknown;
    bool selfClosing = false;
    std::string_view name; // tag name (lower case), doctype name
    std::string_view data; // characters, comment data
    std::span<const HtmlAttribute> attributes;
    // Doctype only.
    bool forceQuirks = false;
    bool hasName = false;
    bool hasPublicId = false;
    bool hasSystemId = false;
    std::string_view publicId;
    std::string_view systemId;
};

class HtmlTokenSink {
public:
    virtual void process(HtmlToken &token) = 0;
    // Whether the adjusted current node is an element outside the HTML
    // namespace (CDATA sections are only read there).
    virtual bool inForeignContent() const = 0;

protected:
    ~HtmlTokenSink() = default;
};

class HtmlTokenizer {
public:
    enum class State : uint8_t {
        data, rcdata, rawtext, scriptData, plaintext, tagOpen, endTagOpen, tagName, rcdataLessThan, rcdataEndTagOpen,
        rcdataEndTagName, rawtextLessThan, rawtextEndTagOpen, rawtextEndTagName, scriptDataLessThan,
        scriptDataEndTagOpen, scriptDataEndTagName, scriptDataEscapeStart, scriptDataEscapeStartDash,
        scriptDataEscaped, scriptDataEscapedDash, scriptDataEscapedDashDash, scriptDataEscapedLessThan,
        scriptDataEscapedEndTagOpen, scriptDataEscapedEndTagName, scriptDataDoubleEscapeStart,
        scriptDataDoubleEscaped, scriptDataDoubleEscapedDash, scriptDataDoubleEscapedDashDash,
        scriptDataDoubleEscapedLessThan, scriptDataDoubleEscapeEnd, beforeAttributeName, attributeName,
        afterAttributeName, beforeAttributeValue, attributeValueDoubleQuoted, attributeValueSingleQuoted,
        attributeValueUnquoted, afterAttributeValueQuoted, selfClosingStartTag, bogusComment, markupDeclarationOpen,
        commentStart, commentStartDash, comment, commentLessThan, commentLessThanBang, commentLessThanBangDash,
        commentLessThanBangDashDash, commentEndDash, commentEnd, commentEndBang, doctype, beforeDoctypeName,
        doctypeName, afterDoctypeName, afterDoctypePublicKeyword, beforeDoctypePublicId, doctypePublicIdDoubleQuoted,
        doctypePublicIdSingleQuoted, afterDoctypePublicId, betweenDoctypePublicAndSystemIds,
        afterDoctypeSystemKeyword, beforeDoctypeSystemId, doctypeSystemIdDoubleQuoted, doctypeSystemIdSingleQuoted,
        afterDoctypeSystemId, bogusDoctype, cdataSection, cdataSectionBracket, cdataSectionEnd,
    };

    // `input` must have its newlines normalised (no CR).
    HtmlTokenizer(std::string_view input, HtmlTokenSink &sink) : m_input(input), m_sink(sink) {}

    void run();
    // Set by the tree builder after it has taken a start tag.
    void setState(State state) { m_state = state; }

private:
    void emitText();
    void emitTag();
    void emitComment();
    void emitDoctype();
    void emitEndOfFile();
    // The input ends inside a doctype or a comment: emit it, then the end.
    void endInDoctype();
    void endInComment();
    void appendText(std::string_view text) { m_text.append(text); }
    void startTag(bool end);
    void startAttribute();
    void finishAttributeName();
    bool appropriateEndTag() const;
    // Consumes a character reference after '&' into `out`.
    void characterReference(std::string &out, bool inAttribute);
    void appendLowerName(std::string &out, const char *from, const char *to);

    std::string_view m_input;
    const char *m_p = nullptr;
    const char *m_end = nullptr;
    HtmlTokenSink &m_sink;
    State m_state = State::data;

    std::string m_text; // pending character data
    // The tag being read.
    bool m_endTag = false;
    bool m_selfClosing = false;
    std::string m_tagName;
    HtmlTag m_lastStartTag = HtmlTag::unknown;
    struct PendingAttribute {
        uint32_t nameBegin, nameSize, valueBegin, valueSize;
        bool duplicate;
    };
    std::string m_attributeText;
    std::vector<PendingAttribute> m_pending;
    std::vector<HtmlAttribute> m_attributes;
    struct NameHash {
        const HtmlTokenizer *self;
        size_t operator()(uint32_t index) const;
    };
    struct NameEqual {
        const HtmlTokenizer *self;
        bool operator()(uint32_t a, uint32_t b) const;
    };
    std::unordered_set<uint32_t, NameHash, NameEqual> m_names{0, NameHash{this}, NameEqual{this}};
    std::string_view pendingName(uint32_t index) const {
        return std::string_view(m_attributeText).substr(m_pending[index].nameBegin, m_pending[index].nameSize);
    }
    // Comment or doctype being read.
    std::string m_comment;
    std::string m_doctypeName;
    std::string m_publicId;
    std::string m_systemId;
    bool m_forceQuirks = false;
    bool m_hasDoctypeName = false;
    bool m_hasPublicId = false;
    bool m_hasSystemId = false;
    // The temporary buffer of script-data double escapes and end tag names.
    std::string m_buffer;
};

} // namespace zorvi
