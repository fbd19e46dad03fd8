/*
 * Keeps an ordered list of text nodes and carries out most operations by passing them on to each
 * child in turn. A child may itself be a container, so the queries for selection, content and
 * selected text ask it instead of treating it as a leaf. Calls that alter the children, their
 * style or scale run NoteChange first, while selecting, drawing and reading do not. Bold, italic,
 * underline and the spare style go through ForSelectedStyleTargets; font, colour, size and scale
 * reach every child.
 */
#include "document/TextBase.h"

#include <algorithm>

namespace {

// Both ends are inclusive. With three children 0 to 2 passes and 1 to 3 fails; with none, every
// range fails.
bool ValidRange(int first, int last, int count) {
    return first >= 0 && first <= last && last < count;
}

} // namespace

// The position counts from 1, unlike the indexes of the remove calls. With three children, 2 puts
// the new one second, 4 or more appends it, and 0 or less is raised to 1 and puts it first.
void CTextContainer::InsertChildAt(int position, TextNodePtr child) {
    NoteChange();
    if (position > GetChildCount()) {
        m_children.push_back(std::move(child));
        return;
    }
    m_children.insert(m_children.begin() + (std::max(position, 1) - 1), std::move(child));
}

void CTextContainer::RemoveChildAt(int index) {
    NoteChange();
    // An index out of range removes nothing, though the change has been noted by then.
    if (index < 0 || index >= GetChildCount())
        return;
    m_children.erase(m_children.begin() + index);
}

void CTextContainer::RemoveChildRange(int first, int last) {
    NoteChange();
    if (!ValidRange(first, last, GetChildCount()))
        return;
    // The end given to erase is exclusive, hence the extra 1: removing 1 to 2 of four children
    // leaves the first and the fourth.
    m_children.erase(m_children.begin() + first, m_children.begin() + last + 1);
}

void CTextContainer::SelectChildRange(int first, int last) {
    if (!ValidRange(first, last, GetChildCount()))
        return;
    // Adds to the selection: children outside the range keep their state, so a caller wanting only
    // this range must deselect first.
    for (int i = first; i <= last; ++i)
        m_children[static_cast<size_t>(i)]->SetSelected(1);
}

void CTextContainer::SetSelected(int selected) {
    for (const TextNodePtr& child : m_children)
        child->SetSelected(selected);
}

void CTextContainer::DrawDirect2D(ID2D1DeviceContext* context, IDWriteFactory* factory, int offset,
                                  const RECT& clip) {
    for (const TextNodePtr& child : m_children)
        child->DrawDirect2D(context, factory, offset, clip);
}

void CTextContainer::DrawGdiPlus(CDC& dc, int offset) {
    for (const TextNodePtr& child : m_children)
        child->DrawGdiPlus(dc, offset);
}

void CTextContainer::SetBold(int bold) {
    NoteChange();
    ForSelectedStyleTargets([&](CTextBase& node) { node.SetBold(bold); });
}

void CTextContainer::SetItalic(int italic) {
    NoteChange();
    ForSelectedStyleTargets([&](CTextBase& node) { node.SetItalic(italic); });
}

void CTextContainer::SetUnderline(int underline) {
    NoteChange();
    ForSelectedStyleTargets([&](CTextBase& node) { node.SetUnderline(underline); });
}

void CTextContainer::SetSpareStyle(int style) {
    NoteChange();
    ForSelectedStyleTargets([&](CTextBase& node) { node.SetExtraStyle(style); });
}

void CTextContainer::SetExtraText(const CString& text) {
    NoteChange();
    // Every child gets the font family whether selected or not, unlike the bold and italic calls
    // above.
    for (const TextNodePtr& child : m_children)
        child->SetFontFamily(text);
}

void CTextContainer::SetColorValue(int color) {
    NoteChange();
    for (const TextNodePtr& child : m_children)
        child->SetColorValue(color);
}

void CTextContainer::SetSizeValue(int size) {
    NoteChange();
    for (const TextNodePtr& child : m_children)
        child->SetFontSize(size);
}

void CTextContainer::SetPreviewFace(const CString& face) {
    NoteChange();
    for (const TextNodePtr& child : m_children)
        child->SetListFace(face);
}

void CTextContainer::SetPreviewColor(int color) {
    NoteChange();
    for (const TextNodePtr& child : m_children)
        child->SetListColor(color);
}

void CTextContainer::SetPreviewSize(int size) {
    NoteChange();
    for (const TextNodePtr& child : m_children)
        child->SetListHeight(size);
}

CString CTextContainer::GetText() const {
    CString text;
    for (const TextNodePtr& child : m_children)
        text += child->GetText();
    return text;
}

CString CTextContainer::GetSelectedText() const {
    CString text;
    for (const TextNodePtr& child : m_children) {
        // A container may be selected in part, so it is asked for its selected text; a leaf gives
        // all its text or none.
        if (child->IsContainer())
            text += child->GetSelectedText();
        else if (child->IsSelected())
            text += child->GetText();
    }
    return text;
}

void CTextContainer::SetScale(float scale) {
    NoteChange();
    for (const TextNodePtr& child : m_children)
        child->SetScale(scale);
}

void CTextContainer::SetGreyed(int greyed) {
    NoteChange();
    for (const TextNodePtr& child : m_children)
        child->SetDimmed(greyed);
}

int CTextContainer::HasContent() const {
    // A leaf counts as content without its text being looked at; a nested container counts only if
    // it has characters.
    for (const TextNodePtr& child : m_children)
        if (!child->IsContainer() || child->HasCharacters())
            return 1;
    return 0;
}

int CTextContainer::HasSelection() const {
    for (const TextNodePtr& child : m_children)
        if (child->IsContainer() ? child->HasSelection() : child->IsSelected())
            return 1;
    return 0;
}
