// The built-in items of the Advance, Animation and Transition library panels: constant tables
// read when each panel creates its items, and what a panel makes of a row. Any thread reads the
// tables; the display names come from the language file.
#pragma once

#include "platform/win/String.h"

#include <array>
#include <vector>

struct LibraryItemInfo {
    int type;
    const wchar_t* stringId;
    const wchar_t* englishName;
    const wchar_t* previewClip; // "" when the item has none
};

struct TransitionItemInfo {
    int type; // the transition type 0-29; equals the row index
    int category;
    const wchar_t* stringId;
    const wchar_t* englishName;
    const wchar_t* previewClip;
};

// In the panel's order: Remove Color, Color LUTs, Clip Speed, Mosaic.
extern const std::array<LibraryItemInfo, 4> AdvanceLibraryItems;
// The type is the animation preset id and equals the row index.
extern const std::array<LibraryItemInfo, 9> AnimationLibraryItems;
extern const std::array<TransitionItemInfo, 30> TransitionLibraryItems;

// The categories of the Transition panel's category list; 0 picks every row.
enum TransitionCategory : int {
    TRANSITION_CATEGORY_ALL = 0,
    TRANSITION_CATEGORY_FADE = 1,
    TRANSITION_CATEGORY_MOVEMENT = 2,
    TRANSITION_CATEGORY_OBJECT = 3,
    TRANSITION_CATEGORY_STYLE = 4,
    TRANSITION_CATEGORY_WIPE = 5,
};

struct TransitionCategoryName {
    TransitionCategory category;
    const wchar_t* stringId;
    const wchar_t* englishName;
};
// The category list in its order, All first; texts of section kLibraryTransitionSection.
extern const std::array<TransitionCategoryName, 6> TransitionCategoryNames;

// What a row becomes in its panel; the kind also picks the language section.
enum class LibraryItemKind {
    None, // an Advance row of a type above 7 makes no item
    Advance,
    Annotation,
    Animation,
    Transition,
};

inline constexpr const wchar_t* kLibraryAdvanceSection = L"LibraryAdvance";
inline constexpr const wchar_t* kLibraryAnnotationSection = L"LibraryAnnotation";
inline constexpr const wchar_t* kLibraryAnimationSection = L"LibraryAnimation";
inline constexpr const wchar_t* kLibraryTransitionSection = L"LibraryTransition";

// Types 1-3 are advanced effects, 4-7 annotation kinds, anything else makes no item.
LibraryItemKind AdvanceItemKind(int type);
// The language section of a kind's display names; null for None.
const wchar_t* LibraryItemSection(LibraryItemKind kind);

// The display name in the current language; the English default when the language file has
// no entry (or the kind is None).
CString GetLibraryItemDisplayName(LibraryItemKind kind, const LibraryItemInfo& item);
CString GetTransitionItemDisplayName(const TransitionItemInfo& item);
CString GetTransitionCategoryDisplayName(const TransitionCategoryName& category);

// The preview clip inside the panel's theme folder; "" when the row has none.
CString GetLibraryItemPreviewPath(const CString& themeFolder, const wchar_t* previewClip);

// The rows whose category is the picked one, or every row for TRANSITION_CATEGORY_ALL, in
// table order. Pointers into TransitionLibraryItems.
std::vector<const TransitionItemInfo*> FilterTransitionItems(int category);
