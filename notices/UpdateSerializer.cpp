/*
 * Turns update records into the file's XML and back. Writing streams each record's fields straight
 * out, text escaped and numbers plain. Reading decodes the whole stream first, loads it into the
 * markup parser and walks the "update" elements, filling a fresh record from each. The two sides
 * are tied by the order of the fields: the table the reader loops over must list them just as the
 * writer emits them, so a field is added or moved in both places at once.
 */
#include "notices/UpdateSerializer.h"

#include "notices/Markup.h"
#include "notices/UpdateText.h"
#include "platform/win/CheckedNumber.h"

#include <cstdint>
#include <istream>
#include <iterator>
#include <ostream>

namespace {

constexpr char kLineEnd[] = "\r\n";

// The value goes out as it is, so text has to be escaped by the caller; a raw < in a title would
// break the element apart.
void WriteField(std::ostream& out, const char* name, const std::string& value) {
    out << "\t\t<" << name << '>' << value << "</" << name << '>' << kLineEnd;
}

struct Field {
    const wchar_t* name;
    std::wstring UpdateRecord::*text; // null for the two numbers
    bool required;
};

// The writer's order, which the forward-only reader relies on.
constexpr Field kFields[] = {
    {L"pid", &UpdateRecord::pid, true},
    {L"id", &UpdateRecord::id, true},
    {L"title", &UpdateRecord::title, true},
    {L"content-url", &UpdateRecord::contentUrl, false},
    {L"download-url", &UpdateRecord::downloadUrl, true},
    {L"date", &UpdateRecord::date, true},
    {L"url", &UpdateRecord::url, false},
    {L"version", &UpdateRecord::version, true},
    {L"status", nullptr, true},
    {L"reminder", nullptr, false},
    {L"change-log-url", &UpdateRecord::changeLogUrl, false},
};

// Fills the record from the entered "update" element; false when a required field is missing
// or empty, after which nothing more is searched.
bool ReadRecord(QorID::CMarkup& markup, UpdateRecord& record) {
    // The value is declared inside the loop, so an optional field that is absent gives empty text
    // and not the text of the field before it.
    for (const Field& field : kFields) {
        std::wstring value;
        if (markup.FindNextChild(field.name))
            value = QorID::UnescapeNumericRefs(markup.GetChildText());
        // An empty element counts as a missing one: <title></title> drops the record just as no
        // title element does.
        if (field.required && value.empty())
            return false;
        if (field.text) {
            record.*field.text = std::move(value);
        } else if (std::wstring_view(field.name) == L"status") {
            // A number that does not fit reads as no status, like one outside the statuses.
            const std::int64_t status =
                ReadLeadingDecimal(value, NotApplicable, Ignored).value_or(NotApplicable);
            record.status = static_cast<std::int32_t>(status);
        } else {
            // A reminder that does not fit 64 bits is no reminder.
            record.reminder = ReadLeadingDecimal(value, INT64_MIN, INT64_MAX).value_or(0);
        }
    }
    return true;
}

} // namespace

std::string EscapeToUtf8(const std::wstring& text) {
    // Escaping comes first, while the text is still characters; the references it adds are plain
    // ASCII and pass through the UTF-8 conversion unchanged.
    return ToUtf8String(QorID::EscapeNumericRefs(text));
}

bool XmlUpdateSerializer::Write(const std::vector<UpdateRecord>& records, std::ostream& out) {
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>" << kLineEnd << "<updates>" << kLineEnd;
    for (const UpdateRecord& record : records) {
        out << "\t<update>" << kLineEnd;
        WriteField(out, "pid", EscapeToUtf8(record.pid));
        WriteField(out, "id", EscapeToUtf8(record.id));
        WriteField(out, "title", EscapeToUtf8(record.title));
        WriteField(out, "content-url", EscapeToUtf8(record.contentUrl));
        WriteField(out, "download-url", EscapeToUtf8(record.downloadUrl));
        WriteField(out, "date", EscapeToUtf8(record.date));
        WriteField(out, "url", EscapeToUtf8(record.url));
        WriteField(out, "version", EscapeToUtf8(record.version));
        // The two numbers need no escaping, being only digits and perhaps a minus sign.
        WriteField(out, "status", std::to_string(record.status));
        WriteField(out, "reminder", std::to_string(record.reminder));
        WriteField(out, "change-log-url", EscapeToUtf8(record.changeLogUrl));
        out << "\t</update>" << kLineEnd;
    }
    out << "</updates>" << kLineEnd;
    return true;
}

bool XmlUpdateSerializer::Read(std::istream& in, std::vector<UpdateRecord>& records) {
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::wstring text = FromUtf8String(bytes);
    QorID::CMarkup markup;
    // This returns before the list is touched, so the caller's records survive a text that does
    // not load.
    if (!markup.LoadDocument(text.c_str()))
        return false;
    while (markup.FindNextChild(L"update")) {
        markup.EnterElement();
        UpdateRecord record;
        if (ReadRecord(markup, record))
            records.push_back(std::move(record));
        // Leaving pairs with entering even when the record was refused; otherwise the next search
        // for "update" would run among this element's fields.
        markup.LeaveElement();
    }
    return true;
}
