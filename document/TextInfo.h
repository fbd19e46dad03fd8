// CTextInfo: a caption's whole text: its paragraphs, the caret, the selection anchor and the
// typing style, with the editing operations of the in-place editor and the plain-text and
// attribute-range forms of the project file.
#pragma once

#include "document/ParagraphInfo.h"

#include <vector>

class CTCaption;

// Attribute kinds of the project file's style ranges.
enum CaptionAttributeKind : int {
    kCaptionAttributeBold = 1,
    kCaptionAttributeItalic = 2,
    kCaptionAttributeUnderline = 3,
};

// Paragraphs are numbered from 1; caretPosition k stands before character k of the caret
// paragraph. A global position numbers the characters from 1 across all paragraphs,
// paragraph breaks not counted. Editing operations need a caret paragraph (>= 1) and do
// nothing without one; none of them reports an error.
class CTextInfo : public CTextContainer {
public:
    explicit CTextInfo(CTCaption* owner = nullptr) : CTextContainer(nullptr), m_owner(owner) {}

    // --- node operations ----------------------------------------------------------------------
    // The paragraphs' selected texts, each after the first begun one preceded by "\r\n".
    CString GetSelectedText() const override;
    void SetScale(float scale) override;
    // Copies the caret and new paragraphs like the source's; anchor, typing and pending style,
    // scale and owner stay.
    void Assign(const CTextBase& source) override;

    // --- editing ------------------------------------------------------------------------------
    // The Enter key: the characters from the caret on go into a new paragraph after the caret
    // paragraph, where the caret then stands at position 1. Makes the first paragraph of an
    // empty text.
    void SplitParagraph();
    // A typed character: the prototype takes the typing style, a copy goes in at the caret.
    void InsertCharacter(CCharacterInfo& prototype);
    // Removes the character before the caret, joins a paragraph to the previous one at its
    // start, removes an empty paragraph after the first.
    void Backspace();
    void DeleteSelection();
    bool HasCharacterAfterCaret() const;
    bool HasNextCharacter() const { return HasCharacterAfterCaret(); }
    // The Delete key; it never joins paragraphs.
    void DeleteCharacterAfterCaret();
    void DeleteNextCharacter() { DeleteCharacterAfterCaret(); }
    void MoveCaretLeft();
    void MoveCaretRight();
    void MoveCaretToEnd();
    // Adds the characters from (p1, k1) to before (p2, k2) to the selection; p1 comes first.
    void SelectRange(int paragraph1, int position1, int paragraph2, int position2);
    bool HasCharacterAtCaret() const;
    int GetBoldAtCaret() const;
    int GetItalicAtCaret() const;
    int GetUnderlineAtCaret() const;
    bool SelectionHasNonBold() const;
    bool SelectionHasNonItalic() const;
    bool SelectionHasNonUnderline() const;

    // --- plain text and attribute ranges ------------------------------------------------------
    // Every paragraph followed by "\r\n".
    CString GetTextWithBreaks() const;
    // For a text without paragraphs: one paragraph per "\n", each taking the characters up to
    // its "\r"; what follows the last "\n" is dropped. Every code point is one character.
    void SetText(const CString& text);
    void CollectBoldPositions(std::vector<int>& out) const;
    void CollectItalicPositions(std::vector<int>& out) const;
    void CollectUnderlinePositions(std::vector<int>& out) const;
    // Sets the style of kind on global positions first to last, clipped to the text; first and
    // last are used up as the walk goes.
    void ApplyAttributeRange(int kind, int& first, int& last);
    // The paragraph list (the same paragraph objects).
    std::vector<ParagraphPtr> CopyParagraphs() const;

    // --- layout -------------------------------------------------------------------------------
    // Lays out every paragraph in the box and applies the alignment preset of the caption
    // options. Nothing changes while the scale or the display area cannot be divided by.
    void Layout(const ICaptionTextMeasurer& measurer, const RECT& box);
    // The widest line of all paragraphs; 0 without characters.
    int GetWidestParagraph() const;
    POINT GetCaretPoint(const RECT& box) const;
    void ComputeCaretPosition(const RECT& box, POINT& caret) const { caret = GetCaretPoint(box); }
    CRect GetCaretRect() const;
    // The paragraph (1-based) and position under the point, with the caret point there.
    void HitTest(POINT point, const RECT& box, int& paragraph, int& position,
                 POINT& caretPoint) const;
    // Places caret and anchor at the point and takes the typing style there.
    void SetCaretFromPoint(POINT point, const RECT& box, POINT& caretPoint);
    // Moves the caret to the point and selects from the anchor; 0 when nothing changed.
    int ExtendSelectionToPoint(POINT point, const RECT& box);
    int DragTo(POINT point, const RECT& box) { return ExtendSelectionToPoint(point, box); }
    void MoveCaretUp(POINT caretPoint);
    void MoveCaretDown(POINT caretPoint);
    void MoveCaretToLineStart();
    void MoveCaretToLineEnd();
    std::vector<D2D1_RECT_F> GetSelectionRects() const;
    // The last paragraph's bounds bottom; 0 without paragraphs.
    int GetTextHeight() const;
    // The caption list's preview height; height grows by every paragraph's.
    void MeasurePreviewHeight(HDC dc, int& height, const RECT& box, const LOGFONTW* font);
    void MeasureHeight(HDC dc, int& height, const RECT& box, const LOGFONTW* font) {
        MeasurePreviewHeight(dc, height, box, font);
    }
    // Moves what the preview measured down by dy, as measuring dy lower would place it.
    void OffsetPreview(int dy);

    // --- fields -------------------------------------------------------------------------------
    int GetParagraphCount() const { return GetChildCount(); }
    // 1-based; null outside the text.
    CParagraphInfo* ParagraphAt(int paragraph) const;
    CParagraphInfo* CaretParagraph() const { return ParagraphAt(m_caretParagraph); }
    int GetCaretParagraph() const { return m_caretParagraph; }
    int GetCaretPosition() const { return m_caretPosition; }
    void SetCaret(int paragraph, int position) {
        m_caretParagraph = paragraph;
        m_caretPosition = position;
    }
    int GetAnchorParagraph() const { return m_anchorParagraph; }
    int GetAnchorPosition() const { return m_anchorPosition; }
    void SetAnchor(int paragraph, int position) {
        m_anchorParagraph = paragraph;
        m_anchorPosition = position;
    }
    float GetScale() const { return m_scale; }
    int GetTypingBold() const { return m_typingBold; }
    int GetTypingItalic() const { return m_typingItalic; }
    int GetTypingUnderline() const { return m_typingUnderline; }
    void SetTypingStyle(int bold, int italic, int underline) {
        m_typingBold = bold, m_typingItalic = italic, m_typingUnderline = underline;
    }
    int GetPendingBold() const { return m_pendingBold; }
    int GetPendingItalic() const { return m_pendingItalic; }
    int GetPendingUnderline() const { return m_pendingUnderline; }
    void SetPendingStyle(int bold, int italic, int underline) {
        m_pendingBold = bold, m_pendingItalic = italic, m_pendingUnderline = underline;
    }
    CTCaption* GetOwner() const { return m_owner; }
    void SetOwner(CTCaption* owner) { m_owner = owner; }

private:
    // The caret point of an empty caret paragraph by the alignment preset.
    POINT EmptyParagraphCaretPoint(const CParagraphInfo& paragraph, const RECT& box) const;

    int m_anchorParagraph = -1;
    int m_anchorPosition = -1;
    int m_caretParagraph = 0;
    int m_caretPosition = 1;
    float m_scale = 1.0f;
    int m_typingBold = 0;
    int m_typingItalic = 0;
    int m_typingUnderline = 0;
    int m_pendingBold = 0;
    int m_pendingItalic = 0;
    int m_pendingUnderline = 0;
    CTCaption* m_owner; // not owned
};
