// The update file "manifest.xml" as bytes: UTF-8 without a byte-order mark, CR LF line ends, tab
// indents, every record's eleven fields in a fixed order. The message centre reads what the
// client writes, so the writer's bytes are fixed to the last one.
#pragma once

#include "notices/UpdateRecord.h"

#include <iosfwd>
#include <string>
#include <vector>

class IUpdateSerializer {
public:
    virtual ~IUpdateSerializer() = default;
    // The whole file for the records, in list order; always true.
    virtual bool Write(const std::vector<UpdateRecord>& records, std::ostream& out) = 0;
    // Appends the stream's valid records; false, with nothing appended, when the text has no
    // root element. A record missing a required field is dropped alone.
    virtual bool Read(std::istream& in, std::vector<UpdateRecord>& records) = 0;
};

class XmlUpdateSerializer : public IUpdateSerializer {
public:
    bool Write(const std::vector<UpdateRecord>& records, std::ostream& out) override;
    bool Read(std::istream& in, std::vector<UpdateRecord>& records) override;
};

// The six characters & < > " ' and space as three-digit references, in UTF-8.
std::string EscapeToUtf8(const std::wstring& text);
