/*
 * Reads a text setting; a stored empty string gets the default too.
 */
#include "recorder/OptionsTemplate.h"

namespace recorder {

CString ReadText(const CFallbackRegKey& key, LPCWSTR name, const CString& emptyDefault) {
    CString text;
    rf::options::ReadString(key, name, text);
    return text.IsEmpty() ? emptyDefault : text;
}

} // namespace recorder
