/*
 * Parsing keeps the document as one wide text and records where each element's tags stand.
 * LoadDocument starts ParseElement on slot 0, which stands for the document, and ParseElement
 * calls itself for each child and links the results as first child and next siblings. Since slot 0
 * is never an element, index 0 means "none" throughout. The Find, Enter and Leave methods then
 * only move the parent, current and child indexes over those records, and GetElementText cuts the
 * data out of the text on demand, so a document must be loaded before navigation finds anything.
 */
#include "notices/Markup.h"

#include "imaging/XMLNumbers.h"

#include <algorithm>
#include <cwchar>

namespace QorID {

namespace {

bool IsSpace(wchar_t ch) {
    return ch == L' ' || ch == L'\t' || ch == L'\n' || ch == L'\r';
}

bool IsDelimiter(wchar_t ch) {
    // wcschr also finds the terminator of its own string, so a zero character would count as a
    // delimiter without the second test.
    return std::wcschr(L"<>=\\/?!", ch) != nullptr && ch != L'\0';
}

// The text with the element's name in place of "%s"; never used as a format.
std::wstring WithName(const wchar_t* error, const std::wstring& name) {
    std::wstring text = error;
    // Only the first "%s" is replaced; a message without one is returned unchanged.
    if (const size_t at = text.find(L"%s"); at != std::wstring::npos)
        text.replace(at, 2, name);
    return text;
}

struct NamedEntity {
    const wchar_t* text;
    wchar_t character;
};
constexpr NamedEntity kEntities[] = {
    {L"&lt;", L'<'}, {L"&amp;", L'&'}, {L"&gt;", L'>'}, {L"&apos;", L'\''}, {L"&quot;", L'"'}};

struct NumericRef {
    int code;
    const wchar_t* text;
};
// Both directions use this table, so a character added here is escaped and also restored.
constexpr NumericRef kNumericRefs[] = {{38, L"&#038;"}, {60, L"&#060;"}, {62, L"&#062;"},
                                       {34, L"&#034;"}, {39, L"&#039;"}, {32, L"&#032;"}};

} // namespace

std::int32_t CMarkup::Find(const wchar_t* what, std::int32_t from) const {
    const size_t at = m_document.find(what, static_cast<size_t>(from));
    return at == std::wstring::npos ? -1 : static_cast<std::int32_t>(at);
}

// Skips leading white space, then takes a quoted text, a single delimiter or a run of other
// characters. In "<a b='c'>" read from 1 the tokens are "a", "b", "=", "'c'" and ">". False means
// that only white space was left.
bool CMarkup::ReadToken(std::int32_t from, Token& token) const {
    const auto length = static_cast<std::int32_t>(m_document.size());
    std::int32_t at = from;
    while (at < length && IsSpace(m_document[at]))
        ++at;
    if (at >= length)
        return false;
    token.start = at;
    const wchar_t first = m_document[at];
    if (first == L'"' || first == L'\'') {
        token.quoted = true;
        std::int32_t end = at + 1;
        while (end < length && m_document[end] != first)
            ++end;
        // An unclosed quote takes the rest of the document as its token.
        token.end = end < length ? end + 1 : length;
        return true;
    }
    token.quoted = false;
    if (IsDelimiter(first)) {
        token.end = at + 1;
        return true;
    }
    std::int32_t end = at;
    while (end < length && !IsSpace(m_document[end]) && !IsDelimiter(m_document[end]))
        ++end;
    token.end = end;
    return true;
}

// The name may go on after the matched part, but only with a space, "=", "/" or "[". Token "item"
// thus matches the names "item" and "item/x" but not "items", and the token "items" does not match
// "item".
bool CMarkup::TokenMatches(const Token& token, const wchar_t* name) const {
    if (!name || !*name)
        return true;
    const std::int32_t count = token.end - token.start;
    for (std::int32_t i = 0; i < count; ++i) {
        if (name[i] == L'\0' || name[i] != m_document[token.start + i])
            return false;
    }
    const wchar_t next = name[count];
    return next == L'\0' || std::wcschr(L" =/[", next) != nullptr;
}

bool CMarkup::ElementMatches(int index, const wchar_t* name) const {
    Token token;
    return ReadToken(m_elements[index].startLeft + 1, token) && TokenMatches(token, name);
}

std::wstring CMarkup::GetElementName(int index) const {
    if (index <= 0 || index >= m_freePos)
        return {};
    Token token;
    if (!ReadToken(m_elements[index].startLeft + 1, token))
        return {};
    return m_document.substr(token.start, token.end - token.start);
}

bool CMarkup::LoadDocument(const wchar_t* text) {
    m_freePos = 1;
    m_parentPos = m_currentPos = m_childPos = m_nodeKind = 0;
    m_document = text ? text : L"";
    m_error.clear();
    // One slot for every 64 characters plus 8 is only a first guess, 108 for 6400 characters;
    // ParseElement grows the vector when it runs out. Slots left from a longer document are
    // reused, which is why m_freePos and not the vector's size bounds the valid indexes.
    const size_t wanted = m_document.size() / 64 + 8;
    if (m_elements.size() < wanted)
        m_elements.resize(wanted);
    if (!m_document.empty()) {
        m_elements[0] = ElemPos{};
        const std::int32_t root = ParseElement(0);
        // 0 means that an end tag came before any element, so it is no more a document than -1 is.
        if (root > 0) {
            m_elements[0].firstChild = root;
            return true;
        }
    }
    // The failed parse moved slot 0's scan position and left slots behind. Clearing both makes
    // navigation find nothing and the index checks reject every element.
    m_elements[0] = ElemPos{};
    m_freePos = 1;
    return false;
}

// Gives back the slot its caller took and returns the -1 that ParseElement passes on. Outer levels
// return -1 without calling this again, so the message of the innermost error stays.
std::int32_t CMarkup::Fail(const wchar_t* error, const std::wstring& name) {
    m_error = WithName(error, name);
    --m_freePos;
    return -1;
}

// `at` is the "<" of a processing instruction, comment, CDATA section or declaration; on success
// `after` is the position just behind its end.
bool CMarkup::SkipSpecialNode(std::int32_t at, std::int32_t& after) const {
    if (at + 2 >= static_cast<std::int32_t>(m_document.size()))
        return false;
    const wchar_t kind = m_document[at + 1];
    const wchar_t next = m_document[at + 2];
    const auto closeAt = [&](const wchar_t* closing) {
        const std::int32_t found = Find(closing, at + 2);
        if (found < 0)
            return false;
        after = found + static_cast<std::int32_t>(std::wcslen(closing));
        return true;
    };
    if (kind == L'?')
        return closeAt(L"?>");
    if (next == L'-')
        return closeAt(L"-->");
    if (next == L'[')
        return closeAt(L"]]>");
    // A declaration: its internal subset in brackets may hold ">" of its own.
    int depth = 0;
    Token token;
    for (std::int32_t from = at + 2; ReadToken(from, token); from = token.end) {
        // A ">" or bracket inside a quoted value must not end the declaration or change the depth.
        if (token.quoted)
            continue;
        // Brackets are no delimiters, so they may be part of a longer token and are counted
        // character by character. In "<!DOCTYPE a [<!ENTITY b 'c'>]>" the first ">" is met at
        // depth 1 and passed over; "]" brings the depth back to 0 and the last ">" ends the node.
        for (std::int32_t i = token.start; i < token.end; ++i) {
            if (m_document[i] == L'[')
                ++depth;
            else if (m_document[i] == L']')
                --depth;
        }
        if (m_document[token.start] == L'>' && depth <= 0) {
            after = token.end;
            return true;
        }
    }
    return false;
}

// Parses the next element inside `parent`, starting at the parent's endLeft, which serves as the
// scan position until the parent's own end tag is known. Returns the new index, 0 when an end tag
// comes first (the parent has no more children), or -1 on an error. Records are reached by index
// throughout, because the recursive calls may resize the vector and a held reference would dangle.
std::int32_t CMarkup::ParseElement(std::int32_t parent) {
    if (m_freePos >= static_cast<std::int32_t>(m_elements.size()))
        m_elements.resize(m_elements.size() + std::max<size_t>(1, m_elements.size() / 2));
    const std::int32_t index = m_freePos++;
    m_elements[index] = ElemPos{};
    m_elements[index].startLeft = m_elements[parent].endLeft;
    m_elements[index].parent = parent;

    Token name;
    while (true) {
        const std::int32_t open = Find(L"<", m_elements[parent].endLeft);
        if (open < 0)
            return Fail(L"Element tag not found", {});
        // Left on this "<" so that, if it opens an end tag, the caller finds that same tag again
        // from its endLeft.
        m_elements[parent].endLeft = open;
        m_elements[index].startLeft = open;
        if (!ReadToken(open + 1, name))
            return Fail(L"Abrupt end within tag", {});
        if (name.quoted)
            return Fail(L"Tag starts with quote", {});
        const wchar_t first = m_document[name.start];
        if (first == L'?' || first == L'!') {
            std::int32_t after = 0;
            if (!SkipSpecialNode(open, after))
                return Fail(L"Invalid node", {});
            m_elements[parent].endLeft = after;
            continue;
        }
        if (first == L'/') {
            // No element begins here, so the slot taken above goes back and the next sibling of
            // the parent gets it.
            --m_freePos;
            return 0;
        }
        break;
    }
    const std::wstring elementName = m_document.substr(name.start, name.end - name.start);
    const std::int32_t startRight = Find(L">", name.end);
    if (startRight < 0)
        return Fail(L"End of tag not found", elementName);
    m_elements[index].startRight = startRight;
    // In "<a/>" the "/" is at 2 and ">" at 3, giving endLeft 2 and both right ends 3.
    // GetElementText recognises an empty-element tag by those equal right ends.
    if (m_document[startRight - 1] == L'/') {
        m_elements[index].endLeft = startRight - 1;
        m_elements[index].endRight = startRight;
        return index;
    }

    m_elements[index].endLeft = startRight + 1;
    std::int32_t previous = 0;
    while (true) {
        const std::int32_t child = ParseElement(index);
        if (child < 0)
            return -1;
        if (child == 0)
            break;
        // The first child hangs on the element, each later one on the child before it, which keeps
        // document order.
        if (previous == 0)
            m_elements[index].firstChild = child;
        else
            m_elements[previous].nextSibling = child;
        previous = child;
        // The search for the next child starts behind this child's last ">"; otherwise its own
        // tags would be read again.
        m_elements[index].endLeft = m_elements[child].endRight + 1;
    }

    const std::int32_t endOpen = Find(L"<", m_elements[index].endLeft);
    if (endOpen < 0)
        return Fail(L"End tag of %s element not found", elementName);
    m_elements[index].endLeft = endOpen;
    Token token;
    int count = 0;
    // The end tag must read "/", then the element's name; anything between the name and ">" is
    // passed over.
    for (std::int32_t from = endOpen + 1; ReadToken(from, token); from = token.end) {
        ++count;
        const bool isClose = !token.quoted && m_document[token.start] == L'>';
        if (count == 1 && (token.quoted || m_document[token.start] != L'/'))
            return Fail(L"Expecting end tag of element %s", elementName);
        if (count == 2 && (isClose || !TokenMatches(token, elementName.c_str())))
            return Fail(L"End tag does not correspond to %s", elementName);
        if (isClose) {
            m_elements[index].endRight = token.start;
            return index;
        }
    }
    return Fail(L"End tag not completed for element %s", elementName);
}

// Starts behind the current element, or at the level's first element when there is none. A failed
// search moves nothing, so another name can be tried from the same place.
bool CMarkup::FindNextElement(const wchar_t* name) {
    std::int32_t at =
        m_currentPos ? m_elements[m_currentPos].nextSibling : m_elements[m_parentPos].firstChild;
    for (; at; at = m_elements[at].nextSibling) {
        if (ElementMatches(at, name)) {
            m_currentPos = at;
            m_childPos = 0;
            m_nodeKind = 1;
            return true;
        }
    }
    return false;
}

bool CMarkup::FindNextChild(const wchar_t* name) {
    // Without a current element the first one of the level is taken, so a search for children
    // works right after LoadDocument.
    if (m_currentPos == 0 && !FindNextElement(nullptr))
        return false;
    std::int32_t at =
        m_childPos ? m_elements[m_childPos].nextSibling : m_elements[m_currentPos].firstChild;
    for (; at; at = m_elements[at].nextSibling) {
        if (ElementMatches(at, name)) {
            m_childPos = at;
            m_currentPos = m_elements[at].parent;
            m_parentPos = m_elements[m_currentPos].parent;
            return true;
        }
    }
    return false;
}

// The child found last becomes the current element, and the next FindNextElement goes on behind
// it. If no child was found yet, there is no current element and that search begins at the first
// child.
void CMarkup::EnterElement() {
    if (m_nodeKind != 1 || m_currentPos == 0)
        return;
    m_parentPos = m_currentPos;
    m_currentPos = m_childPos;
    m_childPos = 0;
    m_nodeKind = m_currentPos ? 1 : 0;
}

void CMarkup::LeaveElement() {
    if (m_parentPos == 0)
        return;
    // The element being left becomes the current child, so FindNextChild on the parent goes on
    // behind it instead of starting over.
    m_childPos = m_currentPos;
    m_currentPos = m_parentPos;
    m_parentPos = m_elements[m_currentPos].parent;
    m_nodeKind = 1;
}

std::wstring CMarkup::GetElementText(int index) const {
    if (index <= 0 || index >= m_freePos)
        return {};
    const ElemPos& element = m_elements[index];
    if (element.firstChild || element.endRight == element.startRight)
        return {};
    const std::int32_t end = element.endLeft;
    std::int32_t at = element.startRight + 1;
    while (at < end && IsSpace(m_document[at]))
        ++at;
    static constexpr wchar_t kCdataOpen[] = L"<![CDATA[";
    // 12 is the length of the opening "<![CDATA[" (9) and the closing "]]>" (3) together. White
    // space before the section and anything behind it are dropped.
    if (end - at >= 12 && m_document.compare(at, 9, kCdataOpen) == 0) {
        const std::int32_t close = Find(L"]]>", at + 9);
        if (close >= 0 && close + 3 <= end)
            return m_document.substr(at + 9, close - at - 9);
    }
    std::wstring data;
    // Starts again from the start tag, so plain data keeps the leading white space skipped above.
    for (std::int32_t i = element.startRight + 1; i < end; ++i) {
        const wchar_t ch = m_document[i];
        bool replaced = false;
        if (ch == L'&') {
            for (const NamedEntity& entity : kEntities) {
                const auto size = static_cast<std::int32_t>(std::wcslen(entity.text));
                // The limit keeps an entity from being matched beyond the element's own data.
                if (i + size <= end && m_document.compare(i, size, entity.text) == 0) {
                    data += entity.character;
                    // The loop adds the last step, so reading resumes behind the ";". What was put
                    // in is not read again: "&amp;lt;" gives "&lt;", not "<".
                    i += size - 1;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            data += ch;
    }
    return data;
}

std::wstring CMarkup::GetChildText() const {
    return GetElementText(m_childPos);
}

// One pass over the source, so the "&" of an inserted reference is not escaped again: "a<b c"
// becomes "a&#060;b&#032;c".
std::wstring EscapeNumericRefs(const std::wstring& text) {
    std::wstring escaped;
    escaped.reserve(text.size());
    for (const wchar_t ch : text) {
        const wchar_t* reference = nullptr;
        for (const NumericRef& ref : kNumericRefs)
            if (ch == static_cast<wchar_t>(ref.code))
                reference = ref.text;
        if (reference)
            escaped += reference;
        else
            escaped += ch;
    }
    return escaped;
}

std::wstring UnescapeNumericRefs(const std::wstring& text) {
    std::wstring plain;
    size_t at = 0;
    while (true) {
        const size_t open = text.find(L"&#", at);
        const size_t close = open == std::wstring::npos ? open : text.find(L';', open + 2);
        // Without another complete reference the rest is copied as it is, an unclosed "&#"
        // included.
        if (close == std::wstring::npos) {
            plain.append(text, at, std::wstring::npos);
            return plain;
        }
        plain.append(text, at, open - at);
        // For "a&#060;b" open is 1 and close is 6, so "060" is parsed.
        const int code = ParseXmlInt(text.substr(open + 2, close - open - 2).c_str());
        bool known = false;
        for (const NumericRef& ref : kNumericRefs)
            known = known || ref.code == code;
        if (known)
            plain += static_cast<wchar_t>(code);
        else
            plain.append(text, open, close + 1 - open);
        // Goes on behind the ";", so restored characters are not read as part of a new reference:
        // "&#038;#060;" gives "&#060;".
        at = close + 1;
    }
}

} // namespace QorID
