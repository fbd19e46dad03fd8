// The colour LUT, remove-colour and portion-mosaic pages in the pane, over the program's page
// table: LUT files of the test's own in a private registry, the colour picker's messages as the
// swatch posts them, and the sliders dragged by mouse.
#include "FilterPageFixture.h"
#include "effects/AdjustmentLayerSettings.h"
#include "platform/mfc/CommonDialogs.h"
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/TaskDialog.h"
#include "platform/mfc/TestSupport.h"
#include "platform/win/TextConversion.h"
#include "playback/RFEditablePreviewController.h"
#include "properties/AnnotationProperty.h"
#include "properties/FilterProperties.h"
#include "properties/RecentLUTs.h"
#include "property_panel/PropertyAdjustmentLayerColorLUTSettingsWnd.h"
#include "property_panel/PropertyPortionMosaicWnd.h"
#include "property_panel/PropertyRemoveColorWnd.h"
#include "settings/ColorConversion.h"
#include "tests/platform/win/TempFolder.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace {

using LUTPage = CPropertyAdjustmentLayerColorLUTSettingsWnd;
using LUTSettings = CAdjustmentLayerColorLUTSettings;
using RemoveColor = CAdjustmentLayerRemoveColorSettings;
using PortionMosaic = CAdjustmentLayerPortionMosaicSettings;

// Packs the record's three channels into one value, so that a colour can be compared in a single
// expectation.
COLORREF ColorOf(const RemoveColor& record) {
    return RGB(record.Red, record.Green, record.Blue);
}

class AdvancePagesTest : public FilterPageTest<> {
protected:
    // The queued dialog answers, the check hook and the preview player are set outside the fixture
    // and would last into the next test. The hook in particular captures locals of the test that
    // installs it, so no later worker may find it. They are cleared before the base fixture is
    // taken down.
    void TearDown() override {
        rf::mfc::test::ClearAnswers();
        CLUTFileCheckWorker::SetCheckHook({});
        SetPreviewPlayer(nullptr);
        FilterPageTest::TearDown();
    }

    // --- LUT files -----------------------------------------------------------------------------
    CString WriteCube(const std::string& name) const {
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is returned. The eight rows are the corners of a 2 x 2 x 2 grid
        // with red changing fastest, each mapped to itself.
        std::ofstream(folder.File(name))
            << "TITLE \"" << name << "\"\nLUT_3D_SIZE 2\n"
            << "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
        return Path(name);
    }
    CString Write3dl(const std::string& name) const {
        // The same identity table in the other format: a line of grid positions, then eight
        // integer triples up to 4095, here with blue changing fastest.
        std::ofstream(folder.File(name)) << "0 1023\n0 0 0\n0 0 4095\n0 4095 0\n0 4095 4095\n"
                                         << "4095 0 0\n4095 0 4095\n4095 4095 0\n4095 4095 4095\n";
        return Path(name);
    }
    // Builds the path without touching the disk, so it also serves for a file that was deleted or
    // never written.
    CString Path(const std::string& name) const {
        return CString(Utf8ToWide(folder.File(name)).c_str());
    }
    // Deletes the file on disk and tells the page nothing. The page finds out through a check or
    // when applying the entry fails.
    void Remove(const std::string& name) const { std::filesystem::remove(folder.File(name)); }

    // A test that binds more than once passes a different start, so that each round has a clip of
    // its own. The filter is remembered in the fixture, and AppliedPath reads the one bound last.
    LUTPage& BindLUT(int from = 0) {
        lutFilter = AddFilter<LUTSettings>(*AddClip(from), CColorLUTProperty::kSubId);
        Bind({lutFilter});
        return PageOf<LUTPage>();
    }
    // The user picks the files in the Load LUTs dialog and confirms the information box.
    void LoadLUTs(LUTPage& page, std::vector<std::wstring> paths) {
        // Both answers are queued before the click is sent, because SendMessage returns after the
        // handler has run and the dialogs are asked for inside it.
        rf::mfc::test::AnswerNextFileDialog(std::move(paths));
        rf::mfc::test::AnswerNextMessageBox(IDOK);
        page.SendMessage(WM_COMMAND, MAKEWPARAM(LUTPage::kLoadButtonId, BN_CLICKED),
                         reinterpret_cast<LPARAM>(page.GetLoadButton()->GetSafeHwnd()));
    }
    // The user picks the item in the list.
    static void Choose(LUTPage& page, int index) {
        // Setting the selection from code sends no notification, so the message a real pick would
        // cause is sent by hand afterwards.
        page.GetList()->SetCurSel(index);
        page.SendMessage(WM_COMMAND, MAKEWPARAM(LUTPage::kListId, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(page.GetList()->GetSafeHwnd()));
    }
    // Reads the texts in the order the list shows them, which is sorted by name and can differ
    // from the order of adding.
    static std::vector<CString> Items(LUTPage& page) {
        std::vector<CString> items;
        for (int i = 0; i < page.GetList()->GetCount(); ++i) {
            CString text;
            page.GetList()->GetLBText(i, text);
            items.push_back(text);
        }
        return items;
    }
    static CString Selected(LUTPage& page) {
        CString text;
        // A negative position means that nothing is selected, and the text then stays empty.
        if (const int at = page.GetList()->GetCurSel(); at >= 0)
            page.GetList()->GetLBText(at, text);
        return text;
    }
    // Refresh List, then every report of the pass delivered.
    static void Refresh(LUTPage& page) {
        page.SendMessage(WM_COMMAND, LUTPage::kRefreshButtonId, 0);
        WaitForChecks(page);
    }
    // Waits for the worker to end before pumping. Its reports arrive as messages and change the
    // list when they are delivered, so pumping earlier could miss those from the end of the pass.
    static void WaitForChecks(LUTPage& page) {
        while (page.IsCheckRunning())
            std::this_thread::yield();
        rf::mfc::test::PumpMessages();
    }
    // Reads the committed settings, not the live ones, so a preview does not count as applied.
    // After a reset there are no settings at all, which gives the placeholder text.
    CString AppliedPath() const {
        const auto settings = DynamicCastToColorLUTSettings(lutFilter->GetCommittedSettings());
        return settings ? settings->FilePath : CString(L"(none)");
    }

    // --- remove colour -------------------------------------------------------------------------
    CPropertyRemoveColorWnd& BindRemoveColor() {
        colorFilter = AddFilter<RemoveColor>(*AddClip(0), CRemoveColorProperty::kSubId);
        Bind({colorFilter});
        Settle();
        return PageOf<CPropertyRemoveColorWnd>();
    }
    // What the swatch posts while the picker browses (window 0 while the eyedropper picks).
    static void Browse(CPropertyRemoveColorWnd& page, COLORREF color, bool anonymous = false) {
        page.SendMessage(WM_COLORPICKER_COLOR_CHANGED, color,
                         anonymous ? 0 : reinterpret_cast<LPARAM>(page.GetSwatch().GetSafeHwnd()));
    }
    // The message carries the colour that the picker opened with. The page commits the colour it
    // remembered while browsing, so the tests can pass green here and still expect another colour.
    static void ClosePicker(CPropertyRemoveColorWnd& page, COLORREF opening) {
        page.SendMessage(WM_COLORPICKER_COLOR_COMMITTED, opening,
                         reinterpret_cast<LPARAM>(page.GetSwatch().GetSafeHwnd()));
    }

    TempFolder folder;
    std::shared_ptr<CFilterProperty> lutFilter;
    std::shared_ptr<CFilterProperty> colorFilter;
};

// --- colour LUT --------------------------------------------------------------------------------

TEST_F(AdvancePagesTest, AnEmptyStoredListShowsThePromptAndCountsAsDefault) {
    LUTPage& page = BindLUT();
    EXPECT_EQ(page.GetList()->GetCount(), 0);
    EXPECT_EQ(page.GetList()->GetCurSel(), -1);
    EXPECT_EQ(page.GetList()->EditChild().cueText, CString(L"Select a LUT"));
    EXPECT_EQ(page.GetList()->EditChild().showingCue, 1);
    EXPECT_TRUE(page.IsDefault());
    EXPECT_FALSE(Visible(page.GetUndoButton()));
    // A key of -1 means that no entry counts as applied, so the first choice from the list will go
    // through.
    EXPECT_EQ(page.GetCurrentKey(), -1);
    EXPECT_EQ(page.GetContentHeight(), 22 + 5 + 50 + 26);
    EXPECT_EQ(page.GetRefreshButton()->GetText(), CString(L"Refresh List"));
    EXPECT_EQ(page.SendMessage(WM_FANCYSLIDER_CHANGED, 0, 0), 0) << "no slider";
}

TEST_F(AdvancePagesTest, LoadLUTsAsksForLutFilesAppliesAndTellsTheUser) {
    LUTPage& page = BindLUT();
    const CString warm = WriteCube("warm.cube");
    LoadLUTs(page, {warm.str()});

    const auto* dialog = rf::mfc::test::LastFileDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->open);
    EXPECT_EQ(dialog->fileName, L"*.*");
    EXPECT_EQ(dialog->filter, L"LUT Files (*.cube; *.3dl)|*.cube; *.3dl|CUBE Files "
                              L"(*.cube)|*.cube|3DL Files (*.3dl)|*.3dl||");
    EXPECT_NE(dialog->flags & OFN_ALLOWMULTISELECT, 0u);
    const auto* box = rf::mfc::test::LastMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, L"The selected LUT(s) have been added to the list.");
    EXPECT_EQ(box->caption, L"");
    EXPECT_EQ(box->type, UINT(MB_ICONINFORMATION));

    EXPECT_EQ(Items(page), std::vector<CString>{L"warm"});
    EXPECT_EQ(Selected(page), CString(L"warm"));
    EXPECT_EQ(AppliedPath(), warm);
    const auto applied = DynamicCastToColorLUTSettings(lutFilter->GetCommittedSettings());
    // Two points per axis make 8 grid points, and three channels for each give the 24 values.
    EXPECT_EQ(applied->Extents00, 2);
    EXPECT_EQ(applied->Data.size(), 24u);
    EXPECT_FALSE(page.IsDefault());
    EXPECT_TRUE(Visible(page.GetUndoButton()));
    EXPECT_EQ(UndoCount(), 1u);

    // An empty answer stands for a cancelled dialog. No message box answer is queued, since
    // nothing was added that the user should be told about.
    rf::mfc::test::AnswerNextFileDialog({});
    page.SendMessage(WM_COMMAND, MAKEWPARAM(LUTPage::kLoadButtonId, BN_CLICKED), 0);
    EXPECT_EQ(UndoCount(), 1u) << "a cancelled dialog changes nothing";
    EXPECT_EQ(page.GetEntryCount(), 1u);
}

// Paths are compared without regard to letter case. The second call returns the same number as the
// first, keeps the stored spelling and moves the time of last use from 10 to 20.
TEST_F(AdvancePagesTest, APathListedAlreadyInAnotherLetterCaseAddsNoEntry) {
    LUTPage& page = BindLUT();
    const CString path = WriteCube("Look.cube");
    const int first = page.AddFile(path, 10);
    CString upper = path;
    upper.MakeUpper();
    EXPECT_EQ(page.AddFile(upper, 20), first);
    EXPECT_EQ(page.GetEntryCount(), 1u);
    EXPECT_EQ(page.GetList()->GetCount(), 1);
    const std::shared_ptr<RecentLUTInfo> entry = page.GetItemEntry(first);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->filePath, path) << "the first spelling stays";
    EXPECT_EQ(entry->lastUsedTime, 20);
    EXPECT_EQ(entry->state.load(), RecentLUTInfo::kPresent);
}

// The files are given in the order b, c, a, but the list is sorted, so a-look takes position 0 and
// is the one applied. The other two are added without being applied, which leaves a single undo
// step.
TEST_F(AdvancePagesTest, AMultiSelectionAddsEveryFileAndAppliesTheSmallestIndex) {
    LUTPage& page = BindLUT();
    const CString b = WriteCube("b-look.cube");
    const CString a = Write3dl("a-look.3dl");
    const CString c = WriteCube("c-look.cube");
    LoadLUTs(page, {b.str(), c.str(), a.str()});
    EXPECT_EQ(Items(page), (std::vector<CString>{L"a-look", L"b-look", L"c-look"}));
    EXPECT_EQ(Selected(page), CString(L"a-look"));
    EXPECT_EQ(AppliedPath(), a);
    EXPECT_EQ(UndoCount(), 1u) << "one apply";
}

TEST_F(AdvancePagesTest, ChoosingTheAppliedEntryDoesNothingAndAnotherAppliesIt) {
    LUTPage& page = BindLUT();
    const CString a = WriteCube("a.cube");
    const CString b = WriteCube("b.cube");
    LoadLUTs(page, {a.str()});
    LoadLUTs(page, {b.str()});
    ASSERT_EQ(AppliedPath(), b);
    ASSERT_EQ(UndoCount(), 2u);

    // The list holds a at 0 and b at 1, and loading b applied it. Choosing position 1 therefore
    // must not commit again, whereas position 0 adds the third step.
    Choose(page, 1);
    EXPECT_EQ(UndoCount(), 2u) << "b is applied already";
    Choose(page, 0);
    EXPECT_EQ(AppliedPath(), a) << "the entry applied before Load LUTs applies again";
    EXPECT_EQ(UndoCount(), 3u);

    // Undo shows b again and makes it the applied entry: choosing it once more does nothing.
    History().Undo();
    // The page follows an undo through messages, so they are pumped before its selection is read.
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(Selected(page), CString(L"b"));
    Choose(page, 1);
    // A new commit would have dropped the redo step. That it is still there shows that choosing b
    // did nothing.
    EXPECT_EQ(History().GetRedoCount(), 1u);
}

// Runs twice: with the task dialog's check box left as it opens, the missing file's entry is
// forgotten; with the box cleared, the entry stays remembered. In both rounds it leaves the
// visible list and the earlier LUT stays selected and applied.
TEST_F(AdvancePagesTest, AFailedApplyRestoresTheSelectionAndRemovesTheEntryOnlyWhenAsked) {
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        LUTPage& page = BindLUT(keep ? 10 : 0);
        const CString good = WriteCube("good.cube");
        const CString gone = WriteCube("gone.cube");
        LoadLUTs(page, {good.str()});
        // The entry is added without being applied, and its file is deleted afterwards. The
        // failure thus comes when the user chooses it, not when it is added.
        page.AddFile(gone, 1);
        Remove("gone.cube");
        const std::size_t entries = page.GetEntryCount();
        const std::size_t steps = UndoCount();

        // The callback is queued before Choose, since the dialog opens within that call. It works
        // the dialog as a user would: it clears the box if asked to, then confirms.
        rf::mfc::test::AnswerNextDialog([keep](HWND dialog) {
            CWnd* box = CWnd::FromHandle(dialog);
            if (keep)
                box->CheckDlgButton(CTaskDialog::kVerificationId, BST_UNCHECKED);
            box->SendMessage(WM_COMMAND, IDOK, 0);
        });
        Choose(page, 0); // "gone" sorts first
        EXPECT_EQ(Items(page), std::vector<CString>{L"good"});
        EXPECT_EQ(Selected(page), CString(L"good"));
        EXPECT_EQ(AppliedPath(), good);
        EXPECT_EQ(UndoCount(), steps) << "nothing committed";
        // Two entries are known at this point. Confirming with the box as it was leaves 1,
        // clearing it leaves 2, and the stored list read below must agree.
        EXPECT_EQ(page.GetEntryCount(), keep ? entries : entries - 1);
        std::vector<RecentLUTInfo> stored;
        int selected = -1;
        LoadRecentLUTs(stored, selected);
        EXPECT_EQ(stored.size(), keep ? 2u : 1u);

        // The next round starts from an empty stored list and a fresh page binding.
        SaveRecentLUTs(LUTEntryMap{}, -1);
        page.ResetToDefaults();
        Bind({});
    }
}

// A refresh hides entries whose file is gone, with one exception: the selected item stays even
// though a.cube was deleted too. Of a, b and c only b disappears, and its entry is kept so that it
// can return.
TEST_F(AdvancePagesTest, ADeletedFileLeavesAfterRefreshUnlessSelectedAndComesBackWhenRestored) {
    LUTPage& page = BindLUT();
    const CString a = WriteCube("a.cube");
    const CString b = WriteCube("b.cube");
    const CString c = WriteCube("c.cube");
    LoadLUTs(page, {a.str(), b.str(), c.str()});
    ASSERT_EQ(Selected(page), CString(L"a"));
    Remove("a.cube");
    Remove("b.cube");
    Refresh(page);
    EXPECT_EQ(Items(page), (std::vector<CString>{L"a", L"c"})) << "the selected item stays";
    EXPECT_EQ(page.GetEntryCount(), 3u) << "a hidden entry stays remembered";
    // The refresh replaces the worker of an earlier check, and the replaced one is counted as
    // retired.
    EXPECT_EQ(page.GetRetiredWorkerCount(), 1u);

    // The file comes back under the same name and is not added again. The hidden entry is found
    // present by the next check and takes its sorted place between a and c.
    WriteCube("b.cube");
    Refresh(page);
    EXPECT_EQ(Items(page), (std::vector<CString>{L"a", L"b", L"c"}));
    EXPECT_EQ(Selected(page), CString(L"a"));
}

// Resetting commits a null pointer, not a record with default values, and does so as one undo
// step.
TEST_F(AdvancePagesTest, ResetCommitsAnEmptyPointerAndTheNextChoiceAppliesAgain) {
    LUTPage& page = BindLUT();
    const CString a = WriteCube("a.cube");
    LoadLUTs(page, {a.str()});
    const std::size_t steps = UndoCount();
    ClickOn(page.GetUndoButton());
    EXPECT_EQ(UndoCount(), steps + 1);
    EXPECT_EQ(lutFilter->GetCommittedSettings(), nullptr);
    EXPECT_EQ(lutFilter->GetSettings(), nullptr);
    EXPECT_EQ(page.GetList()->GetCurSel(), -1);
    EXPECT_TRUE(page.IsDefault());
    EXPECT_FALSE(Visible(page.GetUndoButton()));
    // The reset also has to forget the applied entry. If the old key remained, choosing the same
    // item below would count as already applied and do nothing.
    EXPECT_EQ(page.GetCurrentKey(), -1);

    Choose(page, 0);
    EXPECT_EQ(AppliedPath(), a);
    EXPECT_EQ(UndoCount(), steps + 2);
}

// The store keeps the order of adding (zeta, alpha, mid), while a page shows the names sorted. The
// two orders are checked separately.
TEST_F(AdvancePagesTest, TheStoredListRoundTripsIntoTheNextPage) {
    {
        LUTPage& page = BindLUT();
        page.AddFile(WriteCube("zeta.cube"), 300);
        page.AddFile(Write3dl("alpha.3dl"), 100);
        LoadLUTs(page, {WriteCube("mid.cube").str()});
    }
    std::vector<RecentLUTInfo> stored;
    int selected = -1;
    LoadRecentLUTs(stored, selected);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].filePath, Path("zeta.cube")) << "in the order of adding";
    EXPECT_EQ(stored[0].lastUsedTime, 300);
    EXPECT_EQ(stored[1].filePath, Path("alpha.3dl"));
    EXPECT_EQ(stored[2].filePath, Path("mid.cube"));

    // A second pane over the same page table creates a new page, which fills its list from the
    // store and not from the first page.
    CPropertyWnd next{table};
    ASSERT_TRUE(next.Create(L"KestraRFProperty", &host, CRect(0, 0, 320, 480), 2113,
                            WS_CHILD | WS_VISIBLE));
    auto& again = *dynamic_cast<LUTPage*>(next.FindPage(LUTPage::kType));
    EXPECT_EQ(Items(again), (std::vector<CString>{L"alpha", L"mid", L"zeta"}));
    // Position 2 in the sorted list is zeta, so the time of 300 shows that entries and texts stay
    // matched after sorting.
    EXPECT_EQ(again.GetItemEntry(2)->lastUsedTime, 300);
    EXPECT_EQ(again.GetList()->GetCurSel(), -1);
    // The new page starts a check on its own. Items are hidden when its reports arrive, so the
    // count is read again after they have been delivered.
    WaitForChecks(again);
    EXPECT_EQ(again.GetList()->GetCount(), 3) << "all present";
}

// Holds two workers inside their file check and then destroys the page. The destructor must ask
// both to stop and wait for them, including the one already retired.
TEST_F(AdvancePagesTest, TheDestructorWaitsForWorkersHeldOnABlockedPath) {
    LUTEntryMap entries;
    entries[0] = std::make_shared<RecentLUTInfo>(L"held", Path("held.cube").str().c_str(), 1);
    SaveRecentLUTs(entries, -1);
    // The mutex guards both counters, which the workers raise and the test reads. These locals are
    // declared before the page, so they outlive it even if an assertion leaves the test early.
    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0;
    int returned = 0;
    CLUTFileCheckWorker::SetCheckHook([&](const std::wstring&, const std::atomic<bool>& stop) {
        {
            const std::lock_guard lock(mutex);
            ++entered;
        }
        // Notified after the lock is released, so that the waiting test does not wake only to
        // block on the mutex.
        changed.notify_all();
        // Held like a path on a server that does not answer, until the page asks to stop.
        while (!stop.load())
            std::this_thread::yield();
        const std::lock_guard lock(mutex);
        ++returned;
    });
    // The page is created directly, without the pane's binding, so that the test decides the
    // moment of its destruction.
    auto page = std::make_unique<LUTPage>(&pane);
    ASSERT_TRUE(page->Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 320, 100), &host, 4242));
    // Creating the controls starts the first check, which is what the wait for one entered worker
    // relies on.
    page->CreateControls();
    const auto enteredCount = [&](int count) {
        std::unique_lock lock(mutex);
        // The predicate is tested before waiting, so a worker that entered earlier is not missed.
        changed.wait(lock, [&] { return entered >= count; });
    };
    enteredCount(1);
    page->OnRefreshList(); // the held worker retires, a new one is held too
    enteredCount(2);
    EXPECT_EQ(page->GetRetiredWorkerCount(), 1u);
    EXPECT_TRUE(page->IsCheckRunning());
    page.reset();
    const std::lock_guard lock(mutex);
    // Had the destructor returned without waiting, a worker could still be in the hook and the
    // count could be below 2.
    EXPECT_EQ(returned, 2) << "both workers ended before the page was gone";
}

// --- remove colour -----------------------------------------------------------------------------

TEST_F(AdvancePagesTest, RemoveColourDefaultsShowNoUndoButtonAndADragShowsIt) {
    CPropertyRemoveColorWnd& page = BindRemoveColor();
    EXPECT_TRUE(page.IsDefault());
    EXPECT_FALSE(Visible(page.GetUndoButton()));
    EXPECT_EQ(page.GetToleranceSlider()->GetPos(), 10);
    EXPECT_EQ(page.GetSoftnessSlider()->GetPos(), 5);
    EXPECT_EQ(page.GetSoftnessSlider()->GetDefaultValue(), 5.0f) << "the record's default";
    EXPECT_EQ(page.GetInvertBox().GetCheck(), BST_UNCHECKED);
    // The swatch keeps its colour as hue, saturation and value, so it is converted before the
    // comparison with the default green.
    EXPECT_EQ(HsvToRgb(page.GetSwatch().m_currentColor), RGB(0, 255, 0));
    EXPECT_EQ(page.GetSwatch().m_bAnonymousEyedropperChanges, 1);
    EXPECT_EQ(page.GetColorLabel().GetText(), CString(L"Color:"));
    EXPECT_EQ(page.GetContentHeight(), 167);
    EXPECT_EQ(*MakeSharedRemoveColorSettings(), Live<RemoveColor>(*colorFilter));

    // With false as the last argument the mouse button is not released, so the drag is still under
    // way. The next call goes to the same place and releases it.
    Drag(*page.GetToleranceSlider(), 11, false);
    EXPECT_TRUE(Visible(page.GetUndoButton())) << "during the drag";
    Drag(*page.GetToleranceSlider(), 11);
    page.ResetToDefaults();
    EXPECT_EQ(Committed<RemoveColor>(*colorFilter), *MakeSharedRemoveColorSettings());
    EXPECT_FALSE(Visible(page.GetUndoButton()));
}

// During the drag the live record follows the slider while the committed one keeps 5 and no undo
// step appears. The release then commits the value already previewed.
TEST_F(AdvancePagesTest, ASoftnessDragPreviewsOnEveryMoveAndItsReleaseCommitsOneStep) {
    CPropertyRemoveColorWnd& page = BindRemoveColor();
    const std::size_t steps = UndoCount();
    Drag(*page.GetSoftnessSlider(), 30, false);
    // The position reached is read from the slider and not assumed, as it depends on how the drag
    // maps to the slider's range.
    const int dragged = page.GetSoftnessSlider()->GetPos();
    EXPECT_NE(dragged, 5);
    EXPECT_EQ(Live<RemoveColor>(*colorFilter).Softness, dragged);
    EXPECT_EQ(Committed<RemoveColor>(*colorFilter).Softness, 5);
    EXPECT_EQ(UndoCount(), steps);
    const std::vector<int> kinds = Kinds();
    EXPECT_FALSE(kinds.empty());
    // Counting the preview notices and comparing with the total shows that no other kind was sent
    // during the drag. The cast keeps the comparison signed.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), kNotifyPropertiesChanged), long(kinds.size()))
        << "previews only";

    Drag(*page.GetSoftnessSlider(), 30);
    EXPECT_EQ(UndoCount(), steps + 1);
    EXPECT_EQ(Committed<RemoveColor>(*colorFilter).Softness, dragged);
    History().Undo();
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(Committed<RemoveColor>(*colorFilter).Softness, 5);
    EXPECT_EQ(page.GetSoftnessSlider()->GetPos(), 5);
}

TEST_F(AdvancePagesTest, BrowsedColoursPreviewWithoutReloadingThePageAndClosingCommitsOnce) {
    CPropertyRemoveColorWnd& page = BindRemoveColor();
    const std::size_t steps = UndoCount();
    Browse(page, RGB(255, 0, 0));
    Browse(page, RGB(0, 0, 255));
    EXPECT_EQ(ColorOf(Live<RemoveColor>(*colorFilter)), RGB(0, 0, 255));
    EXPECT_EQ(ColorOf(Committed<RemoveColor>(*colorFilter)), RGB(0, 255, 0));
    // Each browsed colour sends two notices in this order, so two colours give four.
    EXPECT_EQ(Kinds(), (std::vector<int>{kNotifyFilterSettingChanged, kNotifyPropertiesChanged,
                                         kNotifyFilterSettingChanged, kNotifyPropertiesChanged}));
    EXPECT_EQ(HsvToRgb(page.GetSwatch().m_currentColor), RGB(0, 255, 0))
        << "the page's own notices do not reload it";
    EXPECT_EQ(page.GetRememberedColor(), RGB(0, 0, 255));
    EXPECT_TRUE(Visible(page.GetUndoButton()));
    EXPECT_EQ(UndoCount(), steps);

    // The opening colour, green, is passed along, yet blue is committed: the page uses the last
    // colour it remembered. Two previews end in one undo step.
    ClosePicker(page, RGB(0, 255, 0));
    EXPECT_EQ(UndoCount(), steps + 1);
    EXPECT_EQ(ColorOf(Committed<RemoveColor>(*colorFilter)), RGB(0, 0, 255));
}

TEST_F(AdvancePagesTest, AColourEqualToTheRememberedOneDoesNothing) {
    CPropertyRemoveColorWnd& page = BindRemoveColor();
    const auto live = colorFilter->GetSettings();
    Browse(page, RGB(0, 255, 0));
    // Compares the pointers, not the values: the same object shows that no new record was made.
    // The page starts out remembering green, the default, so browsing green is no change.
    EXPECT_EQ(colorFilter->GetSettings(), live);
    EXPECT_TRUE(Kinds().empty());
    EXPECT_TRUE(page.IsDefault());
}

TEST_F(AdvancePagesTest, TheEyedropperSetsTheControllersFlagAndOnlyRemembersWhatItPicks) {
    auto player = std::make_shared<CRFEditablePreviewController>();
    // The player is put in place before the page is bound. The fixture clears it again in
    // TearDown.
    SetPreviewPlayer(player);
    CPropertyRemoveColorWnd& page = BindRemoveColor();
    const auto live = colorFilter->GetSettings();

    page.SendMessage(WM_COLORPICKER_EYEDROPPER, 1, 0);
    EXPECT_EQ(player->IsEyedropperActive(), 1);
    // A colour sent without a window comes from the eyedropper. It is remembered, which brings up
    // the undo button, but the live record stays the same object and no notice is sent.
    Browse(page, RGB(12, 34, 56), true);
    EXPECT_EQ(colorFilter->GetSettings(), live) << "no preview under the cursor";
    EXPECT_TRUE(Kinds().empty());
    EXPECT_EQ(page.GetRememberedColor(), RGB(12, 34, 56));
    EXPECT_TRUE(Visible(page.GetUndoButton()));
    page.SendMessage(WM_COLORPICKER_EYEDROPPER, 0, 0);
    EXPECT_EQ(player->IsEyedropperActive(), 0);

    // Closing the picker commits the remembered colour, although it was never previewed.
    ClosePicker(page, RGB(0, 255, 0));
    EXPECT_EQ(ColorOf(Committed<RemoveColor>(*colorFilter)), RGB(12, 34, 56));
}

// The check box commits on the click, without a preview phase. It writes a record with the values
// the page shows, so the tolerance dragged earlier must not fall back to its default.
TEST_F(AdvancePagesTest, InvertCommitsAtOnceWithTheShownValues) {
    CPropertyRemoveColorWnd& page = BindRemoveColor();
    Drag(*page.GetToleranceSlider(), 40);
    const int tolerance = page.GetToleranceSlider()->GetPos();
    const std::size_t steps = UndoCount();
    CThemedButton& invert = page.GetInvertBox();
    ClickOn(invert);
    EXPECT_EQ(invert.GetCheck(), BST_CHECKED);
    EXPECT_EQ(UndoCount(), steps + 1);
    const RemoveColor& committed = Committed<RemoveColor>(*colorFilter);
    EXPECT_EQ(committed.Invert, 1);
    EXPECT_EQ(committed.Tolerance, tolerance);
    EXPECT_EQ(committed.Softness, 5);
    EXPECT_EQ(ColorOf(committed), RGB(0, 255, 0));
}

// --- portion mosaic ----------------------------------------------------------------------------

TEST_F(AdvancePagesTest, PortionMosaicShowsItsExactDefaultsWithoutAnUndoButton) {
    AddFilter<PortionMosaic>(*AddClip(0), CPortionMosaicProperty::kSubId);
    // Two clips have the filter, and the page is bound to the second one alone.
    const auto filter = AddFilter<PortionMosaic>(*AddClip(10), CPortionMosaicProperty::kSubId);
    Bind({filter});
    auto& page = PageOf<CPropertyPortionMosaicWnd>();
    std::vector<int> shown;
    for (std::size_t i = 0; i < 5; ++i)
        shown.push_back(page.GetSlider(i)->GetPos());
    EXPECT_EQ(shown, (std::vector<int>{20, 45, 45, 20, 20}));
    EXPECT_TRUE(page.IsDefault());
    EXPECT_FALSE(Visible(page.GetUndoButton()));
    EXPECT_EQ(page.GetContentHeight(), 190);
    // The sliders' defaults pass through ÷ 100 to exactly the record's constants.
    EXPECT_EQ(45 / 100.0f, 0.45f);
    // Whole numbers up to 100 are exact in single precision and the division is rounded correctly,
    // so the quotient is the same float as the literal. IsDefault can therefore compare exactly.
    EXPECT_EQ(20 / 100.0f, 0.2f);
    page.GetSlider(CPropertyPortionMosaicWnd::kLeft)->ResetToDefault();
    EXPECT_TRUE(page.IsDefault());
}

TEST_F(AdvancePagesTest, PortionMosaicFractionsShowAsTruncatedPercentages) {
    // In single precision 0.53f × 100 falls just short of 53: a slider left at 53 shows 52 when
    // the record is loaded again. The conversion is kept as the page's record format has it.
    struct Case {
        float left;
        int shown;
        bool isDefault;
    };
    int from = 0;
    // The percentage is cut towards zero: 0.999999 shows 99, and -0.009 shows 0 where rounding
    // down would give -1. Being default is judged by the record, not by what is shown: 0.456 and
    // 0.45 both show 45, but only the second is the default.
    for (const Case c : {Case{0.456f, 45, false}, Case{0.45f, 45, true}, Case{0.53f, 52, false},
                         Case{0.999999f, 99, false}, Case{0.0f, 0, false}, Case{-0.009f, 0, false},
                         Case{1.0f, 100, false}}) {
        SCOPED_TRACE(c.left);
        from += 10;
        const auto filter = AddFilter<PortionMosaic>(*AddClip(from), CPortionMosaicProperty::kSubId,
                                                     [&](PortionMosaic& r) { r.Left = c.left; });
        Bind({filter});
        auto& page = PageOf<CPropertyPortionMosaicWnd>();
        EXPECT_EQ(page.GetSlider(CPropertyPortionMosaicWnd::kLeft)->GetPos(), c.shown);
        EXPECT_EQ(page.IsDefault(), c.isDefault);
        // Moving another slider writes the shown whole percentage back.
        Drag(*page.GetSlider(CPropertyPortionMosaicWnd::kDegree), 30);
        // A commit takes the values from the sliders, so moving Degree also rewrites Left. A
        // record with 0.456 ends up with 0.45 and one with 0.53 ends up with 0.52.
        EXPECT_EQ(Committed<PortionMosaic>(*filter).Left, float(c.shown) / 100.0f);
        EXPECT_EQ(Committed<PortionMosaic>(*filter).Degree,
                  page.GetSlider(CPropertyPortionMosaicWnd::kDegree)->GetPos());
    }
}

TEST_F(AdvancePagesTest, PortionMosaicWidthDragPreviewsCommitsAndUndoesAndResetIsOneStep) {
    const auto filter = AddFilter<PortionMosaic>(*AddClip(0), CPortionMosaicProperty::kSubId);
    Bind({filter});
    auto& page = PageOf<CPropertyPortionMosaicWnd>();
    CKestraFancySlider& width = *page.GetSlider(CPropertyPortionMosaicWnd::kWidth);
    Drag(width, 35, false);
    // Divides the slider position in single precision, as the page does, so the fractions can be
    // compared without a tolerance.
    const float dragged = float(width.GetPos()) / 100.0f;
    EXPECT_NE(width.GetPos(), 20);
    EXPECT_EQ(Live<PortionMosaic>(*filter).Width, dragged);
    EXPECT_EQ(Committed<PortionMosaic>(*filter).Width, 0.2f);
    // Dragging to the same place again, now with the release, commits the fraction that was
    // previewed before.
    Drag(width, 35);
    EXPECT_EQ(Committed<PortionMosaic>(*filter).Width, dragged);
    History().Undo();
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(Committed<PortionMosaic>(*filter).Width, 0.2f);
    EXPECT_EQ(width.GetPos(), 20);

    // Tries the lower ends of the ranges. A top of 0 is allowed, while a height of 0 would leave
    // no area to cover.
    Drag(*page.GetSlider(CPropertyPortionMosaicWnd::kTop), 0);
    Drag(*page.GetSlider(CPropertyPortionMosaicWnd::kHeight), 1);
    EXPECT_EQ(Committed<PortionMosaic>(*filter).Top, 0.0f) << "left and top reach 0 %";
    EXPECT_EQ(Committed<PortionMosaic>(*filter).Height, 0.01f) << "width and height stop at 1 %";
    const std::size_t steps = UndoCount();
    page.ResetToDefaults();
    // Top and Height both differ from their defaults here, and one reset puts both back in a
    // single undo step.
    EXPECT_EQ(UndoCount(), steps + 1);
    // The reset commits a default record, where the LUT page commits a null pointer.
    EXPECT_EQ(Committed<PortionMosaic>(*filter), PortionMosaic());
    EXPECT_FALSE(Visible(page.GetUndoButton()));
}

} // namespace
