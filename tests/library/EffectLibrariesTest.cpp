// The Advanced Effects, Behaviors and Audio Effects pages: the advance items and their preview
// rule, the behaviour presets read from fixture folders, the phase bar, the two fades, and the
// drags of every item with their payloads, the drag manager's state and the drag pictures.
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/AdvanceLibraryStore.h"
#include "document/BehaviorItem.h"
#include "document/BehaviorPresetManager.h"
#include "document/DragKinds.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "library/AdvanceLibraryWnd.h"
#include "library/AudioEffectLibraryWnd.h"
#include "library/BehaviorLibraryWnd.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/TipWindow.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/TextConversion.h"
#include "settings/TipWindowText.h"
#include "tests/library/DragRecordingTarget.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/platform/win/TempFolder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

// Declared outside the unnamed namespace, so that it names the function defined elsewhere and not
// one local to this file.
void SetMainFrameTipWindow(CTipWindow* tipWindow);

namespace mt = rf::mfc::test;

namespace {

constexpr POINT kOrigin{40, 30};

// The window pixel comes as 0xAARRGGBB while a COLORREF has red in its lowest byte, so the
// channels are taken apart and packed again: 0xFFFF0000 becomes RGB(255, 0, 0).
COLORREF Pixel(HWND hwnd, int x, int y) {
    const DWORD argb = mt::WindowPixel(hwnd, x, y);
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

COLORREF Pixel(CDC& dc, int x, int y) {
    return dc.GetPixel(x, y);
}

// An opaque picture of one colour (0xAARRGGBB).
CDIBPtr Solid(int width, int height, DWORD argb) {
    CDIBPtr dib = GetDIBFactory()->GetDIB(width, height, 32, 0, nullptr, nullptr, FALSE, 0);
    if (!dib)
        return dib;
    for (int y = 0; y < height; ++y) {
        // The stride counts bytes, so it is added to the byte pointer before the cast; adding it
        // to a DWORD pointer would go four times too far.
        auto* row = reinterpret_cast<DWORD*>(dib->GetBits() + y * dib->GetStride());
        std::fill(row, row + width, argb);
    }
    return dib;
}

// A preset file's text with the given id, type and file stem; extra members go in as they are.
std::string Preset(int id, int type, const std::string& stem, const std::string& extra = "") {
    // Nothing is escaped or checked, which lets tests add members of the wrong kind. The extra
    // text has to start with its own comma, as in ", \"speed\": 1.7", because it goes straight
    // before the closing brace.
    return "{\"id\": " + std::to_string(id) + ", \"type\": " + std::to_string(type) +
           ", \"caption_key\": \"IDS_" + stem + "\", \"default_caption\": \"" + stem +
           "\", \"preview_video\": \"" + stem + ".mp4\", \"preview_thumbnail\": \"" + stem +
           ".jpg\"" + extra + "}";
}

class EffectLibrariesTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // At 96 DPI a scaled length equals its unscaled one, which the pixel rectangles in the
        // tests rely on.
        CDpiScale::SetScreenDpi(96, 96);
        CUITheme::FillColorTable();
        CreateDIBFactory();
        ASSERT_TRUE(
            parent.CreatePopup(RECT{kOrigin.x, kOrigin.y, kOrigin.x + 700, kOrigin.y + 700}));
        // The drop window covers 500 to 600 in both directions, so the point 550, 550 at which
        // drags are answered is its centre.
        ASSERT_TRUE(target.CreatePopup(RECT{500, 500, 600, 600}));
        ASSERT_TRUE(drop.Register(&target));
    }
    void TearDown() override {
        drop.Revoke();
        // Presets and advance items live in singletons. Destroying them here gives the next test
        // empty lists and items that do not refer to this test's windows.
        CBehaviorPresetManager::DestroyInstance();
        CAdvanceLibraryStore::DestroyInstance();
        WindowTest::TearDown();
    }

    void Write(const std::string& name, const std::string& text) {
        // Binary mode keeps bytes such as 0xFF exactly as the test wrote them.
        std::ofstream(folder.File(name), std::ios::binary) << text;
    }
    CString Folder() const { return CString(Utf8ToWide(folder.Path()).c_str()); }
    CBehaviorPresetManager& LoadFixtures() {
        CBehaviorPresetManager& manager = CBehaviorPresetManager::Instance();
        manager.LoadPresets(Folder());
        return manager;
    }
    // Presses at from and moves onto to with the button held (client points of items).
    void PressAndMove(CWnd& items, POINT from, POINT to) {
        items.ClientToScreen(&from);
        items.ClientToScreen(&to);
        // Each gesture starts a second after the one before, so two presses at the same place are
        // not taken for a double click.
        m_time += 1000;
        mt::MoveMouse(from, m_time);
        mt::PressMouse(mt::Button::Left, from, m_time + 10);
        // The answer has to be ready before the next move, because that move starts the drag and
        // the drag looks for its target while it runs.
        mt::AnswerNextDrag(target.GetSafeHwnd(), POINT{550, 550});
        mt::MoveMouse(to, m_time + 20);
        mt::PumpMessages();
        mt::ReleaseMouse(mt::Button::Left, to, m_time + 30);
        mt::PumpMessages();
    }
    static POINT Inside(const CRect& r) { return POINT{r.left + 20, r.top + 20}; }
    // The idle item id is -1 and not 0, since 0 can be a real id.
    static void ExpectIdle() {
        const CDragDropWndManager* manager = CDragDropWndManager::GetInstance();
        EXPECT_EQ(manager->m_bDragging, 0);
        EXPECT_EQ(manager->m_nKind, 0);
        EXPECT_EQ(manager->m_nItemId, -1);
    }

    RecordingWnd parent;
    RecordingWnd target;
    DragRecordingTarget drop;
    TempFolder folder;
    DWORD m_time = 1000;
};

} // namespace

// --- behaviour presets -----------------------------------------------------------------------

TEST_F(EffectLibrariesTest, PresetsLoadInNameOrderIntoTheirListsAndByIdWithTheirEdgeCases) {
    // Written out of name order on purpose: loading goes a, b, c, d, e, whatever the order of
    // creation.
    Write("b.json", Preset(7, kBehaviorIn, "Rise", ", \"speed\": 1.7"));
    Write("a.json", Preset(3, kBehaviorOut, "Sink", ", \"speed\": -0.2"));
    Write("c.json", Preset(9, 5, "Nowhere"));
    Write("d.json", Preset(4, kBehaviorDuring, "Wave",
                           ", \"preview_video_duration\": 75, \"motionpositions\": "
                           "[{\"keyframe\": 1, \"ypos\": 0.25}], \"motioneffects\": "
                           "[{\"keyframe\": 0.5, \"opacity\": 40}]"));
    Write("e.json", Preset(3, kBehaviorIn, "SinkAgain"));
    // Valid preset text under another extension, so it is the file name that keeps it out.
    Write("notes.txt", Preset(11, kBehaviorIn, "NotAPreset"));
    CBehaviorPresetManager& manager = LoadFixtures();

    ASSERT_TRUE(manager.IsLoaded());
    EXPECT_EQ(manager.GetCurrentList(), kBehaviorIn);
    // An index is the file's place among all accepted presets: a is 0, b is 1, c is 2, d is 3 and
    // e is 4. The In list therefore holds ids 7 and 3 at 1 and 4, with a gap where the other
    // phases' files were counted.
    const struct {
        int phase;
        std::vector<int> ids, indices;
    } lists[] = {
        {kBehaviorIn, {7, 3}, {1, 4}}, {kBehaviorDuring, {4}, {3}}, {kBehaviorOut, {3}, {0}}};
    for (const auto& list : lists) {
        std::vector<int> ids, indices;
        for (const auto& item : manager.GetList(list.phase)) {
            ids.push_back(dynamic_cast<const CBehaviorItem&>(*item).GetData()->id);
            indices.push_back(item->GetIndex());
            EXPECT_EQ(item->GetCategory(), CRFMiniVideoPreviewCtrl::kCategoryBehavior);
        }
        EXPECT_EQ(ids, list.ids) << "phase " << list.phase;
        EXPECT_EQ(indices, list.indices) << "the type 5 preset is counted, phase " << list.phase;
    }
    // Asking for a phase that does not exist gives an empty list.
    EXPECT_TRUE(manager.GetList(3).empty());

    ASSERT_NE(manager.FindPreset(9), nullptr) << "a preset of no phase is found by id";
    EXPECT_EQ(manager.FindPreset(3)->defaultCaption, L"SinkAgain") << "the later file wins";
    EXPECT_EQ(manager.FindPreset(11), nullptr);
    // The file says 1.7, and the speed is limited to 1.
    EXPECT_FLOAT_EQ(manager.FindPreset(7)->speed, 1.0f);
    // Losing the lookup by id to the later file does not remove the earlier item: it stays in its
    // own list with its own caption.
    EXPECT_EQ(manager.GetList(kBehaviorOut)[0]->GetCaption(), L"Sink");
    const auto wave = manager.FindPreset(4);
    // The length is given in frames at 30 a second: 75 = 2 x 30 + 15, so 2 s 15 f.
    EXPECT_EQ(wave->previewDuration, CTimeStamp(2, 15, 0, 30));
    EXPECT_EQ(manager.GetList(kBehaviorDuring)[0]->GetPreviewLength(), CTimeStamp(2, 15, 0, 30));
    // The file gives a bare name, which is joined to the folder the presets were loaded from.
    EXPECT_EQ(wave->previewVideo, Folder() + L"/Wave.mp4");
    EXPECT_EQ(manager.GetList(kBehaviorDuring)[0]->GetPreviewPath(), Folder() + L"/Wave.mp4");
    ASSERT_EQ(wave->positions.size(), 1u);
    EXPECT_FLOAT_EQ(wave->positions[0].xpos, 0.0f) << "a missing member reads as 0";
    ASSERT_EQ(wave->effects.size(), 1u);
    // A scale left out of the file also reads as 0, not as 1.
    EXPECT_FLOAT_EQ(wave->effects[0].xscale, 0.0f);
    EXPECT_EQ(wave->effects[0].opacity, 40);
    EXPECT_FALSE(manager.GetList(kBehaviorIn)[0]->GetThumbnail()) << "no picture file";
}

TEST_F(EffectLibrariesTest, FilesThatCantBeConvertedAreSkippedWholeAndTheRestLoads) {
    // The refused files in turn: text that breaks off, a null and an array in place of an object,
    // three members that cannot become numbers, a caption key that is a number, a missing
    // thumbnail name, and three file names that would leave the preset folder or name a folder
    // below it.
    const struct {
        const char* name;
        std::string text;
    } files[] = {
        {"01.json", "{\"id\": 1, \"type\": 0,"},
        {"02.json", "null"},
        {"03.json", "[1, 2]"},
        {"04.json", Preset(4, 0, "A", ", \"duration\": \"long\"")},
        {"05.json", Preset(5, 0, "A", ", \"easingfunc\": [1]")},
        {"06.json", Preset(6, 0, "A", ", \"speed\": {}")},
        {"07.json", "{\"id\": 7, \"caption_key\": 5, \"default_caption\": \"x\", "
                    "\"preview_video\": \"x.mp4\", \"preview_thumbnail\": \"x.jpg\"}"},
        {"08.json", "{\"id\": 8, \"caption_key\": \"k\", \"default_caption\": \"x\", "
                    "\"preview_video\": \"x.mp4\"}"},
        {"09.json", "{\"id\": 9, \"caption_key\": \"k\", \"default_caption\": \"x\", "
                    "\"preview_video\": \"../x.mp4\", \"preview_thumbnail\": \"x.jpg\"}"},
        {"10.json", "{\"id\": 10, \"caption_key\": \"k\", \"default_caption\": \"x\", "
                    "\"preview_video\": \"x.mp4\", \"preview_thumbnail\": \"/etc/x.jpg\"}"},
        {"11.json", "{\"id\": 11, \"caption_key\": \"k\", \"default_caption\": \"x\", "
                    "\"preview_video\": \"sub\\\\x.mp4\", \"preview_thumbnail\": \"x.jpg\"}"},
        // Accepted: booleans and null for numbers, reals truncated, bytes after 0xFF ignored,
        // and text that is not UTF-8 read with its bad bytes replaced.
        {"20.json", Preset(20, 0, "Good",
                           ", \"easingfunc\": true, \"duration\": null, "
                           "\"preview_video_duration\": 61.9") +
                        "\xFF garbage"},
        {"21.json", "{\"id\": 21, \"caption_key\": \"k\", \"default_caption\": \"Caf\xE9\", "
                    "\"preview_video\": \"x.mp4\", \"preview_thumbnail\": \"x.jpg\"}"},
    };
    for (const auto& file : files)
        Write(file.name, file.text);
    CBehaviorPresetManager& manager = LoadFixtures();

    // Ids 2 and 3 are not asked for, because those two files contain no id at all.
    for (int id : {1, 4, 5, 6, 7, 8, 9, 10, 11})
        EXPECT_EQ(manager.FindPreset(id), nullptr) << id;
    const auto good = manager.FindPreset(20);
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->easingId, 1);
    EXPECT_FLOAT_EQ(good->duration, 0.0f);
    // 61.9 is cut to 61 frames, and 61 = 2 x 30 + 1.
    EXPECT_EQ(good->previewDuration, CTimeStamp(2, 1, 0, 30));
    const auto cafe = manager.FindPreset(21);
    ASSERT_NE(cafe, nullptr);
    EXPECT_EQ(cafe->defaultCaption.Left(3), L"Caf");
    // The single byte 0xE9 is not valid UTF-8 before a quote, so it becomes one replacement
    // character after the three letters.
    EXPECT_EQ(cafe->defaultCaption.GetLength(), 4);
    // Preset 21 names no type, which reads as 0 and puts it into the In list beside preset 20.
    ASSERT_EQ(manager.GetList(kBehaviorIn).size(), 2u);
    EXPECT_EQ(manager.GetList(kBehaviorIn)[1]->GetIndex(), 1) << "only accepted files count";
}

TEST_F(EffectLibrariesTest, AnEmptyOrMissingFolderGivesEmptyListsAndTheFolderIsTheFirstFound) {
    CBehaviorPresetManager& manager = LoadFixtures();
    for (int phase : {kBehaviorIn, kBehaviorDuring, kBehaviorOut})
        EXPECT_TRUE(manager.GetList(phase).empty());
    // Loading again replaces what was there. A folder that does not exist still counts as loaded,
    // so the flag says that loading ran and not that it found anything.
    manager.LoadPresets(Folder() + L"/missing");
    EXPECT_TRUE(manager.GetItems().empty());
    EXPECT_TRUE(manager.IsLoaded());

    const std::string behavior = "/Qor Systems/Kestra Reelforge/40/Behavior";
    // Created below the second data folder alone, so the search has to go past the first one.
    std::filesystem::create_directories(folder.File("second") + behavior);
    {
        ScopedEnv dirs("XDG_DATA_DIRS", folder.File("first") + ":" + folder.File("second"));
        EXPECT_EQ(CBehaviorPresetManager::GetBehaviorFolder(),
                  CString(Utf8ToWide(folder.File("second") + behavior).c_str()));
    }
    {
        // No entry has the folder now, so the path below the first entry is returned although it
        // does not exist. The empty entry between the two colons does not change that.
        ScopedEnv dirs("XDG_DATA_DIRS", folder.File("first") + "::" + folder.File("third"));
        EXPECT_EQ(CBehaviorPresetManager::GetBehaviorFolder(),
                  CString(Utf8ToWide(folder.File("first") + behavior).c_str()));
    }
}

// --- behaviour page --------------------------------------------------------------------------

TEST_F(EffectLibrariesTest, ThePhaseBarSwitchesTheListFromItsTopAndForeignFramesRepaintNothing) {
    // Nine items in two columns need five rows, more than the window can show, so there is a
    // scroll position that the phase switch has to reset.
    for (int i = 0; i < 9; ++i)
        Write("in" + std::to_string(i) + ".json",
              Preset(100 + i, kBehaviorIn, "In" + std::to_string(i)));
    Write("out.json", Preset(300, kBehaviorOut, "Away"));
    Write("mid.json", Preset(200, kBehaviorDuring, "Wobble"));
    CBehaviorPresetManager& manager = LoadFixtures();

    CBehaviorLibraryWnd page;
    ASSERT_TRUE(page.Create(nullptr, L"Behaviors", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                            CRect(0, 0, 300, 400), &parent, 3037));
    page.MoveWindow(0, 0, 300, 400, TRUE);
    CBehaviorLibrarySubWnd* items = page.GetItemsWnd();
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->GetDlgCtrlID(), 3038);
    EXPECT_EQ(items->GetScrollControl().GetDlgCtrlID(), 3039);
    CModeSwitchBar& bar = page.GetModeBar();
    EXPECT_EQ(bar.GetDlgCtrlID(), 34074);
    ASSERT_EQ(bar.GetButtons().size(), 3u);
    EXPECT_EQ(bar.GetButtons()[1]->text, L"During");
    const int h = page.GetHeaderHeight();
    CRect barRect, itemsRect;
    bar.GetWindowRect(&barRect);
    items->GetWindowRect(&itemsRect);
    page.ScreenToClient(&barRect);
    page.ScreenToClient(&itemsRect);
    // The bar starts one pixel above the header's lower edge and ends at twice the header height,
    // where the items begin. The items stop one pixel short of the page's lower edge.
    EXPECT_EQ(barRect, CRect(0, h - 1, 300, 2 * h));
    EXPECT_EQ(itemsRect, CRect(0, 2 * h, 300, 400 - 1));
    for (const auto& item : manager.GetList(kBehaviorOut))
        EXPECT_EQ(item->GetOwner(), items) << "every list draws into the items window";

    ASSERT_TRUE(items->IsScrollBarShown()) << "nine presets in five rows";
    // Scrolls to the end, so that the position of 0 after the switch can be told from one that
    // never moved.
    items->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0),
                       reinterpret_cast<LPARAM>(items->GetScrollControl().GetSafeHwnd()));
    ASSERT_GT(items->GetScrollPosition(), 0);

    // A click on "Out" posts the phase to the page.
    const CRect outButton = bar.GetButtons()[2]->rect;
    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON,
                    MAKELPARAM(outButton.CenterPoint().x, outButton.CenterPoint().y));
    // The bar posts its choice instead of sending it, so the list does not change until the
    // messages are pumped.
    mt::PumpMessages();
    EXPECT_EQ(manager.GetCurrentList(), kBehaviorOut);
    EXPECT_EQ(items->GetScrollPosition(), 0);
    ASSERT_EQ(manager.GetItemCount(), 1);
    EXPECT_EQ(manager.GetTooltipText(0), L"Away");

    page.SendMessage(kMsgSelectBehaviorPhase, 7, 0);
    EXPECT_EQ(manager.GetCurrentList(), kBehaviorOut) << "another value keeps the list";

    // A frame of an In item while Out shows repaints nothing; one of the Out item repaints it.
    items->UpdateWindow();
    // Frame messages carry the item's index among all loaded presets, not its row in the list on
    // show. The window has to compare that index with the shown items, or a frame for a hidden
    // item would repaint whatever sits in its row.
    const int inIndex = manager.GetList(kBehaviorIn)[3]->GetIndex();
    items->SendMessage(kMsgLibraryPreviewFrame, static_cast<WPARAM>(inIndex), 0);
    CRect dirty;
    // The window was brought up to date just before, so any area found here would come from this
    // message.
    EXPECT_FALSE(items->GetUpdateRect(&dirty));
    items->SendMessage(kMsgLibraryPreviewFrame, static_cast<WPARAM>(manager.GetItem(0)->GetIndex()),
                       0);
    ASSERT_TRUE(items->GetUpdateRect(&dirty));
    EXPECT_EQ(dirty, manager.GetItem(0)->GetItemRect());

    // The drag of the shown item names its preset.
    PressAndMove(*items, POINT{2, 2}, Inside(manager.GetItem(0)->GetItemRect()));
    ASSERT_EQ(drop.seen.size(), 1u);
    // The words are the drag kind, a 1 and the preset's id. For behaviours the drag manager holds
    // the same id as well.
    EXPECT_EQ(drop.seen[0].payload, (std::vector<int32_t>{kDragKindBehavior, 1, 300}));
    EXPECT_EQ(drop.seen[0].dragging, 1);
    EXPECT_EQ(drop.seen[0].kind, kDragKindBehavior);
    EXPECT_EQ(drop.seen[0].id, 300);
    ExpectIdle();
    page.DestroyWindow();
}

TEST_F(EffectLibrariesTest, ABehaviourDragPictureStretchesItsThumbnailAndKeepsTheNameBand) {
    Write("a.json", Preset(1, kBehaviorIn, "Plain"));
    CBehaviorPresetManager& manager = LoadFixtures();
    auto& item = dynamic_cast<CBehaviorItem&>(*manager.GetItem(0));
    const int w = 120, h = 90, band = CDpiScale::ScaleY(20);
    // Draws the item into a new bitmap and reads three points while that bitmap is still selected:
    // one in the picture, one on the frame and one in the name band, whose middle is at 90 - 10 =
    // 80.
    const auto render = [&](CDC& dc) {
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(&dc, w, h);
        dc.SelectObject(&bitmap);
        item.RenderDragImage(&dc, w, h);
        return std::make_tuple(Pixel(dc, 30, 20), Pixel(dc, 0, 0), Pixel(dc, 4, h - band / 2));
    };
    CDC plain;
    plain.CreateCompatibleDC(nullptr);
    const auto [without, frame, bandColour] = render(plain);
    EXPECT_EQ(without, CUITheme::GetColor067()) << "no thumbnail: the cell colour";
    EXPECT_EQ(frame, CUITheme::GetColor044());
    EXPECT_EQ(bandColour, CUITheme::GetColor067());

    // Much smaller than the cell: at its own size it would not reach the point 30, 20, so red
    // there proves that the picture was stretched.
    CDIBPtr red = Solid(24, 14, 0xFFFF0000);
    ASSERT_TRUE(red);
    item.SetThumbnail(red);
    CDC pictured;
    pictured.CreateCompatibleDC(nullptr);
    const auto [with, frame2, band2] = render(pictured);
    EXPECT_EQ(with, RGB(255, 0, 0)) << "stretched over the cell";
    EXPECT_EQ(band2, CUITheme::GetColor067()) << "the name band stays free";
    (void)frame2;
}

// --- advanced effects ------------------------------------------------------------------------

TEST_F(EffectLibrariesTest, AdvanceItemsPreviewByRowAndDragTheirPayloads) {
    // Starts from a new store, so the items get their owner from the page made here.
    CAdvanceLibraryStore::DestroyInstance();
    CAdvanceLibraryWnd page;
    ASSERT_TRUE(page.Create(nullptr, L"Advanced Effects", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                            CRect(0, 0, 300, 400), &parent, 34036));
    page.MoveWindow(0, 0, 300, 400, TRUE);
    CAdvanceLibrarySubWnd* items = page.GetItemsWnd();
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->GetDlgCtrlID(), 34037);
    EXPECT_EQ(items->GetScrollControl().GetDlgCtrlID(), 2064);
    CRect placed;
    items->GetWindowRect(&placed);
    page.ScreenToClient(&placed);
    EXPECT_EQ(placed, CRect(0, CDpiScale::ScaleYByStep(40), 300, 400));

    CAdvanceLibraryStore* store = CAdvanceLibraryStore::Instance();
    ASSERT_EQ(store->GetItemCount(), 4);
    // Rows are in store order, which is not the order of the type numbers. The payload words are
    // the drag kind, a 1 and an id of that kind; Remove Color, of type 1, travels as filter 24,
    // while Mosaic has 6 in both places.
    const struct {
        int type;
        const wchar_t* tip;
        bool plays;
        std::vector<int32_t> payload;
    } rows[] = {
        {1, L"Remove Color", true, {kDragKindFilter, 1, 24}},
        {3, L"Color LUTs", false, {kDragKindFilter, 1, 23}},
        {2, L"Clip Speed", true, {kDragKindClipSpeed, 1, 0}},
        {6, L"Mosaic", false, {kDragKindAnnotation, 1, 6}},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].type);
        CRFMiniVideoPreviewCtrl* item = store->GetItem(i);
        const auto& advance = dynamic_cast<const CAdvanceItem&>(*item);
        EXPECT_EQ(advance.GetTypeId(), rows[i].type);
        EXPECT_EQ(item->GetCategory(), CRFMiniVideoPreviewCtrl::kCategoryAdvance);
        EXPECT_EQ(item->GetOwner(), items);
        EXPECT_EQ(store->GetTooltipText(i), rows[i].tip);
        EXPECT_EQ(store->GetItemText(rows[i].type), rows[i].tip);
        const POINT in = Inside(item->GetItemRect());
        // Hovering starts the preview in the rows that have one and leaves the others still;
        // leaving the window has to stop it.
        items->SendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(in.x, in.y));
        EXPECT_EQ(item->IsPlaying() != 0, rows[i].plays);
        items->SendMessage(WM_MOUSELEAVE, 0, 0);
        EXPECT_EQ(item->IsPlaying(), 0);
        // Waits for the preview to finish before the drag begins, so a late frame does not mix
        // with the next step.
        item->WaitForPreviewEnd();

        // Emptied for each row, so a count of 1 means that this row's drag arrived exactly once.
        drop.seen.clear();
        PressAndMove(*items, POINT{2, 2}, in);
        ASSERT_EQ(drop.seen.size(), 1u);
        EXPECT_EQ(drop.seen[0].payload, rows[i].payload);
        EXPECT_EQ(drop.seen[0].kind, rows[i].payload[0]);
        // The manager's item id keeps its idle value in these drags; the id travels in the payload
        // alone.
        EXPECT_EQ(drop.seen[0].id, -1);
        ExpectIdle();
    }
    EXPECT_EQ(store->GetItemText(5), L"");
    EXPECT_EQ(store->FindAnnotationItem(6), store->GetItem(3));
    int kind = 0, id = 0;
    EXPECT_FALSE(GetAdvanceDragPayload(4, &kind, &id)) << "a type outside the table";
    page.DestroyWindow();
}

TEST_F(EffectLibrariesTest, AnAdvanceDragPictureHasTheThumbnailAtItsSizeAndTheStrip) {
    CAdvanceLibraryStore* store = CAdvanceLibraryStore::Instance();
    auto& item = dynamic_cast<CAdvanceItem&>(*store->GetItem(0));
    // Half the width of the picture and a third of its height, so the points below can tell
    // drawing at its own size from stretching: x = 90 lies right of the thumbnail's 60 columns,
    // and y = 30 is the first row under it.
    CDIBPtr blue = Solid(60, 30, 0xFF0000FF);
    ASSERT_TRUE(blue);
    item.SetThumbnail(blue);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, 120, 90);
    dc.SelectObject(&bitmap);
    item.RenderDragImage(&dc, 120, 90);
    EXPECT_EQ(Pixel(dc, 30, 15), RGB(0, 0, 255)) << "at its own size";
    EXPECT_EQ(Pixel(dc, 90, 15), CUITheme::GetColor067()) << "not stretched";
    EXPECT_EQ(Pixel(dc, 90, 30), CUITheme::GetColor129()) << "the strip under it";
    EXPECT_EQ(Pixel(dc, 0, 45), CUITheme::GetColor044()) << "the frame";
}

// --- audio effects ---------------------------------------------------------------------------

TEST_F(EffectLibrariesTest, TheFadesLayOutWithoutAScrollBarShowTheirTipOnceAndDragTheirPosition) {
    CTipWindow tip;
    ASSERT_TRUE(tip.Create(&parent));
    // The page shows its tips through this pointer, so it is cleared at the end of the test,
    // before the tip window goes out of scope.
    SetMainFrameTipWindow(&tip);
    // The tip belongs to the main window while there is one.
    CWinApp app{L"test_library"};
    app.m_pMainWnd = &parent;
    CAudioEffectLibraryWnd page;
    ASSERT_TRUE(page.Create(nullptr, L"Audio Effects", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                            CRect(0, 0, 260, 300), &parent, 2053));
    page.MoveWindow(0, 0, 260, 300, TRUE);
    CAudioEffectLibrarySubWnd* items = page.GetItemsWnd();
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->GetDlgCtrlID(), 3007);
    const auto& fades = items->GetItems();
    ASSERT_EQ(fades.size(), 2u);
    EXPECT_EQ(items->GetColumns(), 2) << "the full width, no scroll bar allowance";
    EXPECT_EQ(items->GetRows(), 1);
    // 260 - 240 = 20 free: margins and the gap of 6.
    EXPECT_EQ(fades[0]->GetItemRect(), CRect(6, 10, 126, 100));
    // The first tile ends at 126, the gap of 6 gives 132, and a width of 120 ends at 252. That
    // leaves 8 pixels on the right.
    EXPECT_EQ(fades[1]->GetItemRect(), CRect(132, 10, 252, 100));
    EXPECT_EQ(fades[1]->GetCaption(), L"Fade Out");

    // The picture is blended in, the strip is slot 124 and the highlighted tile is framed.
    const POINT onOut = Inside(fades[1]->GetItemRect());
    // Sent straight to the window, so the highlight follows the point in the message and not the
    // real pointer.
    items->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(onOut.x, onOut.y));
    EXPECT_EQ(fades[1]->IsHighlighted(), 1);
    EXPECT_EQ(fades[0]->IsHighlighted(), 0);
    items->UpdateWindow();
    const CRect thumb = fades[1]->GetThumbnailRect();
    // A rectangle's bottom lies just outside it, so this row is the first one of the strip below
    // the picture.
    EXPECT_EQ(Pixel(items->GetSafeHwnd(), thumb.left + 5, thumb.bottom), CUITheme::GetColor124());
    EXPECT_EQ(Pixel(items->GetSafeHwnd(), fades[1]->GetItemRect().left, thumb.top + 30),
              CUITheme::GetColor044());
    // The same point on the other tile shows the plain cell colour, so the frame belongs to the
    // highlight.
    EXPECT_EQ(Pixel(items->GetSafeHwnd(), fades[0]->GetItemRect().left, thumb.top + 30),
              CUITheme::GetColor067());

    items->SendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(onOut.x, onOut.y));
    EXPECT_EQ(items->GetHoveredIndex(), 1);
    EXPECT_EQ(tip.GetText(), MakeTipWindowBody(L"Fade Out"));
    // A marker text: if the second hover over the same item set the tip again, the marker would be
    // overwritten.
    tip.SetTipText(L"", L"seen");
    items->SendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(onOut.x, onOut.y));
    EXPECT_EQ(tip.GetText(), L"seen") << "the same item shows its tip once";
    items->SendMessage(WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(items->GetHoveredIndex(), -1);

    // The second fade goes first, so a payload that merely counted the drags would not match the
    // position.
    for (int position : {1, 0}) {
        drop.seen.clear();
        // The press lands in the margin, since the first tile starts at 6, 10. The item that gets
        // dragged is the one the pointer moves onto with the button held.
        PressAndMove(*items, POINT{2, 2},
                     Inside(fades[static_cast<size_t>(position)]->GetItemRect()));
        ASSERT_EQ(drop.seen.size(), 1u);
        EXPECT_EQ(drop.seen[0].payload, (std::vector<int32_t>{kDragKindAudioEffect, 1, position}));
        EXPECT_EQ(drop.seen[0].kind, kDragKindAudioEffect);
        EXPECT_EQ(drop.seen[0].id, -1);
        ExpectIdle();
    }
    page.DestroyWindow();
    SetMainFrameTipWindow(nullptr);
    // The application object and the window end their lives separately, so the link between them
    // is cut here.
    app.m_pMainWnd = nullptr;
}
