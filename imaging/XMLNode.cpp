/*
 * Builds a tree of named nodes with text and attributes, and reads typed values back from it. The
 * number readers go through FindChild and GetChildText to the parsers, so a missing element comes
 * back as false at each level. Apart from FindChildExact, the searches also rebuild the node's
 * child or attribute selection and reset its index, so even a lookup changes the node. Selections
 * hold plain pointers into the owned children and attributes and are not updated when something is
 * appended.
 */
#include "imaging/XMLNode.h"

#include "imaging/XMLNumbers.h"

#include <cwchar>

namespace {

// A node without a name matches nothing, and neither does a null search name.
bool SameName(const std::optional<std::wstring>& a, const wchar_t* b) {
    return a && b && *a == b;
}

} // namespace

// Each node hands its children to the pending list before it is destroyed, so its own destructor
// finds none and the nesting of calls stays constant. For a chain of single children the list
// holds one node at a time, however deep the chain.
CXMLNode::~CXMLNode() {
    std::vector<std::unique_ptr<CXMLNode>> pending = std::move(m_children);
    while (!pending.empty()) {
        std::unique_ptr<CXMLNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->m_children)
            pending.push_back(std::move(child));
        // The moves leave null pointers behind. Without the clear, the node's own destructor would
        // take them for children and dereference them.
        node->m_children.clear();
    }
}

CXMLNode* CXMLNode::AddChild(CXMLNode* parent, const wchar_t* name) {
    if (!parent || !name)
        return nullptr;
    auto node = std::make_unique<CXMLNode>();
    node->m_name = name;
    // The pointer stays valid when the parent's vector grows, because that moves the owning
    // pointers and not the nodes.
    CXMLNode* raw = node.get();
    parent->m_children.push_back(std::move(node));
    return raw;
}

CXMLNode* CXMLNode::AddTextChild(CXMLNode* parent, const wchar_t* name, const wchar_t* text) {
    if (!name)
        return nullptr;
    auto node = std::make_unique<CXMLNode>();
    node->m_name = name;
    // A null text leaves the node without text, so GetText answers null; an empty string is kept
    // as a text of its own.
    if (text)
        node->m_text = text;
    if (!parent)
        return node.release();
    CXMLNode* raw = node.get();
    parent->m_children.push_back(std::move(node));
    return raw;
}

CXMLNode* CXMLNode::AddIntChild(CXMLNode* parent, const wchar_t* name, int value) {
    // AddTextChild would answer a null parent with a node that the caller must free, so that case
    // is stopped here.
    if (!parent)
        return nullptr;
    return AddTextChild(parent, name, FormatXmlInt(value).c_str());
}

CXMLNode* CXMLNode::AddFloatChild(CXMLNode* parent, const wchar_t* name, double value) {
    if (!parent)
        return nullptr;
    return AddTextChild(parent, name, FormatXmlDouble(value).c_str());
}

void CXMLNode::AddIntAttribute(CXMLNode* node, const wchar_t* name, int value) {
    if (!node || !name)
        return;
    node->m_attributes.push_back(
        std::make_unique<CXMLAttribute>(CXMLAttribute{name, FormatXmlInt(value)}));
}

void CXMLNode::AddVersionAttribute(CXMLNode* node, UINT major, UINT minor) {
    if (!node)
        return;
    // The minor number is dropped below major 2: 1 and 5 write "1", which GetVersion reads as 1
    // and 0, while 2 and 3 write "2.3".
    std::wstring value =
        major < 2 ? std::wstring(L"1") : std::to_wstring(major) + L"." + std::to_wstring(minor);
    node->m_attributes.push_back(
        std::make_unique<CXMLAttribute>(CXMLAttribute{L"version", std::move(value)}));
}

bool CXMLNode::AddFloatArray(CXMLNode* parent, const wchar_t* name,
                             const std::vector<float>& values) {
    CXMLNode* array = AddChild(parent, name);
    if (!array)
        return false;
    AddIntAttribute(array, L"Size", static_cast<int>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Size keeps the full length, so skipped zeros at the end are not lost: 0, 0.5, 0 is
        // written as Size 3 and one Value with Index 1.
        if (values[i] == 0.0f)
            continue;
        CXMLNode* value = AddFloatChild(array, L"Value", values[i]);
        if (!value)
            return false;
        AddIntAttribute(value, L"Index", static_cast<int>(i));
    }
    return true;
}

// With a null node the child is not stored and is freed on return.
void CXMLNode::AppendChild(CXMLNode* node, std::unique_ptr<CXMLNode> child) {
    if (node && child)
        node->m_children.push_back(std::move(child));
}

void CXMLNode::AppendAttribute(CXMLNode* node, std::unique_ptr<CXMLAttribute> attribute) {
    if (node && attribute)
        node->m_attributes.push_back(std::move(attribute));
}

// The selection and index change even when no name matches. With several children of the same
// name, the first one added wins.
CXMLNode* CXMLNode::FindChild(const wchar_t* name) {
    m_childSelection.clear();
    for (auto& child : m_children)
        m_childSelection.push_back(child.get());
    m_childIndex = 0;
    for (auto& child : m_children)
        if (SameName(child->m_name, name))
            return child.get();
    return nullptr;
}

CXMLNode* CXMLNode::FindChildExact(const wchar_t* name) const {
    for (const auto& child : m_children)
        if (SameName(child->m_name, name))
            return child.get();
    return nullptr;
}

CXMLAttribute* CXMLNode::FindAttribute(const wchar_t* name) {
    m_attributeSelection.clear();
    for (auto& attribute : m_attributes)
        m_attributeSelection.push_back(attribute.get());
    m_attributeIndex = 0;
    // Comparing a std::wstring with a null pointer is undefined, so this must come before the
    // loop; the selection has been rebuilt by then.
    if (!name)
        return nullptr;
    for (auto& attribute : m_attributes)
        if (attribute->name == name)
            return attribute.get();
    return nullptr;
}

// The result refers to the node's own selection, so the next FindChild, GetChildText or number
// read on this node overwrites it. Copy it to keep it across such calls.
const std::vector<CXMLNode*>& CXMLNode::SelectChildren(const wchar_t* name) {
    m_childSelection.clear();
    m_childIndex = 0;
    for (auto& child : m_children)
        if (SameName(child->m_name, name))
            m_childSelection.push_back(child.get());
    return m_childSelection;
}

const std::vector<CXMLAttribute*>& CXMLNode::SelectAttributes(const wchar_t* name) {
    m_attributeSelection.clear();
    m_attributeIndex = 0;
    for (auto& attribute : m_attributes)
        if (name && attribute->name == name)
            m_attributeSelection.push_back(attribute.get());
    return m_attributeSelection;
}

void CXMLNode::CollectValueChildren(std::vector<CXMLNode*>& values) {
    m_childSelection.clear();
    m_childIndex = 0;
    for (auto& child : m_children) {
        m_childSelection.push_back(child.get());
        if (SameName(child->m_name, L"Value"))
            values.push_back(child.get());
    }
}

// An element without text still gives true, with a null text. The pointer refers to the child's
// own string and lasts until that text is replaced or the child is destroyed.
bool CXMLNode::GetChildText(const wchar_t* name, const wchar_t** text) {
    CXMLNode* child = FindChild(name);
    if (!child)
        return false;
    if (text)
        *text = child->GetText();
    return true;
}

// A missing element or one without text gives false and leaves value as it was; text that holds no
// number gives true and 0.
bool CXMLNode::GetChildInt(const wchar_t* name, int* value) {
    const wchar_t* text = nullptr;
    if (!GetChildText(name, &text) || !text)
        return false;
    if (value)
        *value = ParseXmlInt(text);
    return true;
}

bool CXMLNode::GetChildDouble(const wchar_t* name, double* value) {
    const wchar_t* text = nullptr;
    if (!GetChildText(name, &text) || !text)
        return false;
    if (value)
        *value = ParseXmlDouble(text);
    return true;
}

bool CXMLNode::GetChildFloat(const wchar_t* name, float* value) {
    double d = 0.0;
    if (!GetChildDouble(name, &d))
        return false;
    if (value)
        *value = static_cast<float>(d);
    return true;
}

bool CXMLNode::GetFloatArray(const wchar_t* name, std::vector<float>& values, std::size_t maxSize) {
    CXMLNode* array = FindChild(name);
    if (!array)
        return false;
    CXMLAttribute* sizeAttribute = array->FindAttribute(L"Size");
    if (!sizeAttribute)
        return false;
    // An oversized number is limited to INT_MAX by the parser, which the default maximum then
    // refuses. Text without a number reads as Size 0 and gives an empty array.
    const int size = ParseXmlInt(sizeAttribute->value.c_str());
    // The size comes from the text: refuse what no settings object can hold.
    if (size < 0 || static_cast<std::size_t>(size) > maxSize)
        return false;
    values.resize(static_cast<std::size_t>(size), 0.0f);
    std::vector<CXMLNode*> children;
    array->CollectValueChildren(children);
    for (CXMLNode* child : children) {
        CXMLAttribute* indexAttribute = child->FindAttribute(L"Index");
        if (!indexAttribute) {
            values.clear();
            return false;
        }
        const int index = ParseXmlInt(indexAttribute->value.c_str());
        // An index outside the array is skipped and does not fail the read. If an index occurs
        // twice, the later Value wins.
        if (index < 0 || index >= size)
            continue;
        // A Value without text stores 0, as an empty number reads.
        values[index] = static_cast<float>(ParseXmlDouble(child->GetText()));
    }
    return true;
}

// Either pointer may be null, and both results are 0 when the attribute is missing. "2" gives 2
// and 0, "2.10" gives 2 and 10, "2.3.1" gives 2 and 3 with the rest ignored, and "2x" fails with 0
// and 0. "2.3x" fails too, but leaves 2 and 3 in the results.
bool CXMLNode::GetVersion(UINT* major, UINT* minor) {
    UINT localMajor = 0, localMinor = 0;
    UINT& ma = major ? *major : localMajor;
    UINT& mi = minor ? *minor : localMinor;
    ma = 0;
    mi = 0;
    CXMLAttribute* version = FindAttribute(L"version");
    if (!version)
        return false;
    const wchar_t* end = nullptr;
    ma = static_cast<UINT>(ParseXmlUnsigned(version->value.c_str(), &end));
    if (*end == 0)
        return true;
    if (*end != L'.') {
        ma = 0;
        return false;
    }
    const wchar_t* afterPoint = end + 1;
    mi = static_cast<UINT>(ParseXmlUnsigned(afterPoint, &end));
    return *end == 0 || *end == L'.';
}

bool CXMLNode::CheckVersion(CXMLNode* node, const wchar_t* expectedName, UINT supportedMajor,
                            UINT* major, UINT* minor) {
    // The tests run from left to right, so the node is used only once it is known to exist. Just
    // the major number is limited: with 2 supported, "2.9" passes and "3.0" fails.
    UINT ma = 0, mi = 0;
    const bool ok = node && SameName(node->m_name, expectedName) && node->GetVersion(&ma, &mi) &&
                    ma <= supportedMajor;
    // A version that was read but is too new, or is malformed after the point, is reported as 0
    // and 0 as well.
    if (!ok)
        ma = mi = 0;
    if (major)
        *major = ma;
    if (minor)
        *minor = mi;
    return ok;
}
