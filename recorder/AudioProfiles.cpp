/*
 * Reads two kinds of audio profile XML with libxml2. CAudioProfileIndex, for files with an Input
 * root, lists format names and the LangID values of a format's properties; CAudioProfileData, for
 * files with a DATA root, turns a format name and a LangID into channels, bits and sample rate.
 * Each class owns its parsed document, and the xmlNode pointers it uses point into that tree. Open
 * has to succeed first; without it the lists are empty and Values returns nothing.
 */
#include "recorder/AudioProfiles.h"

#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"
#include "platform/xml/XmlNodes.h"

#include <algorithm>
#include <climits>
#include <cwctype>
#include <libxml/parser.h>
#include <libxml/tree.h>

namespace recorder {

namespace {

using rfxml::Attribute;
using rfxml::HasAttribute;
using rfxml::IsElement;
using rfxml::Name;

// A node without the attribute does not match, even when the expected text is empty.
bool AttributeIs(xmlNode* node, const char* attribute, const CString& expected) {
    return HasAttribute(node, attribute) && Attribute(node, attribute) == expected;
}

// Of the node and its following siblings, the last element with the name whose attribute is the
// value.
xmlNode* LastAmong(xmlNode* first, const char* name, const char* attribute, const CString& value) {
    xmlNode* found = nullptr;
    // The walk goes on after a match, so a later duplicate replaces an earlier one.
    for (xmlNode* node = first; node; node = node->next)
        if (IsElement(node, name) && AttributeIs(node, attribute, value))
            found = node;
    return found;
}

// A null parent gives null, so lookups can be chained and checked once at the end.
xmlNode* LastChild(xmlNode* parent, const char* name, const char* attribute, const CString& value) {
    return parent ? LastAmong(parent->children, name, attribute, value) : nullptr;
}

xmlNode* FirstChild(xmlNode* parent, const char* name, const char* attribute,
                    const CString& value) {
    for (xmlNode* node = parent ? parent->children : nullptr; node; node = node->next)
        if (IsElement(node, name) && AttributeIs(node, attribute, value))
            return node;
    return nullptr;
}

// Decimal digits after optional blanks and a sign, up to the first other character; 0 without
// digits.
int ReadLeadingInt(const CString& text) {
    const wchar_t* p = text.GetString();
    while (*p && std::iswspace(static_cast<wint_t>(*p)))
        ++p;
    bool negative = false;
    // Takes one sign at most: "-12x" gives -12, while "--12" stops at the second sign and gives 0.
    if (*p == L'+' || *p == L'-')
        negative = *p++ == L'-';
    long long value = 0;
    // The cap of 2147483648 is applied at each digit, so long input cannot overflow. It is one
    // above INT_MAX so that INT_MIN can still be reached: "99999999999" gives 2147483647 and
    // "-2147483648" stays exact.
    for (; *p >= L'0' && *p <= L'9'; ++p)
        value = std::min<long long>(value * 10 + (*p - L'0'), INT_MAX + 1LL);
    value = negative ? -value : value;
    return static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, value)));
}

// The file read with libxml2 as GB2312, recovering from errors; null when it cannot be read.
xmlDoc* ReadProfile(const CString& path) {
    // Recovery can return a tree for damaged input, so both Open methods still check the root
    // element. The caller owns the document.
    xmlDoc* document =
        xmlReadFile(WideToUtf8(path.GetString()).c_str(), "GB2312",
                    XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!document)
        LogWarning("recorder", "audio profile %s could not be read",
                   WideToUtf8(path.GetString()).c_str());
    return document;
}

} // namespace

void XmlDocumentFree::operator()(_xmlDoc* document) const {
    xmlFreeDoc(document);
}

bool CAudioProfileIndex::Open(const CString& path) {
    // m_start points into the old tree, which the next line frees. The old profile is gone even if
    // the new one cannot be read.
    m_start = nullptr;
    m_document.reset(ReadProfile(path));
    xmlNode* root = m_document ? xmlDocGetRootElement(m_document.get()) : nullptr;
    // An Input root without children still opens, but m_start stays null and the lists come out
    // empty.
    if (root && IsElement(root, "Input"))
        m_start = root->children;
    else
        m_document.reset();
    return m_document != nullptr;
}

xmlNode* CAudioProfileIndex::Audio() const {
    return m_start ? LastAmong(m_start, "Audio", "Id", L"0") : nullptr;
}

std::vector<CString> CAudioProfileIndex::FormatNames() const {
    std::vector<CString> names;
    xmlNode* format = LastChild(Audio(), "Control", "Name", L"Format");
    // The name is fixed, and only the number of entries comes from the file: two Position elements
    // with a ProfID give "PCM" twice.
    for (xmlNode* node = format ? format->children : nullptr; node; node = node->next)
        if (IsElement(node, "Position") && HasAttribute(node, "ProfID"))
            names.emplace_back(L"PCM");
    return names;
}

std::vector<CString> CAudioProfileIndex::PropertyIds(const CString& format) const {
    std::vector<CString> ids;
    xmlNode* property = LastChild(Audio(), "Control", "Name", L"Property");
    xmlNode* sub = LastChild(property, "SubProperty", "Name", format);
    // ProfID only decides whether an entry counts; the value returned is its LangID, which Values
    // matches against.
    for (xmlNode* node = sub ? sub->children : nullptr; node; node = node->next)
        if (IsElement(node, "Position") && HasAttribute(node, "ProfID"))
            ids.push_back(Attribute(node, "LangID"));
    return ids;
}

bool CAudioProfileData::Open(const CString& path) {
    m_document.reset(ReadProfile(path));
    xmlNode* root = m_document ? xmlDocGetRootElement(m_document.get()) : nullptr;
    if (!root || !IsElement(root, "DATA"))
        m_document.reset();
    return m_document != nullptr;
}

std::optional<AudioFormatValues> CAudioProfileData::Values(const CString& format,
                                                           const CString& propertyId) const {
    xmlNode* root = m_document ? xmlDocGetRootElement(m_document.get()) : nullptr;
    xmlNode* audio = root ? LastChild(root, "Audio", "Id", L"0") : nullptr;
    // With duplicates the last Audio wins, but the first Control and the first Position within it.
    xmlNode* control = FirstChild(audio, "Control", "Name", format);
    xmlNode* position = FirstChild(control, "Position", "LangID", propertyId);
    if (!position)
        return std::nullopt;
    // Once the position is found a result is returned, with 0 for a value that has no leading
    // digits.
    return AudioFormatValues{ReadLeadingInt(Attribute(position, "Channel")),
                             ReadLeadingInt(Attribute(position, "BitsPerSample")),
                             ReadLeadingInt(Attribute(position, "SamplesPerSeconds"))};
}

} // namespace recorder
