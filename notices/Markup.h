// QorID::CMarkup: the client's small XML reader. The document stays one wide text; every element
// is recorded as the positions of its tags (ElemPos) and navigation moves three indexes (parent,
// current, child) over them. Searches move forward only: a child is found only after the last
// one found. Names compare exactly; an empty name matches any element. Not thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QorID {

struct ElemPos {
    std::int32_t startLeft = 0;   // "<" of the start tag
    std::int32_t startRight = 0;  // ">" of the start tag
    std::int32_t endLeft = 0;     // "<" of the end tag; the "/" of an empty-element tag
    std::int32_t endRight = 0;    // ">" of the end tag; startRight for an empty-element tag
    std::int32_t reserved = 0;    // not read
    std::int32_t parent = 0;      // index of the parent element
    std::int32_t firstChild = 0;  // 0 for none
    std::int32_t nextSibling = 0; // 0 for none
};

class CMarkup {
public:
    virtual ~CMarkup() = default;

    // Parses the one top-level element (whatever follows it is ignored); null is an empty
    // document. False on an empty document or a parse error, whose text GetError then holds.
    bool LoadDocument(const wchar_t* text);
    // The next element at the current level whose name matches.
    bool FindNextElement(const wchar_t* name);
    // The next child of the current element whose name matches.
    bool FindNextChild(const wchar_t* name);
    // The current element's children become the current level.
    void EnterElement();
    // Back to the parent's level.
    void LeaveElement();
    // The data of an element without child elements: CDATA unchanged, otherwise with the five
    // named entities replaced. Empty for elements with children and empty-element tags.
    std::wstring GetElementText(int index) const;
    std::wstring GetChildText() const;

    const std::wstring& GetError() const { return m_error; }
    // The name of the element at that index.
    std::wstring GetElementName(int index) const;

private:
    struct Token {
        std::int32_t start = 0;
        std::int32_t end = 0; // after the token (after the closing quote of a quoted one)
        bool quoted = false;
    };

    bool ReadToken(std::int32_t from, Token& token) const;
    bool TokenMatches(const Token& token, const wchar_t* name) const;
    bool ElementMatches(int index, const wchar_t* name) const;
    std::int32_t ParseElement(std::int32_t parent);
    std::int32_t Fail(const wchar_t* error, const std::wstring& name);
    bool SkipSpecialNode(std::int32_t at, std::int32_t& after) const;
    std::int32_t Find(const wchar_t* what, std::int32_t from) const;

    std::wstring m_document;
    std::wstring m_error;
    std::vector<ElemPos> m_elements;
    std::int32_t m_parentPos = 0;
    std::int32_t m_currentPos = 0;
    std::int32_t m_childPos = 0;
    std::int32_t m_freePos = 1;
    std::int32_t m_nodeKind = 0; // 1 while m_currentPos is an element
};

// "&", "<", ">", the quotes and the space as the references "&#038;", "&#060;", "&#062;",
// "&#034;", "&#039;" and "&#032;".
std::wstring EscapeNumericRefs(const std::wstring& text);
// Those six references back to their characters; references of other numbers are copied.
std::wstring UnescapeNumericRefs(const std::wstring& text);

} // namespace QorID
