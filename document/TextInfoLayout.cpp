// The caption text's geometry for the in-place editor and the caption list: layout with the
// alignment preset, caret point and rectangle, hit tests, caret moves by line and selection
// rectangles.
#include "document/CaptionTextMeasurer.h"
#include "document/CharacterInfo.h"
#include "document/ProjectFile.h"
#include "document/TextInfo.h"
#include "settings/CaptionOptions.h"

#include <algorithm>

namespace {

// The numbers are matched against the plain alignmentPreset value of the current caption
// attributes, so reordering the names must not change them.
enum AlignmentPreset : int {
    kPresetCentredBlock = 0,
    kPresetLeft = 1,
    kPresetCentredLines = 2,
    kPresetRight = 3,
};

// Rounds to the nearest whole pixel for values from zero up: 20.4 gives 20 and 20.5 gives 21.
int Up(double v) {
    return static_cast<int>(v + 0.5);
}
// Lands at or below a positive value, and a whole number loses one: 10.6 gives 10, 10.0 gives 9.
int Down(double v) {
    return static_cast<int>(v - 0.5);
}

} // namespace

// Stacks the paragraphs from y = 0 downwards, then moves them sideways in a second pass, because
// the centred block can only be placed once the widest line of all paragraphs is known.
void CTextInfo::Layout(const ICaptionTextMeasurer& measurer, const RECT& box) {
    const SIZE canvas = measurer.GetCanvasSize();
    // Without a usable canvas or scale the previous geometry stays in place untouched.
    if (canvas.cx < 1 || canvas.cy < 1 || !IsUsableCaptionScale(m_scale))
        return;
    const int preset = CurrentCaptionAttributes().alignmentPreset;
    int y = 0;
    for (int p = 1; p <= GetParagraphCount(); ++p) {
        CParagraphInfo& paragraph = *ParagraphAt(p);
        if (paragraph.GetCount() > 0) {
            paragraph.LayoutLines(measurer, y, box);
            continue;
        }
        // An empty paragraph is one line of the caption font high.
        int h = paragraph.GetBounds().Height();
        // The paragraph's previous height stands in when the measurer fails. The bounds must be
        // set even without characters, since hit tests and the caret read them.
        CCaptionCharMetrics metrics;
        if (measurer.Measure(L"A", 0, 1, m_scale, static_cast<float>(box.right - box.left),
                             static_cast<float>(box.bottom - box.top), metrics))
            h = Up(metrics.height);
        paragraph.SetBounds(CRect(0, y, box.right, y + h));
        y += h;
    }
    if (preset == kPresetLeft)
        return;
    // One common offset moves all paragraphs, so their left edges stay in line. With a box from
    // 100 to 500 and a widest line of 300 it is (400 - 300) / 2 + 100 = 150.
    if (preset == kPresetCentredBlock) {
        int widest = 0;
        for (int p = 1; p <= GetParagraphCount(); ++p)
            widest = std::max(widest, ParagraphAt(p)->GetWidestLine());
        const int offset = (box.right - box.left - widest) / 2 + box.left;
        for (int p = 1; p <= GetParagraphCount(); ++p)
            ParagraphAt(p)->Shift(offset);
        return;
    }
    for (int p = 1; p <= GetParagraphCount(); ++p)
        ParagraphAt(p)->AlignLines(box, preset == kPresetRight);
}

// The same maximum that Layout centres the block by, so that a caret in an empty paragraph lines
// up with the block's left edge. Without content it is 0, which puts that caret in the middle of
// the box.
int CTextInfo::GetWidestParagraph() const {
    if (!HasContent())
        return 0;
    int widest = 0;
    for (int p = 1; p <= GetParagraphCount(); ++p)
        widest = std::max(widest, ParagraphAt(p)->GetWidestLine());
    return widest;
}

// An empty paragraph has no character to take a place from: x follows from the preset and y from
// the bounds that Layout gave it, so Layout must have run first.
POINT CTextInfo::EmptyParagraphCaretPoint(const CParagraphInfo& paragraph, const RECT& box) const {
    const LONG y = paragraph.GetBounds().top;
    switch (CurrentCaptionAttributes().alignmentPreset) {
    case kPresetCentredBlock:
        return {(box.right - box.left - GetWidestParagraph()) / 2 + box.left, y};
    case kPresetLeft:
        return {paragraph.GetBounds().left, y};
    case kPresetCentredLines:
        return {(box.right - box.left) / 2 + box.left, y};
    case kPresetRight:
        return {box.right, y};
    default:
        return {box.left, y};
    }
}

POINT CTextInfo::GetCaretPoint(const RECT& box) const {
    const CParagraphInfo* caret = CaretParagraph();
    if (!caret)
        return {0, 0};
    if (caret->GetCount() > 0)
        return caret->GetCaretPoint(m_caretPosition);
    return EmptyParagraphCaretPoint(*caret, box);
}

CRect CTextInfo::GetCaretRect() const {
    const CParagraphInfo* caret = CaretParagraph();
    if (!caret)
        return CRect();
    if (caret->GetCount() == 0)
        return caret->GetBounds();
    // Caret positions count from 1 and go up to the character count plus one, so the index passed
    // here runs from 0 to the count.
    const D2D1_RECT_F r = caret->GetCharRect(m_caretPosition - 1);
    // Rounded outwards. The moves by line rely on this when they compare the rectangle with the
    // paragraph's bounds.
    return CRect(Down(r.left), Down(r.top), Up(r.right), Up(r.bottom));
}

// Paragraph and position count from 1. Without paragraphs the outputs are left as they came, which
// is why the callers fill them with the current caret first.
void CTextInfo::HitTest(POINT point, const RECT& box, int& paragraph, int& position,
                        POINT& caretPoint) const {
    const int count = GetParagraphCount();
    if (count == 0)
        return;
    paragraph = 0;
    position = 1;
    for (int p = 1; p <= count; ++p) {
        const CParagraphInfo& candidate = *ParagraphAt(p);
        paragraph = p;
        // Both edges belong to the paragraph, so a point on the edge shared by two paragraphs goes
        // to the upper one.
        if (point.y < candidate.GetBounds().top || point.y > candidate.GetBounds().bottom) {
            position = candidate.GetCount() + 1;
            continue;
        }
        if (candidate.GetCount() > 0) {
            candidate.HitTest(point, position, caretPoint);
        } else {
            position = 1;
            caretPoint = EmptyParagraphCaretPoint(candidate, box);
        }
        return;
    }
    // Reached when no paragraph's vertical bounds hold the point: the caret goes to the end of the
    // text, behind the last character.
    const CParagraphInfo& last = *ParagraphAt(count);
    paragraph = count;
    if (last.GetCount() == 0) {
        position = 1;
        caretPoint = EmptyParagraphCaretPoint(last, box);
        return;
    }
    position = last.GetCount() + 1;
    const D2D1_RECT_F& r = last.CharacterAt(last.GetCount() - 1)->GetLayoutBox();
    caretPoint = {Up(r.right), Down(r.top)};
}

// Caret and anchor are set to the same place, which leaves no range between them. The caret must
// move before the typing style is chosen, because the style is read at the new caret.
void CTextInfo::SetCaretFromPoint(POINT point, const RECT& box, POINT& caretPoint) {
    int paragraph = m_caretParagraph;
    int position = m_caretPosition;
    HitTest(point, box, paragraph, position, caretPoint);
    SetCaret(paragraph, position);
    SetAnchor(paragraph, position);
    if (HasCharacterAtCaret())
        SetTypingStyle(GetBoldAtCaret(), GetItalicAtCaret(), GetUnderlineAtCaret());
    else
        SetTypingStyle(m_pendingBold, m_pendingItalic, m_pendingUnderline);
}

// Moves the caret while the anchor stays, and returns 1 only if the caret changed place, so a drag
// within one position costs no new selection.
int CTextInfo::ExtendSelectionToPoint(POINT point, const RECT& box) {
    int paragraph = m_caretParagraph;
    int position = m_caretPosition;
    POINT caretPoint{};
    HitTest(point, box, paragraph, position, caretPoint);
    if (paragraph == m_caretParagraph && position == m_caretPosition)
        return 0;
    SetCaret(paragraph, position);
    // Cleared before the range is selected anew, or characters left behind by a drag back towards
    // the anchor would stay selected.
    SetSelected(0);
    // Only the paragraphs are put in order. Within one paragraph the anchor goes first even when
    // the caret precedes it, so SelectRange can receive position 8 before position 3.
    if (m_anchorParagraph <= m_caretParagraph)
        SelectRange(m_anchorParagraph, m_anchorPosition, m_caretParagraph, m_caretPosition);
    else
        SelectRange(m_caretParagraph, m_caretPosition, m_anchorParagraph, m_anchorPosition);
    return 1;
}

void CTextInfo::MoveCaretUp(POINT caretPoint) {
    const CParagraphInfo* caret = CaretParagraph();
    if (!caret)
        return;
    // True when the caret is below the paragraph's first line. On the first line the rounding
    // keeps it false: a character top of 40.0 becomes 39, which is not below a paragraph top of
    // 40.
    if (caret->GetBounds().top < GetCaretRect().top) {
        caret->MoveUp(m_caretPosition, caretPoint);
        return;
    }
    if (m_caretParagraph == 1)
        return;
    --m_caretParagraph;
    // The move enters the previous paragraph from its end, so MoveUp starts behind the last
    // character.
    m_caretPosition = CaretParagraph()->GetCount() + 1;
    CaretParagraph()->MoveUp(m_caretPosition, caretPoint);
}

void CTextInfo::MoveCaretDown(POINT caretPoint) {
    const CParagraphInfo* caret = CaretParagraph();
    if (!caret)
        return;
    // True when the caret is above the paragraph's last line; on the last line both bottoms meet
    // and the move goes on to the next paragraph.
    if (GetCaretRect().bottom < caret->GetBounds().bottom) {
        caret->MoveDown(m_caretPosition, caretPoint);
        return;
    }
    if (m_caretParagraph == GetParagraphCount())
        return;
    ++m_caretParagraph;
    m_caretPosition = 1;
    CaretParagraph()->MoveDown(m_caretPosition, caretPoint);
}

void CTextInfo::MoveCaretToLineStart() {
    const CParagraphInfo* caret = CaretParagraph();
    if (!caret)
        return;
    const CRect rect = GetCaretRect();
    // The corner of the caret rectangle tells LineStart which of the wrapped lines is meant.
    m_caretPosition = caret->LineStart({rect.left, rect.top});
}

void CTextInfo::MoveCaretToLineEnd() {
    const CParagraphInfo* caret = CaretParagraph();
    if (!caret)
        return;
    const CRect rect = GetCaretRect();
    caret->LineEnd(m_caretPosition, {rect.left, rect.top});
}

std::vector<D2D1_RECT_F> CTextInfo::GetSelectionRects() const {
    std::vector<D2D1_RECT_F> out;
    for (int p = 1; p <= GetParagraphCount(); ++p)
        ParagraphAt(p)->GetSelectionRects(out);
    return out;
}

// Layout stacks from y = 0, so the bottom of the last paragraph is the height of the whole text.
int CTextInfo::GetTextHeight() const {
    return GetParagraphCount() > 0 ? ParagraphAt(GetParagraphCount())->GetBounds().bottom : 0;
}

// Adds to the height the caller passes in, so it must be set beforehand; each paragraph is handed
// the total so far.
void CTextInfo::MeasurePreviewHeight(HDC dc, int& height, const RECT& box, const LOGFONTW* font) {
    for (int p = 1; p <= GetParagraphCount(); ++p)
        height += ParagraphAt(p)->MeasurePreviewHeight(dc, height, box, font);
}

void CTextInfo::OffsetPreview(int dy) {
    for (int p = 1; p <= GetParagraphCount(); ++p) {
        const CParagraphInfo* paragraph = ParagraphAt(p);
        // Characters count from 0 here, while paragraphs count from 1.
        for (int i = 0; i < paragraph->GetCount(); ++i)
            paragraph->CharacterAt(i)->OffsetListBox(dy);
    }
}
