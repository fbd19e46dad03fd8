/*
 * Checks the tables of canvas sizes and zoom levels together with the functions that look up a row
 * or step from one to another. Both tables count from 1, so row i carries the number i + 1. A
 * lookup with an unknown number gives a record with number 0 and an "Invalid" label, and stepping
 * stops at the first and last level. The label of the GIF size depends on the global language
 * object, so the test that sets one must remove it again.
 */
#include "settings/CanvasPresets.h"

#include "shell/MultiLanguage.h"
#include "tests/platform/win/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>

TEST(CanvasPresets, TableRowsInOrder) {
    const struct {
        int id;
        const wchar_t* label;
        int width, height;
    } rows[] = {{1, L"4K (3840x2160)", 3840, 2160},    {2, L"1080p HD (1920x1080)", 1920, 1080},
                {3, L"720p HD (1280x720)", 1280, 720}, {4, L"480p HD (854x480)", 854, 480},
                {5, L"GIF (480x270)", 480, 270},       {6, L"Custom", 0, 0}};
    // Stops the test on a different size, since the loop below would otherwise read past the end
    // of the shorter table.
    ASSERT_EQ(CanvasSizePresets.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(CanvasSizePresets[i].reserved, 0);
        EXPECT_EQ(CanvasSizePresets[i].id, rows[i].id);
        EXPECT_STREQ(CanvasSizePresets[i].label, rows[i].label);
        EXPECT_EQ(CanvasSizePresets[i].width, rows[i].width);
        EXPECT_EQ(CanvasSizePresets[i].height, rows[i].height);
    }
}

TEST(CanvasPresets, PresetById) {
    const struct {
        int id;
        const wchar_t* label;
        int resultId, width, height;
    } cases[] = {
        {1, L"4K (3840x2160)", 1, 3840, 2160},   {4, L"480p HD (854x480)", 4, 854, 480},
        {5, L"GIF Size (480x270)", 5, 480, 270}, {6, L"Custom", 6, 0, 0},
        {7, L"Invalid Dim Value", 0, 0, 0},      {0, L"Invalid Dim Value", 0, 0, 0},
        {-1, L"Invalid Dim Value", 0, 0, 0},
    };
    // The id tells an unknown preset from "Custom": both have the size 0 by 0, but the first has
    // id 0 and the second id 6. For id 5 the label comes from the language text and so differs
    // from the table's "GIF (480x270)".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const CanvasSizePreset p = GetDisplayAreaPreset(c.id);
        EXPECT_EQ(p.reserved, 0);
        EXPECT_EQ(p.id, c.resultId);
        EXPECT_EQ(p.label.str(), c.label);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
    }
}

TEST(CanvasPresets, GifLabelFollowsTheLanguageAndIsNeverAFormat) {
    TempFolder folder;
    // Each call rewrites the file and installs a new language object, so no text of the call
    // before can remain.
    const auto useText = [&](const std::string& text) {
        const std::string path = folder.File("texts.ini");
        std::ofstream(path) << "[DimensionDlg]\nIDS_DIMENSION_GIF_SIZE=" << text << "\n";
        auto language = std::make_shared<CMultiLanguage>();
        language->UseTextFile(CString(path.c_str()));
        SetMultiLanguage(language);
    };
    // A translation with format directives stays as it is written.
    useText("GIF %s %d%% %n");
    // Both signs of "%%" must survive; a printf function would turn them into one. The size is
    // appended after the translated text.
    EXPECT_EQ(GetDisplayAreaPreset(5).label.str(), L"GIF %s %d%% %n (480x270)");
    useText("Taille GIF");
    EXPECT_EQ(GetDisplayAreaPreset(5).label.str(), L"Taille GIF (480x270)");
    // Without a language object the built-in text "GIF Size" is used.
    SetMultiLanguage(nullptr);
    EXPECT_EQ(GetDisplayAreaPreset(5).label.str(), L"GIF Size (480x270)");
    // The table keeps its own label.
    EXPECT_STREQ(CanvasSizePresets[4].label, L"GIF (480x270)");
}

TEST(CanvasPresets, PresetIdBySize) {
    const struct {
        int width, height, id;
    } cases[] = {{1920, 1080, 2}, {480, 270, 5},   {3840, 2160, 1}, {854, 480, 4},
                 {1280, 720, 3},  {1000, 1000, 6}, {0, 0, 6},       {1080, 1920, 6}};
    // Width and height must both match in this order: 1080 by 1920 is not the 1080p row and gives
    // 6, the id of "Custom", as does a size found in no row.
    for (const auto& c : cases)
        EXPECT_EQ(GetDisplayAreaPresetIdBySize(c.width, c.height), c.id)
            << c.width << "x" << c.height;
}

TEST(CanvasZoomLevels, TableRowsRiseWithTheirIndex) {
    const int percents[] = {10, 25, 35, 50, 60, 75, 85, 100, 125, 150, 175, 200, 250, 300};
    ASSERT_EQ(CanvasZoomLevels.size(), 14u);
    for (std::size_t i = 0; i < CanvasZoomLevels.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(CanvasZoomLevels[i].index, static_cast<int>(i) + 1);
        EXPECT_EQ(CanvasZoomLevels[i].percent, percents[i]);
        EXPECT_EQ(std::wstring(CanvasZoomLevels[i].label), std::to_wstring(percents[i]) + L"%");
        const CanvasZoomLevel level = GetCanvasZoomLevel(static_cast<int>(i) + 1);
        EXPECT_EQ(level.index, static_cast<int>(i) + 1);
        EXPECT_EQ(level.percent, percents[i]);
        EXPECT_EQ(level.label.str(), CanvasZoomLevels[i].label);
    }
    // 0 and 15 lie just outside the valid range of 1 to 14.
    for (const int index : {0, 15, -3}) {
        const CanvasZoomLevel level = GetCanvasZoomLevel(index);
        EXPECT_EQ(level.index, 0);
        EXPECT_EQ(level.percent, 0);
        EXPECT_EQ(level.label.str(), L"Invalid Scale Value");
    }
}

TEST(CanvasZoomLevels, NextAndPreviousStopAtTheEnds) {
    const struct {
        int index, next, previous;
    } cases[] = {{1, 2, 1}, {8, 9, 7}, {13, 14, 12}, {14, 14, 13}};
    // At the ends a level is its own neighbour: the next of 14 is 14 and the previous of 1 is 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const CanvasZoomLevel level = GetCanvasZoomLevel(c.index);
        EXPECT_EQ(GetNextCanvasZoomLevel(level).index, c.next);
        EXPECT_EQ(GetPreviousCanvasZoomLevel(level).index, c.previous);
    }
    EXPECT_EQ(GetNextCanvasZoomLevel(GetCanvasZoomLevel(14)).label.str(), L"300%");
    EXPECT_EQ(GetPreviousCanvasZoomLevel(GetCanvasZoomLevel(1)).label.str(), L"10%");
    // An index outside the table comes back unchanged, whatever it carries.
    const CanvasZoomLevel odd{20, 123, L"odd"};
    // Percent and label must come back as well, so the functions return the level they were given
    // and do not look for a row near 123 %.
    for (const CanvasZoomLevel& r :
         {GetNextCanvasZoomLevel(odd), GetPreviousCanvasZoomLevel(odd)}) {
        EXPECT_EQ(r.index, 20);
        EXPECT_EQ(r.percent, 123);
        EXPECT_EQ(r.label.str(), L"odd");
    }
}

TEST(CanvasZoomLevels, AboveAndBelowAPercentage) {
    const struct {
        int percent, above, below;
    } cases[] = {
        {100, 125, 85}, {300, 300, 250}, {10, 25, 10}, {101, 125, 100}, {0, 10, 10},
        {67, 75, 60},   {500, 300, 300}, {-5, 10, 10}, {11, 25, 10},    {299, 300, 250},
    };
    // The search is strict: a percentage that is itself a level gives its neighbours, so 100 gives
    // 125 and 85, while 101 gives 125 and 100. Beyond the table the nearest end is the answer to
    // both questions, so for 500 even the level "above" is 300, and for 0 the level "below" is 10.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(GetCanvasZoomLevelAbove(c.percent).percent, c.above);
        EXPECT_EQ(GetCanvasZoomLevelBelow(c.percent).percent, c.below);
    }
    EXPECT_EQ(GetCanvasZoomLevelAbove(300).label.str(), L"300%");
    EXPECT_EQ(GetCanvasZoomLevelAbove(300).index, 14);
    EXPECT_EQ(GetCanvasZoomLevelBelow(10).label.str(), L"10%");
    EXPECT_EQ(GetCanvasZoomLevelBelow(10).index, 1);
}

TEST(CanvasZoomLevels, ZoomStepsFromALevelOrFromTheFitZoom) {
    const CanvasZoomLevel at100 = GetCanvasZoomLevel(8);
    // With the fit flag off the step starts from the level, and the last argument, 0 here, has no
    // effect.
    EXPECT_EQ(ZoomInCanvasLevel(at100, false, 0).percent, 125);
    EXPECT_EQ(ZoomOutCanvasLevel(at100, false, 0).percent, 85);
    // Fitted at 67 %, between 60 and 75: the stored level does not matter.
    EXPECT_EQ(ZoomInCanvasLevel(at100, true, 67).percent, 75);
    // The same result as searching below 67 directly; stepping from the stored 100 would have
    // given 85.
    EXPECT_EQ(ZoomOutCanvasLevel(at100, true, 67).percent, 60);
    // Fitted exactly on a level steps past it.
    EXPECT_EQ(ZoomInCanvasLevel(at100, true, 50).percent, 60);
    EXPECT_EQ(ZoomOutCanvasLevel(at100, true, 50).percent, 35);
    // Zooming in from the last level and out from the first gives the same level back, so a caller
    // needs no check of its own at the ends.
    EXPECT_EQ(ZoomInCanvasLevel(GetCanvasZoomLevel(14), false, 0).percent, 300);
    EXPECT_EQ(ZoomOutCanvasLevel(GetCanvasZoomLevel(1), false, 0).percent, 10);
}
