/*
 * Answers small questions about libxml2 nodes, comparing names without regard to namespace and
 * handing attribute text over as a CString.
 */
#include "platform/xml/XmlNodes.h"

namespace rfxml {

bool IsElement(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, Name(name)) == 0;
}

bool HasAttribute(xmlNode* node, const char* attribute) {
    return xmlHasProp(node, Name(attribute)) != nullptr;
}

CString Attribute(xmlNode* node, const char* attribute) {
    xmlChar* value = xmlGetProp(node, Name(attribute));
    if (!value)
        return CString();
    const CString text(reinterpret_cast<const char*>(value));
    // The value is libxml2's own allocation, released only after the CString is built from it.
    xmlFree(value);
    return text;
}

} // namespace rfxml
