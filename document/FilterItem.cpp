/*
 * Builds the filter library's tiles and names from one constant table and shares them through a
 * static weak pointer. AcquireFilterItemList makes the list when none is alive and returns an
 * owning pointer; GetFilterItemList and GetFilterName only look at what some holder keeps. Names
 * are fetched when the list is made, so a list that stays alive keeps the texts it was made with.
 * The weak pointer has no lock, which is why the callers must share one thread.
 */
#include "document/FilterItem.h"

#include "controls/UITheme.h"
#include "document/LibraryItemStore.h"
#include "shell/MultiLanguage.h"

#include <array>

namespace {

constexpr const wchar_t* kLibraryFilterSection = L"LibraryFilter";
// The row whose name carries the trademark sign.
constexpr int kTrademarkRow = 5;

using ThemeImageGetter = CThemeImage* (*)();

// The row stores the getter and not the image, so the table can be a compile-time constant and the
// theme is asked only when the list is built.
struct FilterRow {
    int type;
    const wchar_t* stringId;
    const wchar_t* englishName;
    ThemeImageGetter thumbnail;
};

// Row order is tile order and gives each tile its index; the type is a separate id. Row 1 has type
// 3 and row 2 has type 2, and types 5, 7 and 23 to 25 have no row, so a type must not be used as
// an index here. A row inserted before Tonara (row 5) also requires a new kTrademarkRow.
constexpr std::array<FilterRow, 23> kFilterRows{{
    {1, L"IDS_FILTER_BLACK_WHITE", L"Black & White", &CUITheme::GetImageFilterBlackWhiteImage},
    {3, L"IDS_FILTER_RGB", L"RGB", &CUITheme::GetImageFilterRGBImage},
    {2, L"IDS_FILTER_EXPOSURE", L"Exposure", &CUITheme::GetImageFilterExposureImage},
    {4, L"IDS_FILTER_PHOTO_EFFECT", L"Photo Effect", &CUITheme::GetImageFilterPhotoEffectImage},
    {6, L"IDS_FILTER_BLUR", L"Blur", &CUITheme::GetImageFilterBlurImage},
    {8, L"IDS_FILTER_TONARA", L"Tonara", &CUITheme::GetImageFilterTonaraImage},
    {9, L"IDS_FILTER_SHARPEN", L"Sharpen", &CUITheme::GetImageFilterSharpenImage},
    {10, L"IDS_FILTER_VIBRANCE", L"Vibrance", &CUITheme::GetImageFilterVibranceImage},
    {11, L"IDS_FILTER_VIGNETTE", L"Vignette", &CUITheme::GetImageFilterVignetteImage},
    {12, L"IDS_FILTER_WHITEBALANCE", L"White Balance", &CUITheme::GetImageFilterWhiteBalanceImage},
    {13, L"IDS_FILTER_REFLECTION", L"Reflection", &CUITheme::GetImageFilterReflectionImage},
    {14, L"IDS_FILTER_TV_WALL", L"TV Wall", &CUITheme::GetImageFilterTVWallImage},
    {15, L"IDS_FILTER_VERTICAL_DIVIDE", L"Vertical Divide",
     &CUITheme::GetImageFilterVerticalDivideImage},
    {16, L"IDS_FILTER_PARTIAL_MOSAIC", L"Partial Mosaic",
     &CUITheme::GetImageFilterPartialMosaicImage},
    {17, L"IDS_FILTER_EMBOSS", L"Emboss", &CUITheme::GetImageFilterEmbossImage},
    {18, L"IDS_FILTER_HUE_SHIFT", L"Hue Shift", &CUITheme::GetImageFilterHueShiftImage},
    {19, L"IDS_FILTER_MORPHOLOGY", L"Morphology", &CUITheme::GetImageFilterMorphologyImage},
    {20, L"IDS_FILTER_MIRROR", L"Mirror", &CUITheme::GetImageFilterMirrorImage},
    {21, L"IDS_FILTER_COLOR_FENCE", L"Color Fence", &CUITheme::GetImageFilterColorFenceImage},
    {22, L"IDS_FILTER_SEASON", L"Four Seasons", &CUITheme::GetImageFilterSeasonImage},
    {26, L"IDS_FILTER_SHAKE", L"Shake", &CUITheme::GetImageFilterShakeImage},
    {27, L"IDS_FILTER_PANE", L"Pane", &CUITheme::GetImageFilterPaneImage},
    {28, L"IDS_FILTER_BLURR", L"Blur Background", &CUITheme::GetImageFilterBlurrImage},
}};

// The portion mosaic is offered by no grid, yet its page needs a title.
constexpr int kPortionMosaicType = 25;

// Being weak, this pointer does not keep the list alive; lock() gives null once the last holder
// has let go.
std::weak_ptr<CFilterItemList>& Held() {
    static std::weak_ptr<CFilterItemList> list;
    return list;
}

CString Text(const wchar_t* id, const wchar_t* english) {
    return GetMultiLanguage()->GetString(kLibraryFilterSection, id, english);
}

} // namespace

FILTER_ITEM::FILTER_ITEM(int index, int type, const CString& name, CDIBPtr thumbnail)
    : index(index), type(type), name(name), thumbnail(std::move(thumbnail)) {}

// The picture takes its size from rect, so the tile must have been laid out before a drag starts.
// The flag and the count make no difference.
void FILTER_ITEM::DrawDragImage(CDC* dc, BOOL, int) {
    DrawLibraryTileDragImage(dc, rect.Width(), rect.Height(), thumbnail, name);
}

std::shared_ptr<CFilterItemList> AcquireFilterItemList() {
    // Holders share one list, and with it the rect and highlighted state of the tiles.
    if (std::shared_ptr<CFilterItemList> list = Held().lock())
        return list;
    auto list = std::make_shared<CFilterItemList>();
    list->font = CUITheme::FontTahoma15;
    list->items.reserve(kFilterRows.size());
    int index = 0;
    for (const FilterRow& row : kFilterRows) {
        CString name = Text(row.stringId, row.englishName);
        // The index still belongs to this row; it is raised only when the tile is added below.
        // Appending the sign after the lookup puts it on the name in whatever language is current.
        if (index == kTrademarkRow)
            name += L"\u2122";
        list->items.emplace_back(index++, row.type, name, WrapThemeImage(row.thumbnail()));
    }
    // Index -1 says that the entry has no table row; it also has no thumbnail, as it serves only
    // for its name.
    list->hidden.emplace_back(-1, kPortionMosaicType,
                              Text(L"IDS_FILTER_PORTION_MOSAIC", L"Portion Mosaic"));
    // This does not count as a holder: if the caller drops the returned pointer, the list is gone
    // at once.
    Held() = list;
    return list;
}

std::shared_ptr<CFilterItemList> GetFilterItemList() {
    return Held().lock();
}

CString GetFilterName(int type) {
    const std::shared_ptr<CFilterItemList> list = GetFilterItemList();
    if (!list)
        return CString();
    // The loop goes over pointers because an initializer list of the vectors themselves would copy
    // them. Tiles come before hidden entries.
    for (const std::vector<FILTER_ITEM>* entries : {&list->items, &list->hidden})
        for (const FILTER_ITEM& item : *entries)
            if (item.type == type)
                return item.name;
    return CString();
}
