// The few libxml2 node queries the profile readers share.
#pragma once

#include "platform/win/String.h"

#include <libxml/tree.h>

namespace rfxml {

inline const xmlChar* Name(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

// An element node named `name`.
bool IsElement(const xmlNode* node, const char* name);
bool HasAttribute(xmlNode* node, const char* attribute);
// The attribute's text, read as UTF-8; empty when it is missing.
CString Attribute(xmlNode* node, const char* attribute);

} // namespace rfxml
