/*
 * Holds the fixed rows of the Advance, Animation and Transition panels and turns a row into what a
 * panel needs. For an Advance row, AdvanceItemKind gives the kind from its type, the kind picks
 * the language section, and the section with the row's key gives the display name, with the
 * English text as the default. Transition items and categories share one fixed section. Preview
 * clips are bare file names that GetLibraryItemPreviewPath joins to a theme folder. The tables are
 * constant and initialised at compile time, so static initialisers elsewhere can read them too.
 */
#include "document/LibraryItems.h"

#include "shell/MultiLanguage.h"

// The type is not the row index here: the second row has type 3 and the third type 2, so search by
// type rather than indexing. Mosaic has type 6, which makes it an annotation, so its name is
// looked up in the annotation section. An empty clip name means the row has no preview.
constinit const std::array<LibraryItemInfo, 4> AdvanceLibraryItems{{
    {1, L"IDS_ADVANCE_REMOVE_COLOR", L"Remove Color", L"Advance_RemoveColor.mp4"},
    {3, L"IDS_ADVANCE_COLOR_LUT", L"Color LUTs", L""},
    {2, L"IDS_ADVANCE_CLIP_SPEED", L"Clip Speed", L"Advance_ClipSpeed.mp4"},
    {6, L"IDS_ANNOTATION_BLUR_HIGHLIGHT_MOSAIC", L"Mosaic", L""},
}};

// The TILE keys name the Tilt items: the keys are the language file's and stay as they are.
constinit const std::array<LibraryItemInfo, 9> AnimationLibraryItems{{
    {0, L"IDS_LIBRARY_ANIMATION_CUSTOM", L"Custom", L"Animation_Custom.mp4"},
    {1, L"IDS_LIBRARY_ANIMATION_RESTORE", L"Restore", L"Animation_Restore.mp4"},
    {2, L"IDS_LIBRARY_ANIMATION_NO_OPACITY", L"No Opacity", L"Animation_NoOpacity.mp4"},
    {3, L"IDS_LIBRARY_ANIMATION_FULL_OPACITY", L"Full Opacity", L"Animation_FullOpacity.mp4"},
    {4, L"IDS_LIBRARY_ANIMATION_TILE_LEFT", L"Tilt Left", L"Animation_TiltLeft.mp4"},
    {5, L"IDS_LIBRARY_ANIMATION_TILE_RIGHT", L"Tilt Right", L"Animation_TiltRight.mp4"},
    {6, L"IDS_LIBRARY_ANIMATION_SCALE_UP", L"Scale Up", L"Animation_ScaleUp.mp4"},
    {7, L"IDS_LIBRARY_ANIMATION_SCALE_DOWN", L"Scale Down", L"Animation_ScaleDown.mp4"},
    {8, L"IDS_LIBRARY_ANIMATION_SCALE_TO_FIT", L"Scale to Fit", L"Animation_ScaleToFit.mp4"},
}};

// The first number is the type and must stay equal to the row index, so a new row belongs at the
// end. The second is the category the filter compares. Rows of one category are not adjacent: the
// fades, category 1, are rows 10, 13 and 25. Keys and English texts can differ, as with
// FADE_THROUGH_BLACK and "Fade to Black", so don't derive one from the other.
constinit const std::array<TransitionItemInfo, 30> TransitionLibraryItems{{
    {0, 2, L"IDS_LIBRARY_TRANSITION_SLIDE_LEFT", L"Slide Left", L"Trans_SlideLeft.mp4"},
    {1, 2, L"IDS_LIBRARY_TRANSITION_SLIDE_RIGHT", L"Slide Right", L"Trans_SlideRight.mp4"},
    {2, 5, L"IDS_LIBRARY_TRANSITION_BARN", L"Barn", L"Trans_Barn.mp4"},
    {3, 2, L"IDS_LIBRARY_TRANSITION_INSERT", L"Insert", L"Trans_Insert.mp4"},
    {4, 5, L"IDS_LIBRARY_TRANSITION_DEPOSIT_UP", L"Deposit Up", L"Trans_DepositUp.mp4"},
    {5, 5, L"IDS_LIBRARY_TRANSITION_BLINDS", L"Blinds", L"Trans_Blinds.mp4"},
    {6, 5, L"IDS_LIBRARY_TRANSITION_CHECKERBOARD", L"Checkerboard", L"Trans_Checkerboard.mp4"},
    {7, 5, L"IDS_LIBRARY_TRANSITION_SKEW", L"Skew", L"Trans_Skew.mp4"},
    {8, 2, L"IDS_LIBRARY_TRANSITION_FOLD", L"Fold", L"Trans_Fold.mp4"},
    {9, 5, L"IDS_LIBRARY_TRANSITION_ROUND_ZOOM", L"Round Zoom", L"Trans_RoundZoom.mp4"},
    {10, 1, L"IDS_LIBRARY_TRANSITION_FADE", L"Fade", L"Trans_Fade.mp4"},
    {11, 5, L"IDS_LIBRARY_TRANSITION_ZIG_ZAG", L"Zig Zag", L"Trans_ZigZag.mp4"},
    {12, 4, L"IDS_LIBRARY_TRANSITION_PIXELATE", L"Pixelate", L"Trans_Pixelate.mp4"},
    {13, 1, L"IDS_LIBRARY_TRANSITION_FADE_THROUGH_BLACK", L"Fade to Black",
     L"Trans_FadeThroughBlack.mp4"},
    {14, 5, L"IDS_LIBRARY_TRANSITION_IRIS", L"Iris", L"Trans_Iris.mp4"},
    {15, 5, L"IDS_LIBRARY_TRANSITION_RADIAL_WIPE", L"Radial Wipe", L"Trans_RadialWipe.mp4"},
    {16, 5, L"IDS_LIBRARY_TRANSITION_WHEEL", L"Wheel", L"Trans_Wheel.mp4"},
    {17, 5, L"IDS_LIBRARY_TRANSITION_STRIPS", L"Strips", L"Trans_Strips.mp4"},
    {18, 2, L"IDS_LIBRARY_TRANSITION_SLIDE_TOP", L"Slide Top", L"Trans_SlideTop.mp4"},
    {19, 2, L"IDS_LIBRARY_TRANSITION_SLIDE_BOTTOM", L"Slide Bottom", L"Trans_SlideBottom.mp4"},
    {20, 2, L"IDS_LIBRARY_TRANSITION_PUZZLE_IN", L"Puzzle In", L"Trans_PuzzleIn.mp4"},
    {21, 2, L"IDS_LIBRARY_TRANSITION_PUZZLE_OUT", L"Puzzle Out", L"Trans_PuzzleOut.mp4"},
    {22, 2, L"IDS_LIBRARY_TRANSITION_STRETCH", L"Stretch", L"Trans_Stretch.mp4"},
    {23, 2, L"IDS_LIBRARY_TRANSITION_SPIRAL", L"Spiral", L"Trans_Spiral.mp4"},
    {24, 2, L"IDS_LIBRARY_TRANSITION_FLIP", L"Flip", L"Trans_Flip.mp4"},
    {25, 1, L"IDS_LIBRARY_TRANSITION_FADE_THROUGH_WHITE", L"Fade to White",
     L"Trans_FadeThroughWhite.mp4"},
    {26, 2, L"IDS_LIBRARY_TRANSITION_RIPPLE", L"Ripple", L"Trans_Ripple.mp4"},
    {27, 2, L"IDS_LIBRARY_TRANSITION_CIRCLE_STRETCH", L"Circle Stretch",
     L"Trans_CircleStretch.mp4"},
    {28, 3, L"IDS_LIBRARY_TRANSITION_CUBE", L"Cube Rotate", L"Trans_Cube.mp4"},
    {29, 5, L"IDS_LIBRARY_TRANSITION_GRADIENT_WIPE", L"Gradient Wipe", L"Trans_GradientWipe.mp4"},
}};

// Each row sits at the index equal to its category value, so a position in this list can be passed
// to FilterTransitionItems as it is. Keep both orders in step when adding a category.
constinit const std::array<TransitionCategoryName, 6> TransitionCategoryNames{{
    {TRANSITION_CATEGORY_ALL, L"IDS_LIBRARY_TRANSITION_CATEGORY_ALL", L"All"},
    {TRANSITION_CATEGORY_FADE, L"IDS_LIBRARY_TRANSITION_CATEGORY_FADE", L"Fades"},
    {TRANSITION_CATEGORY_MOVEMENT, L"IDS_LIBRARY_TRANSITION_CATEGORY_MOVEMENT", L"Movement"},
    {TRANSITION_CATEGORY_OBJECT, L"IDS_LIBRARY_TRANSITION_CATEGORY_OBJECT", L"Objects"},
    {TRANSITION_CATEGORY_STYLE, L"IDS_LIBRARY_TRANSITION_CATEGORY_STYLE", L"Stylized"},
    {TRANSITION_CATEGORY_WIPE, L"IDS_LIBRARY_TRANSITION_CATEGORY_WIPE", L"Wipes"},
}};

// Of the four Advance rows, types 1, 3 and 2 give Advance and type 6 gives Annotation. Types such
// as 0 or 8 fall through both ranges to None.
LibraryItemKind AdvanceItemKind(int type) {
    if (type >= 1 && type <= 3)
        return LibraryItemKind::Advance;
    if (type >= 4 && type <= 7)
        return LibraryItemKind::Annotation;
    return LibraryItemKind::None;
}

// The switch has no default, so a compiler can warn when a new kind is added without a section.
// None leaves the switch and reaches the null return.
const wchar_t* LibraryItemSection(LibraryItemKind kind) {
    switch (kind) {
    case LibraryItemKind::Advance:
        return kLibraryAdvanceSection;
    case LibraryItemKind::Annotation:
        return kLibraryAnnotationSection;
    case LibraryItemKind::Animation:
        return kLibraryAnimationSection;
    case LibraryItemKind::Transition:
        return kLibraryTransitionSection;
    case LibraryItemKind::None:
        break;
    }
    return nullptr;
}

// The row doesn't carry its kind, so the caller must pass the matching one. For an Advance row
// that is the result of AdvanceItemKind; passing Advance for Mosaic would look its key up in the
// wrong section.
CString GetLibraryItemDisplayName(LibraryItemKind kind, const LibraryItemInfo& item) {
    const wchar_t* section = LibraryItemSection(kind);
    // None has no section to search, so the English name is returned without asking the language
    // file.
    if (!section)
        return item.englishName;
    return GetMultiLanguage()->GetString(section, item.stringId, item.englishName);
}

CString GetTransitionItemDisplayName(const TransitionItemInfo& item) {
    return GetMultiLanguage()->GetString(kLibraryTransitionSection, item.stringId,
                                         item.englishName);
}

// Category names share the section of the transition items; the CATEGORY part of their keys keeps
// them apart, as in the key of the Fades category and that of the Fade item.
CString GetTransitionCategoryDisplayName(const TransitionCategoryName& category) {
    return GetMultiLanguage()->GetString(kLibraryTransitionSection, category.stringId,
                                         category.englishName);
}

// The folder "Themes" and the clip "Trans_Fade.mp4" give "Themes/Trans_Fade.mp4". Whether the file
// exists is not checked.
CString GetLibraryItemPreviewPath(const CString& themeFolder, const wchar_t* previewClip) {
    // A row without a clip must give an empty string and not the bare folder, because the store's
    // default preview rule takes any non-empty path as playable.
    if (!previewClip || !*previewClip)
        return CString();
    CString path = themeFolder;
    // The empty test comes first, so the last character is never read at index -1. Either kind of
    // slash at the end counts, which avoids a doubled separator.
    if (path.IsEmpty() ||
        (path[path.GetLength() - 1] != L'/' && path[path.GetLength() - 1] != L'\\'))
        path += L'/';
    return path + previewClip;
}

// Category 3 gives only row 28, Cube Rotate, and a number no row uses gives an empty list. The
// pointers stay valid for the whole run because the table is static.
std::vector<const TransitionItemInfo*> FilterTransitionItems(int category) {
    std::vector<const TransitionItemInfo*> rows;
    // The loop variable has to be a reference: the address stored must be that of the table row,
    // not of a copy that ends with the iteration.
    for (const TransitionItemInfo& item : TransitionLibraryItems)
        if (category == TRANSITION_CATEGORY_ALL || item.category == category)
            rows.push_back(&item);
    return rows;
}
