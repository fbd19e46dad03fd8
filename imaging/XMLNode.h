// CXMLNode and CXMLAttribute: the settings XML tree. A node owns its attributes and children;
// names are compared case-sensitively. Nothing here throws for a missing element: readers
// answer false or null.
#pragma once

#include "platform/win/WinTypes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct CXMLAttribute {
    std::wstring name;
    std::wstring value; // as written between the quotes
};

class CXMLNode {
public:
    CXMLNode() = default;
    CXMLNode(const CXMLNode&) = delete;
    CXMLNode& operator=(const CXMLNode&) = delete;
    // Frees the subtree without recursion, so that deeply nested input cannot exhaust the stack.
    virtual ~CXMLNode();

    // --- writing: each returns the new node, or null for a null parent or name ----------------
    static CXMLNode* AddChild(CXMLNode* parent, const wchar_t* name);
    // With a null parent the node is made and returned without one; the caller owns it then.
    static CXMLNode* AddTextChild(CXMLNode* parent, const wchar_t* name, const wchar_t* text);
    static CXMLNode* AddIntChild(CXMLNode* parent, const wchar_t* name, int value);
    static CXMLNode* AddFloatChild(CXMLNode* parent, const wchar_t* name, double value);
    static void AddIntAttribute(CXMLNode* node, const wchar_t* name, int value);
    // "1" below major 2, else "major.minor".
    static void AddVersionAttribute(CXMLNode* node, UINT major, UINT minor);
    // An element with "Size" and a "Value" child (with "Index") per nonzero entry.
    static bool AddFloatArray(CXMLNode* parent, const wchar_t* name,
                              const std::vector<float>& values);
    // Append without copying; the node takes ownership.
    static void AppendChild(CXMLNode* node, std::unique_ptr<CXMLNode> child);
    static void AppendAttribute(CXMLNode* node, std::unique_ptr<CXMLAttribute> attribute);

    // --- reading -----------------------------------------------------------------------------
    // The first child of that name; the child selection becomes all children.
    CXMLNode* FindChild(const wchar_t* name);
    CXMLNode* FindChildExact(const wchar_t* name) const;
    // The first attribute of that name; the attribute selection becomes all attributes.
    CXMLAttribute* FindAttribute(const wchar_t* name);
    const std::vector<CXMLNode*>& SelectChildren(const wchar_t* name);
    const std::vector<CXMLAttribute*>& SelectAttributes(const wchar_t* name);
    // Appends every child named "Value"; the child selection becomes all children.
    void CollectValueChildren(std::vector<CXMLNode*>& values);
    bool GetChildText(const wchar_t* name, const wchar_t** text);
    bool GetChildInt(const wchar_t* name, int* value);
    bool GetChildDouble(const wchar_t* name, double* value);
    bool GetChildFloat(const wchar_t* name, float* value);
    // Reads what AddFloatArray wrote. A negative Size, or one above maxSize, is refused.
    bool GetFloatArray(const wchar_t* name, std::vector<float>& values,
                       std::size_t maxSize = kMaxFloatArraySize);
    bool GetVersion(UINT* major, UINT* minor);
    static bool CheckVersion(CXMLNode* node, const wchar_t* expectedName, UINT supportedMajor,
                             UINT* major, UINT* minor);

    // The largest array a settings text may ask for: a 256-cube colour table of three floats.
    static constexpr std::size_t kMaxFloatArraySize = 256u * 256u * 256u * 3u;

    const wchar_t* GetName() const { return m_name ? m_name->c_str() : nullptr; }
    const wchar_t* GetText() const { return m_text ? m_text->c_str() : nullptr; }
    void SetName(std::optional<std::wstring> name) { m_name = std::move(name); }
    void SetText(std::optional<std::wstring> text) { m_text = std::move(text); }
    const std::vector<std::unique_ptr<CXMLAttribute>>& Attributes() const { return m_attributes; }
    const std::vector<std::unique_ptr<CXMLNode>>& Children() const { return m_children; }
    UINT& AttributeIndex() { return m_attributeIndex; }
    UINT& ChildIndex() { return m_childIndex; }
    const std::vector<CXMLNode*>& ChildSelection() const { return m_childSelection; }
    const std::vector<CXMLAttribute*>& AttributeSelection() const { return m_attributeSelection; }

private:
    std::vector<std::unique_ptr<CXMLAttribute>> m_attributes;
    std::vector<std::unique_ptr<CXMLNode>> m_children;
    std::optional<std::wstring> m_name;
    std::optional<std::wstring> m_text;
    UINT m_attributeIndex = 0;
    std::vector<CXMLAttribute*> m_attributeSelection;
    UINT m_childIndex = 0;
    std::vector<CXMLNode*> m_childSelection;
};
