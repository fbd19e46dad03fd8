/*
 * Checks that a colour lookup property saves the path of its table file and reads the table back
 * from that file on loading. The tests write a small cube file to a temporary folder, or name one
 * that does not exist, and then save one property and load another from the JSON. Missing files
 * leave the settings empty and are gathered by a collector, so that loading on a worker thread
 * shows no dialog and the main thread can report them afterwards. Copying, type casts, bar colours
 * and resource strings are tested too.
 */
#include "PropertyTestSupport.h"
#include "document/AdvanceLibraryStore.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/Resources.h"
#include "platform/mfc/TaskDialog.h"
#include "platform/mfc/TestSupport.h"
#include "platform/win/TextConversion.h"
#include "properties/FilterProperties.h"
#include "properties/LUTFileReader.h"
#include "tests/platform/win/TempFolder.h"

#include <fstream>
#include <thread>

namespace {

class ColorLUTPropertyTest : public PropertyTest {
protected:
    std::shared_ptr<CColorLUTProperty> Make() {
        return std::make_shared<CColorLUTProperty>(&element.Controller());
    }
    // A 2-point cube whose first entry is (0.5, 0.25, 0).
    std::wstring WriteCube(const std::string& name) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the path is returned and read.
        std::ofstream(folder.File(name))
            << "TITLE \"Dusk\"\nLUT_3D_SIZE 2\n0.5 0.25 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n"
               "1 0 1\n0 1 1\n1 1 1\n";
        return Utf8ToWide(folder.File(name));
    }

    TestElement element{3, Sec(0), Sec(10)};
    TempFolder folder;
};

TEST_F(ColorLUTPropertyTest, ANonAsciiPathRoundTripsAsUtf8WithItsTable) {
    const std::wstring path = WriteCube("warm \u00e9t\u00e9.cube");
    auto lut = Make();
    lut->SetRange(Sec(1), Sec(4));
    // Only the path is set, and the table stays empty. The 24 values found after loading, 2 * 2 *
    // 2 entries of 3 channels, must therefore come from the file.
    lut->Record()->FilePath = path;
    Json::Value saved;
    lut->Save(saved);
    EXPECT_EQ(saved["lutfile"].asString(), WideToUtf8(path));

    auto reloaded = Make();
    reloaded->Load(saved);
    const auto* settings = reloaded->Record();
    EXPECT_EQ(settings->FilePath, CString(path));
    EXPECT_EQ(settings->Title, CString(L"Dusk"));
    EXPECT_EQ(settings->Extents00, 2);
    EXPECT_EQ(settings->Extents01, 2);
    EXPECT_EQ(settings->Extents02, 2);
    ASSERT_EQ(settings->Data.size(), 24u);
    EXPECT_FLOAT_EQ(settings->Data[0], 0.5f);
    EXPECT_TRUE(settings->HasValidTable());
    EXPECT_EQ(reloaded->m_begin, Sec(1));
    EXPECT_EQ(reloaded->m_end, Sec(4));
}

TEST_F(ColorLUTPropertyTest, AMovedFileLeavesTheSettingsEmptyAndIsCollected) {
    auto lut = Make();
    // No such file is written, so this stands for a table that was moved after the project was
    // saved.
    lut->Record()->FilePath = Utf8ToWide(folder.File("moved.cube"));
    Json::Value saved;
    lut->Save(saved);
    auto reloaded = Make();
    // The collector has to exist before Load runs, because that is when the missing path is noted.
    CMissingLUTCollector collector;
    reloaded->Load(saved);
    EXPECT_TRUE(reloaded->Record()->FilePath.IsEmpty());
    EXPECT_TRUE(reloaded->Record()->Data.empty());
    EXPECT_EQ(collector.GetPaths().size(), 1u);
    Json::Value again;
    reloaded->Save(again);
    // The lost path is not kept in the settings, so saving again writes an empty string.
    EXPECT_EQ(again["lutfile"].asString(), "");
}

TEST_F(ColorLUTPropertyTest, CopyTakesTheTableButNotTheDerivedCopy) {
    auto source = Make();
    auto* from = source->Record();
    from->FilePath = L"/looks/a.cube";
    from->Title = L"A";
    from->Extents00 = from->Extents01 = from->Extents02 = 2;
    from->Data.assign(24, 0.75f);
    auto target = Make();
    // The property holds two settings objects, the record and the committed copy. CopyFrom fills
    // the first and leaves the second as the same object with its empty table.
    const auto derivedBefore = target->GetCommittedSettings();
    target->CopyFrom(source.get());
    const auto* to = target->Record();
    EXPECT_EQ(to->FilePath, from->FilePath);
    EXPECT_EQ(to->Title, from->Title);
    EXPECT_EQ(to->Extents01, 2);
    EXPECT_EQ(to->Data, from->Data);
    EXPECT_EQ(target->GetCommittedSettings(), derivedBefore);
    EXPECT_TRUE(DynamicCastToColorLUTSettings(target->GetCommittedSettings())->Data.empty());
}

TEST_F(ColorLUTPropertyTest, SettingsHelpersAndBarColours) {
    EXPECT_TRUE(MakeSharedColorLUTSettings()->Data.empty());
    // The cast gives null both for a null pointer and for settings of another kind, so callers can
    // test the result alone.
    EXPECT_FALSE(DynamicCastToColorLUTSettings(nullptr));
    EXPECT_FALSE(DynamicCastToColorLUTSettings(std::make_shared<CAdjustmentLayerSettings>()));
    auto lut = Make();
    EXPECT_EQ(lut->GetType(), 26);
    EXPECT_EQ(lut->GetBarColor(), CUITheme::GetColor138());
    lut->SetSelected(1);
    EXPECT_EQ(lut->GetBarColor(), CUITheme::GetColor132());
    EXPECT_EQ(lut->GetName(), CAdvanceLibraryStore::Instance()->GetItemText(3));
    EXPECT_FALSE(lut->GetName().IsEmpty());
}

TEST_F(ColorLUTPropertyTest, ResourceStringsLoadByNumber) {
    std::wstring text = L"untouched";
    EXPECT_FALSE(LoadResourceStringToWString(0xFFFF0, text));
    // A failed lookup leaves the output string as it was, so callers must check the return value
    // and not the text.
    EXPECT_EQ(text, L"untouched");
    ASSERT_TRUE(rf::mfc::ProgramResources().AddText(
        "STRINGTABLE\n  64123 \"AdjustmentLayerColorLUT\"\nEND\n"));
    EXPECT_TRUE(LoadResourceStringToWString(64123, text));
    EXPECT_EQ(text, L"AdjustmentLayerColorLUT");
}

TEST_F(ColorLUTPropertyTest, AProjectWithAMovedLutLoadsEmptyAndReportsOnceAfterLoading) {
    // The last part opens a dialog, which needs the application object. Answers left by another
    // test are dropped so that they cannot reply to this one.
    rf::mfc::test::EnsureApplication();
    rf::mfc::test::ClearAnswers();
    const std::wstring kept = WriteCube("kept.cube");
    const std::wstring moved = Utf8ToWide(folder.File("moved.cube"));
    int from = 0;
    for (const std::wstring& path : {kept, moved}) {
        auto lut = Make();
        // The ranges are 0 to 2 s and 4 to 6 s, so the two properties do not overlap on the clip.
        lut->SetRange(Sec(from), Sec(from + 2));
        from += 4;
        lut->Record()->FilePath = path;
        element.Controller().AddLayerProperty(lut, -1);
    }
    Json::Value saved(Json::objectValue);
    element.Controller().Save(saved);

    // The loader thread reads the clip's properties and only collects what is missing.
    TestElement loaded{4, Sec(0), Sec(10)};
    std::vector<std::wstring> missing;
    std::thread loader([&] {
        CMissingLUTCollector collector;
        loaded.Controller().Load(saved);
        // The collector ends with the thread's function, so its paths are copied out while it
        // still exists.
        missing = collector.GetPaths();
    });
    // Joining before the clip and the list are read means that the two threads do not touch them
    // at the same time, so no lock is needed.
    loader.join();
    // These are plain pointers into properties owned by the loaded clip, valid as long as that
    // clip and its layers live.
    std::vector<CAdjustmentLayerColorLUTSettings*> luts;
    for (const auto& layer : loaded.Controller().m_layers)
        for (const auto& property : layer->GetProperties())
            if (auto lut = std::dynamic_pointer_cast<CColorLUTProperty>(property))
                luts.push_back(lut->Record());
    ASSERT_EQ(luts.size(), 2u);
    const auto settingsAt = [&](std::size_t index) { return luts[index]; };
    EXPECT_EQ(settingsAt(0)->FilePath, CString(kept));
    EXPECT_EQ(settingsAt(0)->Data.size(), 24u);
    EXPECT_TRUE(settingsAt(1)->FilePath.IsEmpty());
    EXPECT_TRUE(settingsAt(1)->Data.empty());
    ASSERT_EQ(missing, std::vector<std::wstring>{moved});

    // Back on the main thread: one dialog for the one missing file.
    int shown = 0;
    std::wstring content;
    // Two answers are queued although one dialog is expected. A second dialog would then be closed
    // and counted, failing the check on the count instead of waiting for input.
    for (int i = 0; i < 2; ++i)
        rf::mfc::test::AnswerNextDialog([&](HWND dialog) {
            ++shown;
            CString text;
            CWnd::FromHandle(dialog)->GetDlgItem(CTaskDialog::kContentId)->GetWindowText(text);
            content = text.str();
            CWnd::FromHandle(dialog)->SendMessage(WM_COMMAND, IDOK, 0);
        });
    ReportMissingLUTFiles(missing);
    // The unused answer refers to local variables by reference, so it must be removed before they
    // go out of scope.
    rf::mfc::test::ClearAnswers();
    EXPECT_EQ(shown, 1);
    EXPECT_NE(content.find(moved), std::wstring::npos);
}

} // namespace
