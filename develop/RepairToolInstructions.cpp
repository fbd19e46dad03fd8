/*
 * Turns a repair stroke into one line of text and back. ToText and FromText share one field order:
 * point count, points, size, feather, mode, source point, target point, percent; a change to one
 * must be made in the other. FromText writes into the object while it reads and checks the values
 * only at the end, so after false the object may already be changed.
 */
#include "develop/RepairToolInstructions.h"

#include "imaging/XMLNumbers.h"
#include "platform/mfc/Resources.h"
#include "platform/win/Log.h"

#include <cmath>
#include <iterator>

namespace {

constexpr UINT IDS_REPAIR_TOOL = 8828;

CString LoadDisplayName() {
    wchar_t text[256] = {};
    if (LoadString(nullptr, IDS_REPAIR_TOOL, text, int(std::size(text))) <= 0)
        return CString();
    return CString(text);
}

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
bool IsBlank(wchar_t c) {
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}

// A decimal number with an optional exponent, as _wtof reads it, except that "inf", "nan" and
// hexadecimal forms read as 0: a stroke text is outside input.
float DecimalOf(const CString& token) {
    const wchar_t* p = token.GetString();
    while (IsBlank(*p))
        ++p;
    // The sign is skipped only for this look at the first digit; the parser below still gets it.
    // So "-.5" passes as a number, while "-inf" fails the digit test and gives 0.
    const wchar_t* digits = p + (*p == L'+' || *p == L'-');
    const bool numeric = (*digits >= L'0' && *digits <= L'9') ||
                         (*digits == L'.' && digits[1] >= L'0' && digits[1] <= L'9');
    return numeric ? float(ParseXmlDouble(p)) : 0.0f;
}

bool NextDecimal(StrokeTextTokens& tokens, float& value) {
    CString token;
    if (!tokens.Next(token))
        return false;
    value = DecimalOf(token);
    return true;
}

bool NextPoint(StrokeTextTokens& tokens, POINTF& point) {
    return NextDecimal(tokens, point.x) && NextDecimal(tokens, point.y);
}

bool IsFinite(const POINTF& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

} // namespace

CRepairToolInstructions::CRepairToolInstructions() {
    ToolName = L"Repair";
    DisplayName = LoadDisplayName();
    Size = 1.0f;
    Feather = 0.0f;
    Param1 = 0;
    Param2 = 0;
    // This is not kHealMode, so a new stroke clones until its mode is set to 11.
    ToolMode = 9;
    Param3 = 4;
    Param4 = 2;
    Param5 = 0;
    Param6 = 100;
    Kind = 0;
    Invert = 0;
}

CString CRepairToolInstructions::ToText() const {
    CString text;
    text.Format(L"%Id, ", Points.size());
    for (const POINTF& p : Points)
        text.AppendFormat(L"%f,%f, ", double(p.x), double(p.y));
    text.AppendFormat(L"%f, %f, %d, %f,%f, %f,%f, %d", double(Size), double(Feather), ToolMode,
                      double(SourcePoint.x), double(SourcePoint.y), double(TargetPoint.x),
                      double(TargetPoint.y), Param6);
    return text;
}

bool CRepairToolInstructions::FromText(CString text) {
    StrokeTextTokens tokens(std::move(text));
    int32_t count = 0;
    if (!tokens.NextInt(count))
        return false;
    // The count is not used to reserve memory: points are added one at a time and the loop fails
    // as soon as the text runs out. A negative count skips the loop and is refused further down.
    int32_t read = 0;
    for (; read < count; ++read) {
        POINTF p{};
        if (!NextPoint(tokens, p))
            return false;
        Points.push_back(p);
    }
    if (!NextDecimal(tokens, Size) || !NextDecimal(tokens, Feather) || !tokens.NextInt(ToolMode) ||
        !NextPoint(tokens, SourcePoint) || !NextPoint(tokens, TargetPoint))
        return false;
    CString percent;
    if (!tokens.Next(percent))
        return false;
    // An empty token means the full 100 percent instead of going to the number parser.
    Param6 = percent.IsEmpty() ? 100 : ParseXmlInt(percent.GetString());

    // The brush turns size and feather into pixel sizes and allocations, and the points into
    // pixel places: refuse what cannot be painted.
    bool finite = std::isfinite(Size) && std::isfinite(Feather) && IsFinite(SourcePoint) &&
                  IsFinite(TargetPoint);
    // This covers the points the object held before the call too, since reading appends to them.
    for (const POINTF& p : Points)
        finite = finite && IsFinite(p);
    // The ranges are written as negated conditions so that a NaN, for which every comparison is
    // false, is refused as well. Size 0 is refused and size 1 taken; feather may be 0 or 1.
    if (count < 0 || !finite || !(Size > 0.0f && Size <= 1.0f) ||
        !(Feather >= 0.0f && Feather <= 1.0f)) {
        LogWarning("develop",
                   "repair stroke: refused (count %d, size %g, feather %g, finite values %d)",
                   count, double(Size), double(Feather), int(finite));
        return false;
    }
    return true;
}

std::shared_ptr<DrawingInstruction> CRepairToolInstructions::Clone() const {
    return std::make_shared<CRepairToolInstructions>(*this);
}
