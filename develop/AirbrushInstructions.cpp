/*
 * Turns a brush stroke into one line of comma-separated text and back. StrokeTextTokens walks the
 * text once from front to back, and its typed readers each use up one token, so FromText must ask
 * for the values in exactly the order in which ToText prints them. An invert marker bypasses the
 * numbers and is stored as a single word.
 */
#include "develop/AirbrushInstructions.h"

#include "imaging/XMLNumbers.h"
#include "platform/mfc/Resources.h"

#include <climits>
#include <cwctype>
#include <iterator>

namespace {

constexpr UINT IDS_AIRBRUSH_TOOL = 8211;
constexpr wchar_t kInvertText[] = L"Invert";

CString LoadDisplayName() {
    wchar_t text[256] = {};
    if (LoadString(nullptr, IDS_AIRBRUSH_TOOL, text, int(std::size(text))) <= 0)
        return CString();
    return CString(text);
}

} // namespace

bool StrokeTextTokens::Next(CString& token) {
    const int length = m_text.GetLength();
    while (m_position < length && m_text[m_position] == L',')
        ++m_position;
    if (m_position < length) {
        const int first = m_position;
        while (m_position < length && m_text[m_position] != L',')
            ++m_position;
        token = m_text.Mid(first, m_position - first);
        return true;
    }
    if (m_endGiven)
        return false;
    // The flag makes the end count once: "5,7" gives 5, then 7, then an empty token, then false.
    m_endGiven = true;
    token.Empty();
    return true;
}

bool StrokeTextTokens::NextInt(int32_t& value) {
    CString token;
    if (!Next(token))
        return false;
    value = ParseXmlInt(token.GetString());
    return true;
}

bool StrokeTextTokens::NextUnsigned(uint32_t& value) {
    CString token;
    if (!Next(token))
        return false;
    const wchar_t* p = token.GetString();
    while (std::iswspace(*p))
        ++p;
    const wchar_t* end = nullptr;
    const unsigned long read = ParseXmlUnsigned(p, &end);
    // Where unsigned long has 64 bits a larger number can come back, so it is held at UINT_MAX
    // instead of losing its high bits in the cast.
    value = read > UINT_MAX ? UINT_MAX : uint32_t(read);
    return true;
}

bool StrokeTextTokens::NextFloat(float& value) {
    CString token;
    if (!Next(token))
        return false;
    value = float(ParseXmlDouble(token.GetString()));
    return true;
}

CAirbrushInstructions::CAirbrushInstructions() {
    ToolName = L"Airbrush";
    DisplayName = LoadDisplayName();
    Kind = 0;
}

CString CAirbrushInstructions::ToText() const {
    if (Invert)
        return CString(kInvertText);
    CString text;
    text.Format(L"%Id, ", Points.size());
    for (const POINTF& p : Points)
        text.AppendFormat(L"%.12f,%.12f, ", double(p.x), double(p.y));
    text.AppendFormat(L"%.12f, %.12f, %u, %d, %d, %d, %d, %d,%d,%d,%d", double(Size),
                      double(Feather), Param1, Param2, Kind, ToolMode, Param3, Param5, Param6,
                      BrushMode, Param7);
    return text;
}

bool CAirbrushInstructions::FromText(CString text) {
    CString trimmed = text;
    // Only the copy is trimmed for the comparison; the tokens are cut from the text as it came.
    trimmed.Trim();
    if (trimmed == kInvertText) {
        Invert = 1;
        return true;
    }
    StrokeTextTokens tokens(std::move(text));
    int32_t count = 0;
    if (!tokens.NextInt(count))
        return false;
    Points.clear();
    // A count of zero or below reads no points, and the next token is then taken as Size.
    for (int32_t i = 0; i < count; ++i) {
        POINTF p{};
        if (!tokens.NextFloat(p.x) || !tokens.NextFloat(p.y))
            return false;
        Points.push_back(p);
    }
    // The && chain stops at the first reader that fails, so its order is the file format as well
    // as the error handling.
    return tokens.NextFloat(Size) && tokens.NextFloat(Feather) && tokens.NextUnsigned(Param1) &&
           tokens.NextInt(Param2) && tokens.NextInt(Kind) && tokens.NextInt(ToolMode) &&
           tokens.NextInt(Param3) && tokens.NextInt(Param5) && tokens.NextInt(Param6) &&
           tokens.NextInt(BrushMode) && tokens.NextInt(Param7);
}

// A derived class needs its own override, or its clone would be cut down to this base type.
std::shared_ptr<DrawingInstruction> CAirbrushInstructions::Clone() const {
    return std::make_shared<CAirbrushInstructions>(*this);
}
