// Where the characters of a paragraph go: line breaking, alignment, caret geometry and hit
// tests over the boxes the characters measured for themselves.
#include "document/CharacterInfo.h"
#include "document/ParagraphInfo.h"
#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/StringFormat.h"
#include "platform/mfc/WinGdi.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounding as the layout does it: half a pixel added or taken in double precision, then cut
// toward zero.
int Up(double v) {
    // The cast cuts toward zero, so 2.5 gives 3 and 12.0 stays 12.
    return static_cast<int>(v + 0.5);
}
int Down(double v) {
    // A whole positive number drops by one: 12.0 gives 11, while 0 stays 0. Caret points use this
    // for their y, so comparisons with a caret's y must round box edges the same way.
    return static_cast<int>(v - 0.5);
}

float Mid(const D2D1_RECT_F& r) {
    return (r.right - r.left) * 0.5f + r.left;
}

bool HoldsY(const D2D1_RECT_F& r, LONG y) {
    // Both edges count, so a y on the edge shared by two lines belongs to both, and the first box
    // tested wins.
    return static_cast<float>(y) >= r.top && static_cast<float>(y) <= r.bottom;
}

POINT LeftEdge(const D2D1_RECT_F& r) {
    return {Up(r.left), Down(r.top)};
}
POINT RightEdge(const D2D1_RECT_F& r) {
    return {Up(r.right), Down(r.top)};
}

bool IsSpace(const CCharacterInfo& character) {
    // Only a text of exactly one blank counts as a break point; a tab, for instance, does not.
    return character.GetText().CompareNoCase(L" ") == 0;
}

} // namespace

// Each character places itself at the pen and moves it; a changed penY is the sign that it went to
// a new line. A wrap inside a word sends the loop back to just after the last space, so the
// characters since then are placed a second time. If even the first character wraps, the whole
// paragraph is laid out again as a column.
void CParagraphInfo::LayoutLines(const ICaptionTextMeasurer& measurer, int& y, const RECT& box) {
    const int n = GetCount();
    const float startY = static_cast<float>(y);
    float penX = static_cast<float>(box.left);
    float penY = startY;
    float lineBottom = startY;
    // An empty paragraph keeps these bounds, which have no width or height.
    CRect bounds(Down(box.left), Down(startY), Down(box.left), Down(startY));
    int lastSpace = 0;
    bool spaceSeen = false;
    bool stack = false;
    for (int i = 0; i < n; ++i) {
        bounds.top = std::min<LONG>(bounds.top, Down(penY));
        bounds.left = std::min<LONG>(bounds.left, Down(penX));
        CCharacterInfo& character = *CharacterAt(i);
        if (IsSpace(character)) {
            lastSpace = i;
            spaceSeen = true;
        }
        const float before = penY;
        character.LayoutWrapped(measurer, box, penX, penY, lineBottom);
        bounds.right = std::max<LONG>(bounds.right, Up(penX));
        bounds.bottom = std::max<LONG>(bounds.bottom, Up(lineBottom));
        if (penY == before)
            continue;
        if (i == 0) {
            stack = true;
            break;
        }
        // The character may stay where it wrapped when it begins a word, or when no space is left
        // to go back to; the latter breaks a long word between characters.
        if (IsSpace(*CharacterAt(i - 1)) || !spaceSeen)
            continue;
        // Word wrap: the word after the last space starts the new line; the space stays at
        // the end of the line above.
        i = lastSpace;
        // penY is kept, so the word lands on the line just opened. In "ab cd" with d not fitting,
        // i goes back to 2 and the loop goes on with c at index 3.
        penX = 0;
        // Forgetting the space keeps the loop finite: a word wider than the box would otherwise
        // return to the same space at every wrap.
        spaceSeen = false;
    }
    if (stack) {
        penX = static_cast<float>(box.left);
        penY = startY;
        // Every character is placed afresh from the starting y, replacing the box the first pass
        // gave it.
        for (int i = 0; i < n; ++i) {
            CCharacterInfo& character = *CharacterAt(i);
            character.LayoutStacked(measurer, box, penX, penY, lineBottom);
            // The bounds take in the whole column, so that the next paragraph starts below it.
            bounds.right = std::max<LONG>(bounds.right, Up(character.GetLayoutBox().right));
            bounds.bottom = std::max<LONG>(bounds.bottom, Up(lineBottom));
        }
    }
    m_bounds = bounds;
    y = bounds.bottom;
}

namespace {

// Calls f(first, last) for every visual line: consecutive characters with the same top.
template <class F>
void ForEachLine(const CParagraphInfo& paragraph, F&& f) {
    const int n = paragraph.GetCount();
    for (int first = 0; first < n;) {
        // The tops are compared exactly, so a line holds together only while its characters share
        // the very same top. The line's end is found before f is called, so f may move the
        // characters sideways.
        const float top = paragraph.CharacterAt(first)->GetLayoutBox().top;
        int last = first;
        while (last + 1 < n && paragraph.CharacterAt(last + 1)->GetLayoutBox().top == top)
            ++last;
        f(first, last);
        first = last + 1;
    }
}

float LineWidth(const CParagraphInfo& paragraph, int first, int last) {
    float width = 0;
    for (int i = first; i <= last; ++i) {
        const D2D1_RECT_F& r = paragraph.CharacterAt(i)->GetLayoutBox();
        width += r.right - r.left;
    }
    return width;
}

void MoveCharacter(CCharacterInfo& character, float dx) {
    D2D1_RECT_F r = character.GetLayoutBox();
    r.left += dx;
    r.right += dx;
    character.SetLayoutBox(r);
}

} // namespace

void CParagraphInfo::AlignLines(const RECT& box, int right) {
    ForEachLine(*this, [&](int first, int last) {
        const int w = Up(LineWidth(*this, first, last));
        const int d = right ? box.right - w + box.left : (box.right - w - box.left) / 2 + box.left;
        for (int i = first; i <= last; ++i)
            MoveCharacter(*CharacterAt(i), static_cast<float>(d));
        m_bounds.left += d;
        m_bounds.right += d;
    });
}

void CParagraphInfo::Shift(int dx) {
    m_bounds.left += dx;
    m_bounds.right += dx;
    // The characters move by the same amount as the bounds, so the two stay in step; tops and
    // bottoms do not change.
    for (int i = 0; i < GetCount(); ++i)
        MoveCharacter(*CharacterAt(i), static_cast<float>(dx));
}

int CParagraphInfo::GetWidestLine() const {
    if (GetCount() == 0)
        return 0;
    float widest = 0;
    ForEachLine(*this, [&](int first, int last) {
        widest = std::max(widest, LineWidth(*this, first, last));
    });
    // Rounding waits until the widest sum is known, so the fractions of single characters do not
    // add up to an error.
    return Up(widest);
}

D2D1_RECT_F CParagraphInfo::GetCharRect(int index) const {
    if (GetCount() == 0)
        return {0, 0, 0, 0};
    return CharacterAt(std::clamp(index, 0, GetCount() - 1))->GetLayoutBox();
}

POINT CParagraphInfo::GetCaretPoint(int position) const {
    const int n = GetCount();
    if (n == 0)
        return {0, 0};
    // The end position has no character after it, so it takes the right edge of the last one. With
    // 5 characters, position 6 uses the right edge of index 4 and position 3 the left edge of
    // index 2.
    if (position == n + 1)
        return RightEdge(CharacterAt(n - 1)->GetLayoutBox());
    return LeftEdge(GetCharRect(position - 1));
}

// The middle of a character decides the side: a point in its left half puts the caret before it,
// one in its right half after it. An empty paragraph leaves both outputs unchanged.
void CParagraphInfo::HitTest(POINT point, int& position, POINT& caretPoint) const {
    const int n = GetCount();
    if (n == 0)
        return;
    const float px = static_cast<float>(point.x);
    const D2D1_RECT_F& first = CharacterAt(0)->GetLayoutBox();
    const D2D1_RECT_F& last = CharacterAt(n - 1)->GetLayoutBox();
    if (HoldsY(first, point.y) && Mid(first) >= px) {
        position = 1;
        caretPoint = LeftEdge(first);
        return;
    }
    if (HoldsY(last, point.y) && px >= Mid(last)) {
        position = n + 1;
        caretPoint = RightEdge(last);
        return;
    }
    if (n == 1) {
        position = 2;
        caretPoint = RightEdge(first);
        return;
    }
    // The first and last characters were partly dealt with above, so only the inner ones are
    // walked; the last is still read as next.
    for (int i = 1; i <= n - 2; ++i) {
        const D2D1_RECT_F& o = CharacterAt(i)->GetLayoutBox();
        if (!HoldsY(o, point.y))
            continue;
        if (px <= Mid(o)) {
            position = i + 1;
            caretPoint = LeftEdge(o);
            return;
        }
        const D2D1_RECT_F& next = CharacterAt(i + 1)->GetLayoutBox();
        // When next is on a lower line, the position is the one that also starts that line, but
        // the caret point stays at the end of the clicked line. The point therefore tells the two
        // places apart.
        if (next.top >= o.bottom || px <= Mid(next)) {
            position = i + 2;
            caretPoint = RightEdge(o);
            return;
        }
    }
    position = n;
}

void CParagraphInfo::MoveUp(int& position, POINT caretPoint) const {
    const int n = GetCount();
    if (n == 0)
        return;
    // The search looks at the character before the caret, index position - 2, so the position must
    // be at least 2.
    position = std::clamp(position, 2, n + 1);
    const D2D1_RECT_F& b = CharacterAt(position - 2)->GetLayoutBox();
    // The character before the caret ends the line above, left of the caret, as can happen with
    // aligned lines. The unchanged position already means the end of that line.
    if (caretPoint.y >= Down(b.bottom) && caretPoint.x >= Up(b.right))
        return;
    // Walking backward meets the nearest line above first. A match at index 4 gives position 6, or
    // 5 when the caret is in its left half.
    for (; position >= 2; --position) {
        const D2D1_RECT_F& f = CharacterAt(position - 2)->GetLayoutBox();
        if (caretPoint.y >= Down(f.bottom) && caretPoint.x >= Down(f.left) &&
            caretPoint.x <= Up(f.right)) {
            if (caretPoint.x < static_cast<int>(Mid(f)))
                --position;
            return;
        }
    }
    position = 1;
}

void CParagraphInfo::MoveDown(int& position, POINT caretPoint) const {
    const int n = GetCount();
    position = std::max(position, 1);
    // The test on top skips the rest of the caret's own line. A match at index 6 gives position 7,
    // or 8 from the middle of the character onward.
    for (; position <= n; ++position) {
        const D2D1_RECT_F& o = CharacterAt(position - 1)->GetLayoutBox();
        if (Down(o.top) > caretPoint.y && caretPoint.x >= Down(o.left) &&
            caretPoint.x <= Up(o.right)) {
            if (caretPoint.x >= static_cast<int>(Mid(o)))
                ++position;
            return;
        }
    }
    position = n + 1;
}

// Expects a caret point, whose y is a line's top put through Down; the first character with an
// equal or greater top then starts that line.
int CParagraphInfo::LineStart(POINT point) const {
    for (int i = 0; i < GetCount(); ++i)
        if (Down(CharacterAt(i)->GetLayoutBox().top) >= point.y)
            return i + 1;
    return 1;
}

void CParagraphInfo::LineEnd(int& position, POINT point) const {
    const int n = GetCount();
    if (position == n + 1)
        return;
    if (n == 0) {
        position = 1;
        return;
    }
    position = std::max(position, 1);
    // Stops at the first character on a lower line, with position just before it. If a line holds
    // indices 0 to 3, position 2 grows to 5.
    for (int i = position - 1; i < n; ++i) {
        if (Down(CharacterAt(i)->GetLayoutBox().top) > point.y)
            return;
        ++position;
    }
    position = n + 1;
}

void CParagraphInfo::GetSelectionRects(std::vector<D2D1_RECT_F>& out) const {
    D2D1_RECT_F run{0, 0, 0, 0};
    const auto isEmpty = [](const D2D1_RECT_F& r) {
        return r.left == r.right || r.top == r.bottom;
    };
    for (int i = 0; i < GetCount(); ++i) {
        const CCharacterInfo& character = *CharacterAt(i);
        if (!character.IsSelected())
            continue;
        const D2D1_RECT_F& r = character.GetLayoutBox();
        // Only a box at or below the run's bottom closes it, so selected characters on one line
        // merge: boxes 0 to 10 and 10 to 25 become 0 to 25.
        if (!isEmpty(run) && r.top >= run.bottom) {
            out.push_back(run);
            run = {0, 0, 0, 0};
        }
        // An empty run means that none is open, so the next selected box starts one instead of
        // being joined with the zero point.
        if (isEmpty(run)) {
            run = r;
            continue;
        }
        run = {std::min(run.left, r.left), std::min(run.top, r.top), std::max(run.right, r.right),
               std::max(run.bottom, r.bottom)};
    }
    if (!isEmpty(run))
        out.push_back(run);
}

int CParagraphInfo::MeasurePreviewHeight(HDC dc, int y, const RECT& box, const LOGFONTW* font) {
    const int n = GetCount();
    // An empty paragraph still takes up one line in the list, so the height of a sample letter
    // stands in, rounded up. The font argument is used only here.
    if (n == 0) {
        Gdiplus::Graphics graphics(dc);
        const Gdiplus::Font measureFont = font ? Gdiplus::Font(dc, font) : Gdiplus::Font(dc);
        Gdiplus::RectF bounds;
        const Gdiplus::Status status =
            graphics.MeasureString(L"A", 1, &measureFont, Gdiplus::RectF(),
                                   Gdiplus::StringFormat::GenericTypographic(), &bounds);
        if (status != Gdiplus::Ok) {
            LogError("document", "caption preview line height: status %d",
                     static_cast<int>(status));
            return 0;
        }
        return static_cast<int>(std::ceil(bounds.Height));
    }
    int penX = 0;
    int penY = y;
    int lastSpace = 0;
    bool spaceSeen = false;
    // The same word wrap as in LayoutLines, but over the list boxes, so the layout boxes are not
    // touched. A first character that wraps is left there, with no column layout.
    for (int i = 0; i < n; ++i) {
        CCharacterInfo& character = *CharacterAt(i);
        if (IsSpace(character)) {
            lastSpace = i;
            spaceSeen = true;
        }
        const int before = penY;
        character.MeasureGdiPlus(dc, penX, penY, box);
        if (penY == before || i == 0 || IsSpace(*CharacterAt(i - 1)) || !spaceSeen)
            continue;
        i = lastSpace;
        penX = 0;
        spaceSeen = false;
    }
    return CharacterAt(n - 1)->GetListBox().bottom - CharacterAt(0)->GetListBox().top;
}
