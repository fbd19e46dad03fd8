/*
 * Builds a node tree from a markup text in one forward pass. Each round of the parse loop gives
 * the text before the next '<' to the innermost open element, then reads the tag up to '>' and
 * closes that element or makes a new one. A stack of open elements decides which parent a new node
 * hangs under, and a stray or unfinished piece ends the parse with false.
 */
#include "imaging/XMLParser.h"

#include <vector>

namespace qor {

namespace {

// A tab is not in the set, so it stays in texts and names.
bool IsTrimmed(wchar_t c) {
    return c == L' ' || c == L'\r' || c == L'\n';
}

std::wstring Trim(const std::wstring& s) {
    std::size_t begin = 0, end = s.size();
    while (begin < end && IsTrimmed(s[begin]))
        ++begin;
    while (end > begin && IsTrimmed(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

// Works in one pass and does not reread its output: "&amp;lt;" gives '&' for the first five
// characters, then "lt;" is copied, so the result is "&lt;" and not "<".
std::wstring DecodeEntities(const std::wstring& s) {
    std::wstring out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (s.compare(i, 5, L"&amp;") == 0) {
            out += L'&';
            i += 5;
        } else if (s.compare(i, 4, L"&lt;") == 0) {
            out += L'<';
            i += 4;
        } else if (s.compare(i, 4, L"&gt;") == 0) {
            out += L'>';
            i += 4;
        } else {
            out += s[i++];
        }
    }
    return out;
}

// Reads the attributes of `text` from `pos` on into `node`; false for a missing quote.
bool ReadAttributes(const std::wstring& text, std::size_t pos, CXMLNode& node) {
    // With `clip id="7" name="x"` and pos 4, the '=' at 7 gives the name "id" and the quotes at 8
    // and 10 the value "7". The search resumes at 11, past the closing quote, so an '=' inside a
    // value is not taken for a separator.
    for (;;) {
        const std::size_t equals = text.find(L'=', pos);
        if (equals == std::wstring::npos)
            return true;
        std::wstring name = Trim(text.substr(pos, equals - pos));
        const std::size_t open = text.find(L'"', equals + 1);
        if (open == std::wstring::npos)
            return false;
        const std::size_t close = text.find(L'"', open + 1);
        if (close == std::wstring::npos)
            return false;
        CXMLNode::AppendAttribute(
            &node, std::make_unique<CXMLAttribute>(
                       CXMLAttribute{std::move(name), text.substr(open + 1, close - open - 1)}));
        pos = close + 1;
    }
}

} // namespace

bool CXMLParser::FilterText(const std::wstring&, std::wstring&) {
    return false;
}

bool CXMLParser::Parse(const wchar_t* input) {
    if (!input)
        return false;
    const std::wstring text(input);
    std::unique_ptr<CXMLNode> root;
    // Elements made while nothing was open belong to no tree; they live until the parse ends.
    std::vector<std::unique_ptr<CXMLNode>> strays;
    // Borrowed pointers: the nodes are owned by their parent, by root or by strays.
    std::vector<CXMLNode*> open;
    std::size_t cursor = 0;

    for (;;) {
        const std::size_t lt = text.find(L'<', cursor);
        if (lt == std::wstring::npos)
            break;
        std::wstring segment = Trim(text.substr(cursor, lt - cursor));
        if (!segment.empty()) {
            if (open.empty())
                return false;
            std::wstring decoded = DecodeEntities(segment);
            std::wstring filtered;
            if (FilterText(decoded, filtered))
                decoded = std::move(filtered);
            open.back()->SetText(std::move(decoded));
        }
        const std::size_t gt = text.find(L'>', lt + 1);
        if (gt == std::wstring::npos)
            return false;
        std::wstring tag = text.substr(lt + 1, gt - lt - 1);
        cursor = gt + 1;
        if (tag.empty())
            return false;
        // A declaration loses its question marks and, without a trailing slash, stays open, so the
        // elements after it become its children.
        if (tag[0] == L'?') {
            std::size_t begin = 0, end = tag.size();
            while (begin < end && tag[begin] == L'?')
                ++begin;
            while (end > begin && tag[end - 1] == L'?')
                --end;
            tag = tag.substr(begin, end - begin);
        } else if (tag[0] == L'/') {
            if (open.empty())
                return false;
            open.pop_back();
            continue;
        }
        bool selfClosing = false;
        // The trim turns "a /" into "a"; a tag without '=' is used whole as the name, so the blank
        // would otherwise stay in it.
        if (!tag.empty() && tag.back() == L'/') {
            selfClosing = true;
            tag.pop_back();
            tag = Trim(tag);
        }
        auto node = std::make_unique<CXMLNode>();
        if (tag.find(L'=') == std::wstring::npos) {
            node->SetName(tag);
        } else {
            const std::size_t gap = tag.find_first_of(L" \r\n");
            // Without a blank the node gets no name and the tag is read as attributes from its
            // start.
            std::size_t attributesFrom = 0;
            if (gap != std::wstring::npos) {
                node->SetName(tag.substr(0, gap));
                attributesFrom = gap;
            }
            if (!ReadAttributes(tag, attributesFrom, *node))
                return false;
        }
        CXMLNode* raw = node.get();
        if (!open.empty())
            CXMLNode::AppendChild(open.back(), std::move(node));
        else if (!root)
            root = std::move(node);
        else
            strays.push_back(std::move(node));
        if (!selfClosing)
            open.push_back(raw);
    }
    // The member is assigned only here, which is why the early returns above leave the old tree
    // alone.
    m_root = std::move(root);
    return m_root != nullptr;
}

} // namespace qor
