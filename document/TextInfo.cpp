/*
 * Edits a caption's text as a list of paragraphs around a caret, and converts it from and to plain
 * text and style ranges. The caret is a 1-based paragraph and position, while the child lists are
 * 0-based, so most steps shift by one or two. Characters are shared pointers: splitting and
 * joining hand the same objects to another paragraph before the old one lets go of them. Each
 * container has its own change count, so methods that alter a paragraph also call NoteChange on
 * the text itself. Caret moves and selection leave that count alone.
 */
#include "document/TextInfo.h"

#include "document/CharacterInfo.h"

#include <algorithm>

CParagraphInfo* CTextInfo::ParagraphAt(int paragraph) const {
    if (paragraph < 1 || paragraph > GetChildCount())
        return nullptr;
    // The unchecked cast relies on the direct children being paragraphs, as the methods here
    // create them.
    return static_cast<CParagraphInfo*>(GetChild(paragraph - 1).get());
}

std::vector<ParagraphPtr> CTextInfo::CopyParagraphs() const {
    std::vector<ParagraphPtr> out;
    out.reserve(m_children.size());
    for (const TextNodePtr& child : m_children)
        out.push_back(std::static_pointer_cast<CParagraphInfo>(child));
    return out;
}

// --- node operations --------------------------------------------------------------------------

CString CTextInfo::GetSelectedText() const {
    CString text;
    for (const TextNodePtr& child : m_children) {
        // No break is written until some text has been collected, but from then on each paragraph
        // adds one, even if it yields nothing: "ab", "" and "c" give "ab\r\n\r\nc".
        if (!text.IsEmpty())
            text += L"\r\n";
        text += child->GetSelectedText();
    }
    return text;
}

void CTextInfo::SetScale(float scale) {
    NoteChange();
    m_scale = scale;
    CTextContainer::SetScale(scale);
}

void CTextInfo::Assign(const CTextBase& source) {
    NoteChange();
    const auto* text = dynamic_cast<const CTextInfo*>(&source);
    // The self test must come before RemoveAllChildren, which would otherwise empty the source as
    // well.
    if (!text || text == this)
        return;
    m_caretParagraph = text->m_caretParagraph;
    m_caretPosition = text->m_caretPosition;
    RemoveAllChildren();
    for (const TextNodePtr& child : text->GetChildren()) {
        auto copy = std::make_shared<CParagraphInfo>(this);
        copy->Assign(*child);
        AppendChild(std::move(copy));
    }
}

// --- editing ----------------------------------------------------------------------------------

void CTextInfo::SplitParagraph() {
    // With caret position 3 in "abcd", from is 2: "cd" goes to the new paragraph and "ab" stays.
    // At the end of a paragraph nothing moves and the new one is empty.
    NoteChange();
    auto paragraph = std::make_shared<CParagraphInfo>(this);
    if (GetChildCount() > 0) {
        CParagraphInfo* caret = CaretParagraph();
        if (!caret)
            return;
        const int from = m_caretPosition - 1;
        if (from >= 0 && from < caret->GetCount()) {
            for (int i = from; i < caret->GetCount(); ++i)
                paragraph->AppendChild(caret->GetChild(i));
            // Removed only after the new paragraph holds the characters too, so they stay alive.
            caret->RemoveChildRange(from, caret->GetCount() - 1);
        }
    }
    // InsertChildAt counts from 1 and inserts before the position, so + 1 lands right behind the
    // caret paragraph. In an empty text with caret paragraph 0 this makes paragraph 1.
    InsertChildAt(m_caretParagraph + 1, std::move(paragraph));
    ++m_caretParagraph;
    m_caretPosition = 1;
}

void CTextInfo::InsertCharacter(CCharacterInfo& prototype) {
    NoteChange();
    CParagraphInfo* caret = CaretParagraph();
    if (!caret)
        return;
    prototype.SetBold(m_typingBold);
    prototype.SetItalic(m_typingItalic);
    prototype.SetUnderline(m_typingUnderline);
    auto character = std::make_shared<CCharacterInfo>(caret);
    character->Assign(prototype);
    // At position count + 1 the character is appended; the caret then steps past it, so the next
    // one typed follows.
    caret->InsertChildAt(m_caretPosition, std::move(character));
    ++m_caretPosition;
}

void CTextInfo::Backspace() {
    NoteChange();
    CParagraphInfo* caret = CaretParagraph();
    if (!caret)
        return;
    if (caret->GetCount() == 0) {
        if (m_caretParagraph > 1) {
            RemoveChildAt(m_caretParagraph - 1);
            --m_caretParagraph;
            // Looked up anew, since the caret paragraph is now the previous one; the caret goes
            // behind its last character.
            m_caretPosition = CaretParagraph()->GetCount() + 1;
        }
        return;
    }
    if (m_caretPosition > 1) {
        // The character before position k is number k - 1, which has index k - 2.
        caret->RemoveChildAt(m_caretPosition - 2);
        --m_caretPosition;
        return;
    }
    if (m_caretParagraph == 1)
        return;
    CParagraphInfo* previous = ParagraphAt(m_caretParagraph - 1);
    // Taken before the characters are appended, so the caret ends at the seam: joining "cd" to
    // "ab" gives 3, between b and c.
    const int joinAt = previous->GetCount() + 1;
    for (const TextNodePtr& character : caret->GetChildren())
        previous->AppendChild(character);
    // This can destroy the paragraph caret points to; its characters live on in the previous one.
    RemoveChildAt(m_caretParagraph - 1);
    --m_caretParagraph;
    m_caretPosition = joinAt;
}

void CTextInfo::DeleteSelection() {
    NoteChange();
    if (m_caretParagraph < 1)
        return;
    // Finds the first and last selected positions, 1-based and inclusive. Everything between them
    // is deleted as one range, including whole paragraphs in between.
    int firstPara = 0, firstPos = 0, lastPara = 0, lastPos = 0;
    for (int i = 1; i <= GetParagraphCount(); ++i) {
        int lowest = 0, highest = 0;
        if (!ParagraphAt(i)->GetSelectionBounds(lowest, highest))
            continue;
        if (firstPara == 0) {
            firstPara = i;
            firstPos = lowest;
        }
        lastPara = i;
        lastPos = highest;
    }
    if (firstPara < 1 || firstPos < 1 || lastPara < 1 || lastPos < 1)
        return;
    CParagraphInfo* first = ParagraphAt(firstPara);
    if (firstPara == lastPara) {
        first->RemoveChildRange(firstPos - 1, lastPos - 1);
        if (first->GetCount() > 0) {
            SetCaret(firstPara, firstPos);
        } else if (firstPara > 1) {
            // A paragraph emptied by the deletion goes too, with the caret moving to the end of
            // the one before. The first paragraph is kept even when empty, so the caret still has
            // a place.
            RemoveChildAt(firstPara - 1);
            SetCaret(firstPara - 1, ParagraphAt(firstPara - 1)->GetCount() + 1);
        } else {
            SetCaret(1, 1);
        }
        return;
    }
    const CParagraphInfo* last = ParagraphAt(lastPara);
    // The characters behind the selection in the last paragraph; lastPos, being 1-based, is
    // already the index of the first of them. The copy keeps them alive when their paragraph is
    // removed below.
    std::vector<TextNodePtr> tail(last->GetChildren().begin() + lastPos, last->GetChildren().end());
    first->RemoveChildRange(firstPos - 1, first->GetCount() - 1);
    for (TextNodePtr& character : tail)
        first->AppendChild(std::move(character));
    // These 0-based indexes mean paragraphs firstPara + 1 to lastPara: for 2 and 4, children 2 and
    // 3, which are paragraphs 3 and 4.
    RemoveChildRange(firstPara, lastPara - 1);
    SetCaret(firstPara, firstPos);
}

bool CTextInfo::HasCharacterAfterCaret() const {
    const CParagraphInfo* caret = CaretParagraph();
    return caret && m_caretPosition < caret->GetCount() + 1;
}

void CTextInfo::DeleteCharacterAfterCaret() {
    NoteChange();
    CParagraphInfo* caret = CaretParagraph();
    if (caret && m_caretPosition >= 1 && m_caretPosition <= caret->GetCount())
        caret->RemoveChildAt(m_caretPosition - 1);
}

void CTextInfo::MoveCaretLeft() {
    if (m_caretParagraph < 1 || !CaretParagraph())
        return;
    // From the start of a paragraph the caret wraps to the end of the previous one; at the start
    // of the text it stays.
    if (m_caretPosition > 1) {
        --m_caretPosition;
    } else if (m_caretParagraph > 1) {
        --m_caretParagraph;
        m_caretPosition = CaretParagraph()->GetCount() + 1;
    }
}

void CTextInfo::MoveCaretRight() {
    const CParagraphInfo* caret = CaretParagraph();
    if (!caret)
        return;
    if (m_caretPosition < caret->GetCount() + 1) {
        ++m_caretPosition;
    } else if (m_caretParagraph < GetParagraphCount()) {
        ++m_caretParagraph;
        m_caretPosition = 1;
    }
}

void CTextInfo::MoveCaretToEnd() {
    m_caretParagraph = GetParagraphCount();
    // Without paragraphs the caret becomes (0, 1), the state in which there is no caret paragraph.
    m_caretPosition = m_caretParagraph > 0 ? ParagraphAt(m_caretParagraph)->GetCount() + 1 : 1;
}

void CTextInfo::SelectRange(int paragraph1, int position1, int paragraph2, int position2) {
    if (m_caretParagraph < 1 || paragraph1 < 1 || paragraph2 < 1)
        return;
    if (paragraph1 == paragraph2) {
        // The end position is exclusive: 2 to 5 selects characters 2 to 4, indexes 1 to 3. Equal
        // positions give last < first, which SelectChildRange ignores. Within one paragraph the
        // two positions may come in either order.
        if (CParagraphInfo* paragraph = ParagraphAt(paragraph1))
            paragraph->SelectChildRange(std::min(position1, position2) - 1,
                                        std::max(position1, position2) - 2);
        return;
    }
    if (CParagraphInfo* first = ParagraphAt(paragraph1))
        first->SelectChildRange(position1 - 1, first->GetCount() - 1);
    for (int p = paragraph1 + 1; p < paragraph2; ++p)
        if (CParagraphInfo* between = ParagraphAt(p))
            between->SetSelected(1);
    if (CParagraphInfo* last = ParagraphAt(paragraph2))
        last->SelectChildRange(0, position2 - 2);
}

bool CTextInfo::HasCharacterAtCaret() const {
    const CParagraphInfo* caret = CaretParagraph();
    return caret && caret->GetCount() >= m_caretPosition;
}

int CTextInfo::GetBoldAtCaret() const {
    // Reads the character right after the caret; at the end of a paragraph there is none and the
    // result is 0.
    return HasCharacterAtCaret() ? CaretParagraph()->GetBoldAt(std::max(m_caretPosition, 1)) : 0;
}

int CTextInfo::GetItalicAtCaret() const {
    return HasCharacterAtCaret() ? CaretParagraph()->GetItalicAt(std::max(m_caretPosition, 1)) : 0;
}

int CTextInfo::GetUnderlineAtCaret() const {
    return HasCharacterAtCaret() ? CaretParagraph()->GetUnderlineAt(std::max(m_caretPosition, 1))
                                 : 0;
}

bool CTextInfo::SelectionHasNonBold() const {
    for (int p = 1; p <= GetParagraphCount(); ++p)
        if (ParagraphAt(p)->HasSelectedNonBold())
            return true;
    return false;
}

bool CTextInfo::SelectionHasNonItalic() const {
    for (int p = 1; p <= GetParagraphCount(); ++p)
        if (ParagraphAt(p)->HasSelectedNonItalic())
            return true;
    return false;
}

bool CTextInfo::SelectionHasNonUnderline() const {
    for (int p = 1; p <= GetParagraphCount(); ++p)
        if (ParagraphAt(p)->HasSelectedNonUnderline())
            return true;
    return false;
}

// --- plain text and attribute ranges ----------------------------------------------------------

CString CTextInfo::GetTextWithBreaks() const {
    CString text;
    for (const TextNodePtr& child : m_children)
        text += child->GetText() + L"\r\n";
    return text;
}

void CTextInfo::SetText(const CString& text) {
    NoteChange();
    if (text.IsEmpty())
        return;
    CString rest = text;
    // Removing "\n" leaves each "\r" as the end mark and gives the number of paragraphs:
    // "ab\r\nc\r\n" becomes "ab\rc\r" with 2 breaks. All splits come before the filling, while
    // there are no characters to move.
    const int breaks = rest.Remove(L'\n');
    for (int i = 0; i < breaks; ++i)
        SplitParagraph();
    int index = 0;
    const int length = rest.GetLength();
    for (int p = 1; p <= GetParagraphCount(); ++p) {
        CParagraphInfo* paragraph = ParagraphAt(p);
        for (; index < length && rest[index] != L'\r'; ++index) {
            auto character = std::make_shared<CCharacterInfo>(paragraph);
            character->SetText(CString(rest[index]));
            paragraph->AppendChild(std::move(character));
        }
        // Steps over the "\r", so the next paragraph starts with its own text.
        if (index < length)
            ++index;
    }
}

void CTextInfo::CollectBoldPositions(std::vector<int>& out) const {
    // Counts the characters of the paragraphs before p, which turns positions within a paragraph
    // into global ones.
    int offset = 0;
    for (int p = 1; p <= GetParagraphCount(); ++p) {
        ParagraphAt(p)->CollectBoldPositions(offset, out);
        offset += ParagraphAt(p)->GetCount();
    }
}

void CTextInfo::CollectItalicPositions(std::vector<int>& out) const {
    int offset = 0;
    for (int p = 1; p <= GetParagraphCount(); ++p) {
        ParagraphAt(p)->CollectItalicPositions(offset, out);
        offset += ParagraphAt(p)->GetCount();
    }
}

void CTextInfo::CollectUnderlinePositions(std::vector<int>& out) const {
    int offset = 0;
    for (int p = 1; p <= GetParagraphCount(); ++p) {
        ParagraphAt(p)->CollectUnderlinePositions(offset, out);
        offset += ParagraphAt(p)->GetCount();
    }
}

void CTextInfo::ApplyAttributeRange(int kind, int& first, int& last) {
    NoteChange();
    // first and last are renumbered to each paragraph in turn. With paragraphs of 3 and 4
    // characters and the range 2 to 5, the first gets indexes 1 to 2; the range becomes 1 to 2 and
    // the second gets indexes 0 to 1. Then last is -2 and the walk ends.
    for (int p = 1; p <= GetParagraphCount() && last > 0; ++p) {
        CParagraphInfo* paragraph = ParagraphAt(p);
        const int n = paragraph->GetCount();
        if (n < first) {
            first -= n;
            last -= n;
            continue;
        }
        const int a = first - 1;
        const int b = std::min(n, last) - 1;
        if (kind == kCaptionAttributeBold)
            paragraph->SetBoldRange(a, b);
        else if (kind == kCaptionAttributeItalic)
            paragraph->SetItalicRange(a, b);
        else if (kind == kCaptionAttributeUnderline)
            paragraph->SetUnderlineRange(a, b);
        // Once the range has begun, it continues from the first character of the next paragraph,
        // hence the floor of 1.
        first = std::max(first - n, 1);
        last -= n;
    }
}
