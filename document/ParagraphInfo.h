// CParagraphInfo: one paragraph of a caption's text, a run of characters with the bounds its
// layout gave it.
#pragma once

#include "document/TextBase.h"
#include "platform/d2d/D2DTypes.h"
#include "platform/win/WinTypes.h"

#include <vector>

class CCharacterInfo;
class ICaptionTextMeasurer;
struct LOGFONTW;

// Positions are 1-based: position k stands before character k (index k - 1), count + 1 is the
// paragraph end. Its children are characters only.
class CParagraphInfo : public CTextContainer {
public:
    using CTextContainer::CTextContainer;

    // Deep copy of another paragraph's characters (their format, not their selection or
    // boxes); the bounds are not copied.
    void Assign(const CTextBase& source) override;

    int GetCount() const { return GetChildCount(); }
    // The character at a 0-based index, or null outside the paragraph.
    CCharacterInfo* CharacterAt(int index) const;
    std::shared_ptr<CCharacterInfo> CharacterPtrAt(int index) const;
    const CRect& GetBounds() const { return m_bounds; }
    void SetBounds(const CRect& bounds) { m_bounds = bounds; }

    // --- styles and selection -----------------------------------------------------------------
    // The lowest and highest 1-based positions of selected characters; false without any.
    bool GetSelectionBounds(int& lowest, int& highest) const;
    // The flag of the character at a 1-based position; 0 outside the paragraph.
    int GetBoldAt(int position) const;
    int GetItalicAt(int position) const;
    int GetUnderlineAt(int position) const;
    // Sets the flag on 0-based indices first to last; nothing unless 0 <= first <= last < count.
    void SetBoldRange(int first, int last);
    void SetItalicRange(int first, int last);
    void SetUnderlineRange(int first, int last);
    // Appends offset + position for every character with the flag.
    void CollectBoldPositions(int offset, std::vector<int>& out) const;
    void CollectItalicPositions(int offset, std::vector<int>& out) const;
    void CollectUnderlinePositions(int offset, std::vector<int>& out) const;
    // True when a selected character lacks the flag.
    bool HasSelectedNonBold() const;
    bool HasSelectedNonItalic() const;
    bool HasSelectedNonUnderline() const;

    // --- layout -------------------------------------------------------------------------------
    // Lays the characters out from y in the box: word wrap after the last space, character wrap
    // inside a word, one character per line when the first does not fit on a line. y moves to
    // the bounds' bottom.
    void LayoutLines(const ICaptionTextMeasurer& measurer, int& y, const RECT& box);
    // Moves each visual line right (right-aligned) or to the centre of the box.
    void AlignLines(const RECT& box, int right);
    void Shift(int dx);
    // The widest visual line, rounded; 0 for an empty paragraph.
    int GetWidestLine() const;
    // The box of the character at the index clamped to the paragraph; zero when empty.
    D2D1_RECT_F GetCharRect(int index) const;
    // Caret point of a position in a paragraph with characters.
    POINT GetCaretPoint(int position) const;
    // Position and caret point under a point, for a paragraph with characters.
    void HitTest(POINT point, int& position, POINT& caretPoint) const;
    // The caret one line up or down by the caret point; to the paragraph start or end when no
    // line lies there.
    void MoveUp(int& position, POINT caretPoint) const;
    void MoveDown(int& position, POINT caretPoint) const;
    int LineStart(POINT point) const;
    void LineEnd(int& position, POINT point) const;
    // One rectangle per visual run of selected characters.
    void GetSelectionRects(std::vector<D2D1_RECT_F>& out) const;
    // The preview height for the caption list, from a start y in the box; characters take
    // their GDI+ boxes.
    int MeasurePreviewHeight(HDC dc, int y, const RECT& box, const LOGFONTW* font);

private:
    template <class Flag>
    int FlagAt(int position, Flag flag) const;
    template <class Set>
    void SetRange(int first, int last, Set set);
    template <class Flag>
    void CollectPositions(int offset, std::vector<int>& out, Flag flag) const;
    template <class Flag>
    bool HasSelectedWithout(Flag flag) const;

    CRect m_bounds;
};

using ParagraphPtr = std::shared_ptr<CParagraphInfo>;
