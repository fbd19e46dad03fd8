// The recorder's XML audio profiles, read with libxml2 as GB2312 and recovering from errors:
// the index ("Index_sc.xml": the formats of its audio element with the Id "0" and the
// properties of each format) and the data file ("Data_sc.xml": a property's channels, bits and
// rate). Both are files of the program folder that a user may edit.
#pragma once

#include "platform/win/String.h"

#include <memory>
#include <optional>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

namespace recorder {

struct XmlDocumentFree {
    void operator()(_xmlDoc* document) const;
};
using XmlDocument = std::unique_ptr<_xmlDoc, XmlDocumentFree>;

class CAudioProfileIndex {
public:
    // False when the file cannot be read or its root element is no "Input".
    bool Open(const CString& path);
    // "PCM" for each "Position" with a "ProfID" of the "Format" control.
    std::vector<CString> FormatNames() const;
    // The "LangID" of each "Position" with a "ProfID" of the format's "SubProperty".
    std::vector<CString> PropertyIds(const CString& format) const;

private:
    // The "Audio" element with the Id "0" among the root's children (the last).
    _xmlNode* Audio() const;

    XmlDocument m_document;
    _xmlNode* m_start = nullptr;
};

struct AudioFormatValues {
    int channels = 0;
    int bitsPerSample = 0;
    int samplesPerSecond = 0;
};

class CAudioProfileData {
public:
    // False when the file cannot be read or its root element is no "DATA".
    bool Open(const CString& path);
    // The numbers of the property in the first control of the format's name, read as _wtoi
    // reads them; none without that control or property.
    std::optional<AudioFormatValues> Values(const CString& format, const CString& propertyId) const;

private:
    XmlDocument m_document;
};

} // namespace recorder
