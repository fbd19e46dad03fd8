/*
 * Turns a JSON tree into styled text by walking it recursively and appending to one string.
 * Scalars and empty containers go through Push, which writes either to the document or to a list
 * of entry texts, so an array can be measured before its layout is chosen. Filled containers write
 * their own lines and indentation. Line breaks stay single characters until the whole text is done
 * and are converted in a last pass.
 */
#include "document/StyledJsonText.h"

#include <cstdio>
#include <json/writer.h>
#include <vector>

std::string JsonQuotedUtf8(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.push_back('"');
    for (const char c : text) {
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\b':
            quoted += "\\b";
            break;
        case '\f':
            quoted += "\\f";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
                quoted += escape;
            } else {
                quoted.push_back(c);
            }
        }
    }
    quoted.push_back('"');
    return quoted;
}

namespace {

constexpr std::size_t kIndentSize = 3;
constexpr std::size_t kRightMargin = 74;

// Lines are built with "\n" and turned into `lineEnd` at the end, so that the indentation test
// (the text so far ends in a blank or a line break) reads one character.
class StyledWriter {
public:
    // A writer serves one text, since the document is not cleared at the start. The object
    // {"a":[1,2]} gives three lines: an opening brace, the member "a" : [ 1, 2 ] indented by three
    // blanks, and a closing brace.
    std::string Write(const Json::Value& root) {
        WriteValue(root);
        m_document.push_back('\n');
        return m_document;
    }

private:
    void WriteValue(const Json::Value& value) {
        switch (value.type()) {
        case Json::nullValue:
            Push("null");
            break;
        case Json::intValue:
            // The widest integer type is needed because asInt throws on values outside its range.
            Push(Json::valueToString(value.asLargestInt()));
            break;
        case Json::uintValue:
            Push(Json::valueToString(value.asLargestUInt()));
            break;
        case Json::realValue:
            Push(Json::valueToString(value.asDouble()));
            break;
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            Push(value.getString(&begin, &end)
                     ? JsonQuotedUtf8(std::string_view(begin, end - begin))
                     : std::string());
            break;
        }
        case Json::booleanValue:
            Push(value.asBool() ? "true" : "false");
            break;
        case Json::arrayValue:
            WriteArray(value);
            break;
        case Json::objectValue:
            WriteObject(value);
            break;
        }
    }

    void WriteObject(const Json::Value& value) {
        const Json::Value::Members members = value.getMemberNames();
        if (members.empty()) {
            Push("{}");
            return;
        }
        // After a key the text ends in the blank of " : ", so the brace stays on the key's line;
        // elsewhere it gets a line of its own.
        WriteWithIndent("{");
        Indent();
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i > 0)
                m_document.push_back(',');
            WriteWithIndent(JsonQuotedUtf8(members[i]));
            m_document += " : ";
            WriteValue(value[members[i]]);
        }
        Unindent();
        WriteWithIndent("}");
    }

    void WriteArray(const Json::Value& value) {
        const Json::ArrayIndex size = value.size();
        if (size == 0) {
            Push("[]");
            return;
        }
        std::vector<std::string> oneLine;
        if (!FitsOnOneLine(value, oneLine)) {
            WriteWithIndent("[");
            Indent();
            for (Json::ArrayIndex i = 0; i < size; ++i) {
                if (i > 0)
                    m_document.push_back(',');
                // An empty list means the array was turned down before its entries were made into
                // text, so they are written here. Otherwise the measured texts are reused, one per
                // line.
                if (oneLine.empty()) {
                    WriteIndent();
                    WriteValue(value[i]);
                } else {
                    WriteWithIndent(oneLine[i]);
                }
            }
            Unindent();
            WriteWithIndent("]");
            return;
        }
        m_document += "[ ";
        for (std::size_t i = 0; i < oneLine.size(); ++i) {
            if (i > 0)
                m_document += ", ";
            m_document += oneLine[i];
        }
        m_document += " ]";
    }

    // One line when the array is short, holds no filled container and its text stays within
    // the margin; the entries' texts are left in `entries` whenever they were made.
    bool FitsOnOneLine(const Json::Value& value, std::vector<std::string>& entries) {
        const Json::ArrayIndex size = value.size();
        // Each entry needs at least one character and a two-character separator, so 25 entries
        // (75) are refused without measuring and 24 (72) go on.
        if (size * 3 >= kRightMargin)
            return false;
        for (Json::ArrayIndex i = 0; i < size; ++i) {
            const Json::Value& entry = value[i];
            if ((entry.isArray() || entry.isObject()) && !entry.empty())
                return false;
        }
        // For [1,2,3] this is 4 + 4 + 3 = 11, the length of "[ 1, 2, 3 ]". The indentation and the
        // key are not counted. WriteArray has dealt with the empty array already, for which size -
        // 1 would wrap round.
        std::size_t length = 4 + (size - 1) * 2; // "[ ", ", " between entries, " ]"
        std::vector<std::string>* outer = m_entries;
        // While this is set, Push collects texts instead of writing them. Filled containers were
        // refused above, so each entry makes exactly one Push, which keeps the list in step with
        // the array's indexes and makes back() the entry just written.
        m_entries = &entries;
        for (Json::ArrayIndex i = 0; i < size; ++i) {
            WriteValue(value[i]);
            length += entries.back().size();
        }
        m_entries = outer;
        return length < kRightMargin;
    }

    void Push(std::string text) {
        if (m_entries)
            m_entries->push_back(std::move(text));
        else
            m_document += text;
    }
    void WriteIndent() {
        if (!m_document.empty()) {
            const char last = m_document.back();
            // A blank means the indentation or a key's separator is already there; an object
            // inside an array would otherwise be indented twice.
            if (last == ' ')
                return;
            if (last != '\n')
                m_document.push_back('\n');
        }
        m_document += m_indent;
    }
    void WriteWithIndent(const std::string& text) {
        WriteIndent();
        m_document += text;
    }
    void Indent() { m_indent.append(kIndentSize, ' '); }
    void Unindent() { m_indent.resize(m_indent.size() - kIndentSize); }

    std::string m_document;
    std::string m_indent;
    std::vector<std::string>* m_entries = nullptr;
};

} // namespace

std::string StyledJsonText(const Json::Value& root, std::string_view lineEnd) {
    const std::string text = StyledWriter().Write(root);
    if (lineEnd == "\n")
        return text;
    std::string converted;
    // Leaves room for one extra character per 16, which suits a two-character line end; longer
    // results still grow as needed.
    converted.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        // Every line break found here belongs to the layout, because those inside strings and keys
        // were escaped by JsonQuotedUtf8.
        if (c == '\n')
            converted += lineEnd;
        else
            converted.push_back(c);
    }
    return converted;
}
