// qor::CXMLParser: parses a settings text into a CXMLNode tree. Its quirks are part of the
// contract: an XML declaration becomes the root element, a closing tag closes whatever is
// open, and only &amp;, &lt; and &gt; are decoded, in element text only.
#pragma once

#include "imaging/XMLNode.h"

#include <memory>
#include <string>

namespace qor {

class CXMLParser {
public:
    CXMLParser() = default;
    CXMLParser(const CXMLParser&) = delete;
    CXMLParser& operator=(const CXMLParser&) = delete;
    virtual ~CXMLParser() = default;

    // Replaces the tree with the text's on success. On failure the old tree stays and the
    // result is false; a text without any element leaves no tree and also answers false.
    bool Parse(const wchar_t* text);
    CXMLNode* GetRoot() const { return m_root.get(); }

    // Rewrites element text before it is stored; true when `output` replaces the text.
    virtual bool FilterText(const std::wstring& text, std::wstring& output);

private:
    std::unique_ptr<CXMLNode> m_root;
};

} // namespace qor
