/*
 * Copies a paragraph's characters, looks them up, and reads, sets and collects their bold, italic
 * and underline flags. Each style method hands a CCharacterInfo getter or setter to one private
 * template, so the three flags share the same loops and bounds checks. Indices are 0-based in
 * CharacterAt and the range setters; the flag getters, selection bounds and collected lists use
 * 1-based positions.
 */
#include "document/ParagraphInfo.h"

#include "document/CharacterInfo.h"

void CParagraphInfo::Assign(const CTextBase& source) {
    const auto* paragraph = dynamic_cast<const CParagraphInfo*>(&source);
    // The self check must come before RemoveAllChildren, which would empty the source before it is
    // copied. A source of another type leaves this paragraph as it was.
    if (!paragraph || paragraph == this)
        return;
    RemoveAllChildren();
    for (const TextNodePtr& child : paragraph->GetChildren()) {
        auto copy = std::make_shared<CCharacterInfo>(this);
        copy->Assign(*child);
        AppendChild(std::move(copy));
    }
}

CCharacterInfo* CParagraphInfo::CharacterAt(int index) const {
    if (index < 0 || index >= GetCount())
        return nullptr;
    // The cast makes no type check; it relies on the children being CCharacterInfo objects, as
    // Assign creates them.
    return static_cast<CCharacterInfo*>(GetChild(index).get());
}

std::shared_ptr<CCharacterInfo> CParagraphInfo::CharacterPtrAt(int index) const {
    if (index < 0 || index >= GetCount())
        return nullptr;
    return std::static_pointer_cast<CCharacterInfo>(GetChild(index));
}

bool CParagraphInfo::GetSelectionBounds(int& lowest, int& highest) const {
    // These starting values are what the caller gets when nothing is selected: lowest is the count
    // and highest is 0. With indices 2 to 4 selected the result is 3 and 5.
    lowest = GetCount();
    highest = 0;
    bool any = false;
    for (int i = 0; i < GetCount(); ++i) {
        if (!CharacterAt(i)->IsSelected())
            continue;
        any = true;
        lowest = std::min(lowest, i + 1);
        highest = std::max(highest, i + 1);
    }
    return any;
}

template <class Flag>
int CParagraphInfo::FlagAt(int position, Flag flag) const {
    // Position 0 becomes index -1, which CharacterAt answers with null, so it reads as flag 0.
    const CCharacterInfo* character = CharacterAt(position - 1);
    return character ? (character->*flag)() : 0;
}

int CParagraphInfo::GetBoldAt(int position) const {
    return FlagAt(position, &CCharacterInfo::GetBold);
}

int CParagraphInfo::GetItalicAt(int position) const {
    return FlagAt(position, &CCharacterInfo::GetItalic);
}

int CParagraphInfo::GetUnderlineAt(int position) const {
    return FlagAt(position, &CCharacterInfo::GetUnderline);
}

template <class Set>
void CParagraphInfo::SetRange(int first, int last, Set set) {
    // A range that reaches outside the paragraph is refused whole, not cut to fit.
    if (first < 0 || first > last || last >= GetCount())
        return;
    for (int i = first; i <= last; ++i)
        (CharacterAt(i)->*set)(1);
}

void CParagraphInfo::SetBoldRange(int first, int last) {
    SetRange(first, last, &CCharacterInfo::SetBold);
}

void CParagraphInfo::SetItalicRange(int first, int last) {
    SetRange(first, last, &CCharacterInfo::SetItalic);
}

void CParagraphInfo::SetUnderlineRange(int first, int last) {
    SetRange(first, last, &CCharacterInfo::SetUnderline);
}

template <class Flag>
void CParagraphInfo::CollectPositions(int offset, std::vector<int>& out, Flag flag) const {
    // Entries are appended and out is not cleared, so one list can gather several paragraphs. With
    // offset 10, a flagged character at index 2 adds 13.
    for (int i = 0; i < GetCount(); ++i)
        if ((CharacterAt(i)->*flag)())
            out.push_back(offset + i + 1);
}

void CParagraphInfo::CollectBoldPositions(int offset, std::vector<int>& out) const {
    CollectPositions(offset, out, &CCharacterInfo::GetBold);
}

void CParagraphInfo::CollectItalicPositions(int offset, std::vector<int>& out) const {
    CollectPositions(offset, out, &CCharacterInfo::GetItalic);
}

void CParagraphInfo::CollectUnderlinePositions(int offset, std::vector<int>& out) const {
    CollectPositions(offset, out, &CCharacterInfo::GetUnderline);
}

template <class Flag>
bool CParagraphInfo::HasSelectedWithout(Flag flag) const {
    for (int i = 0; i < GetCount(); ++i) {
        const CCharacterInfo* character = CharacterAt(i);
        if (character->IsSelected() && !(character->*flag)())
            return true;
    }
    return false;
}

bool CParagraphInfo::HasSelectedNonBold() const {
    return HasSelectedWithout(&CCharacterInfo::GetBold);
}

bool CParagraphInfo::HasSelectedNonItalic() const {
    return HasSelectedWithout(&CCharacterInfo::GetItalic);
}

bool CParagraphInfo::HasSelectedNonUnderline() const {
    return HasSelectedWithout(&CCharacterInfo::GetUnderline);
}
