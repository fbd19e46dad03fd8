// The whole editor in one process: the program starts with a project on its command line and
// its real frame, and a scripted user works on it through the window layer's input (the mouse
// on the track viewer and the title bar, the accelerator keys, the pop-up menus and the file
// dialog answered as a user would).
#include "app/CaptionButtons.h"
#include "app/EditWnd.h"
#include "app/FrameCommands.h"
#include "app/LibraryWnd.h"
#include "app/ReelforgeApp.h"
#include "app/ReelforgeFrame.h"
#include "app/TitleBarManager.h"
#include "canvas/CaptionWnd.h"
#include "controls/RoundButton.h"
#include "controls/UITheme.h"
#include "controls/WndLayoutManager.h"
#include "document/AdvanceLibraryStore.h"
#include "document/AnimationLibraryStore.h"
#include "document/BehaviorPresetManager.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/EngineMediaProber.h"
#include "document/FilterItem.h"
#include "document/LibraryItems.h"
#include "document/MediaInfo.h"
#include "document/MediaInfoManager.h"
#include "document/OverlayLibraryStore.h"
#include "document/ProjectFile.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/TOverlay.h"
#include "document/TTrack.h"
#include "document/TimeStamp.h"
#include "document/TimelineItems.h"
#include "document/TrackElementFactory.h"
#include "document/TransitionLibraryStore.h"
#include "editing/CommandHistory.h"
#include "engine_api/ComPtr.h"
#include "engine_api/Engine.h"
#include "library/AdvanceLibraryWnd.h"
#include "library/AnimationLibraryWnd.h"
#include "library/AudioEffectLibraryWnd.h"
#include "library/BehaviorLibraryWnd.h"
#include "library/CaptionLibraryWnd.h"
#include "library/ImageFilterLibraryWnd.h"
#include "library/MediaBinWnd.h"
#include "library/OverlayLibraryWnd.h"
#include "library/TabPageItem.h"
#include "library/TransitionLibraryWnd.h"
#include "platform/mfc/DialogIndirect.h"
#include "platform/mfc/DragDrop.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/TestSupport.h"
#include "platform/win/TextConversion.h"
#include "playback/PlayerToolBarWnd.h"
#include "produce/DlgProduceProcess.h"
#include "produce/OAuth2LoginDlg.h"
#include "produce/ProduceWizard.h"
#include "properties/AnimationProperty.h"
#include "properties/AnimationPropertyController.h"
#include "properties/BehaviorProperty.h"
#include "properties/LayerProperty.h"
#include "properties/PropertyController.h"
#include "properties/PropertyTypes.h"
#include "properties/TransitionProperty.h"
#include "properties/TransitionPropertyController.h"
#include "property_panel/PropertyBehaviorWnd.h"
#include "property_panel/PropertyWnd.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"
#include "tests/app/AppTestSupport.h"
#include "tests/engine/TestMediaWriter.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/win/TempFolder.h"
#include "tests/produce/UploadFixture.h"
#include "timeline_view/TimelineMessages.h"
#include "timeline_view/TrackViewer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <malloc.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace test = rf::mfc::test;

namespace {

// The id of the menu item whose text begins with the label (its shortcut after a tab); 0 when
// the menu has none.
UINT ItemWithText(HMENU menu, const std::wstring& label) {
    // The label has to match everything before the tab, so Delete does not find a longer text that
    // begins with it. Without a tab, find gives npos and substr takes the whole text.
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        wchar_t text[128] = {};
        ::GetMenuString(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        if (std::wstring_view(text).substr(0, std::wstring_view(text).find(L'\t')) == label)
            return ::GetMenuItemID(menu, i);
    }
    return 0;
}

// What a document writes without its place on screen: the time selection and playhead follow
// clicks, and the scroll offsets follow the window.
std::string Saved(const CTDocument& document) {
    // The same two zeros each time make two texts comparable with ==. The undo checks rest on
    // this: equal text means that the project is back as it was.
    return WriteProjectText(document, 0, 0);
}

// Each test gets a project file on disk, written by SetUp. Start runs the program on it, so
// whatever the program should find at its start, such as an environment variable, has to be set
// before that call. frame and viewer belong to the program and are of use from Start to TearDown.
class EndToEnd : public WindowTest {
protected:
    // One overlay installed in a data folder of the test's, its element clip the test video;
    // the folder to put on XDG_DATA_DIRS.
    std::string InstallOneOverlay(const std::string& name, int id, int category,
                                  const std::string& caption) {
        // The store looks for overlays below this fixed path in a data folder. copy_file fails on
        // a file that exists, so one name can be installed once in a test, and it needs the video
        // that SetUp has written.
        const std::string data = m_folders.File("share");
        const std::string overlays = data + "/Qor Systems/Kestra Reelforge/40/Overlay";
        std::filesystem::create_directories(overlays);
        std::filesystem::copy_file(m_media, overlays + "/" + name + ".mp4");
        // The name and the caption go into the JSON unescaped, so neither may hold a quote or a
        // backslash.
        std::ofstream(overlays + "/" + name + ".json")
            << "{\"id\": " << id << ", \"blend_mode\": 0, \"category\": " << category
            << ", \"caption_key\": \"IDS_X\", \"default_caption\": \"" << caption
            << "\", \"preview_video\": \"" << name
            << ".mp4\", \"preview_thumbnail\": \"none.png\", \"preview_video_duration\": 60, "
               "\"element_video\": \""
            << name << ".mp4\", \"element_video_duration\": 60}";
        return data;
    }
    static int FirstTrackClipCount() {
        // Child 0 is the virtual track, so the project's first track is child 1.
        const auto track = std::dynamic_pointer_cast<CTContainer>(Document()->GetChildAt(1));
        return track ? track->GetChildCount() : 0;
    }
    void SetUp() override {
        WindowTest::SetUp();
        // An answer left queued by an earlier test in this process would otherwise go to a dialog
        // of this one.
        test::ClearAnswers();
        using namespace rf::testmedia;
        MediaSpec spec;
        spec.frameCount = 300; // ten seconds, so that playback is still running when paused
        std::string reason;
        // Without the encoders the test is skipped before m_app exists; TearDown still runs, which
        // is one reason it checks the pointer.
        if (!EncodersAvailable(spec, &reason))
            GTEST_SKIP() << reason;
        // RF_E2E_KEEP_FOLDER keeps the media and the project there, to start the program with.
        const char* keep = std::getenv("RF_E2E_KEEP_FOLDER");
        // An empty variable counts as unset. The three file names are the same in each test, so a
        // kept folder holds one set of files, not one for each test.
        const auto place = [&](const std::string& name) {
            return keep && *keep ? std::string(keep) + "/" + name : m_folders.File(name);
        };
        m_media = place("harbour.mp4");
        ASSERT_TRUE(WriteMedia(m_media, spec, &reason)) << reason;
        MediaSpec tune;
        tune.container = Container::Mp4H264Aac;
        tune.withVideo = false;
        tune.frameCount = 300;
        m_sound = place("tune.m4a");
        ASSERT_TRUE(WriteMedia(m_sound, tune, &reason)) << reason;
        m_project = place("trip.rfpjx");
        // An ASSERT inside WriteProject returns from that function alone. As nothing follows it
        // here, the framework sees the failure and leaves out the test's body.
        WriteProject();
    }
    void TearDown() override {
        // The frame goes first, while the program object it works with is still there; IsWindow
        // covers a frame already closed. m_pMainWnd is cleared before ExitInstance, so that no
        // pointer to the destroyed window is left in it, and the base class finishes last.
        if (m_app) {
            if (m_app->m_pMainWnd && ::IsWindow(m_app->m_pMainWnd->GetSafeHwnd()))
                m_app->m_pMainWnd->DestroyWindow();
            m_app->m_pMainWnd = nullptr;
            m_app->ExitInstance();
            m_app.reset();
        }
        test::ClearAnswers();
        WindowTest::TearDown();
    }

    // Two tracks: the video clip from 1 s to 6 s on the first, from its frame 31 on (whose
    // blocks are not all black), and the sound from 0 s to 4 s on the second.
    void WriteProject() {
        // The factories are needed to make the elements below. The track factory is taken out
        // again on the last line, so the program begins without the one set here.
        InstallElementFactories();
        CTDocument document;
        document.NewDocument();
        // NewDocument has brought the virtual track and one more; with this one there are three
        // children, and the indexes 1 and 2 used below exist.
        document.AddChild(CreateTrackElement(&document, 0));
        document.RenumberDefaultTrackNames();
        CMediaInfoManager* bin = document.GetMediaInfoManager();
        CMediaInfoManager::ItemList items;
        std::vector<CString> rejected;
        // The items come in the order of the files, so items[0] is the video and items[1] the
        // sound; the size check makes sure that none was rejected.
        bin->CreateItemsForFiles({Wide(m_media), Wide(m_sound)}, 0, items, rejected);
        ASSERT_EQ(items.size(), 2u);
        {
            // Probing happens here, in this loop, before clips are made from the items. The block
            // lets go of the prober as soon as it is done.
            CEngineMediaProber prober(QorVE::GetQorVedioEngine(QorVE::kEngineModelMain), nullptr);
            for (const auto& item : items)
                ASSERT_TRUE(item->ProbeWith(prober));
        }
        CMediaInfo* item = items[0].get();
        CMediaInfo* soundItem = items[1].get();
        bin->AddItems(items);
        auto* track = static_cast<CTTrack*>(document.GetChildAt(1).get());
        std::shared_ptr<CTElement> clip = CreateMediaElement(&document, track, item);
        ASSERT_TRUE(clip);
        // The stamps give seconds and then frames, at 30 a second: (1, 1, 0, 30) is 1 * 30 + 1 =
        // frame 31, the in point named above.
        clip->SetBegin(CTimeStamp(1, 0, 0, 30));
        clip->SetEnd(CTimeStamp(6, 0, 0, 30));
        clip->SetInPoint(CTimeStamp(1, 1, 0, 30));
        track->AddChild(clip);
        auto* soundTrack = static_cast<CTTrack*>(document.GetChildAt(2).get());
        std::shared_ptr<CTElement> sound = CreateMediaElement(&document, soundTrack, soundItem);
        ASSERT_TRUE(sound);
        sound->SetBegin(CTimeStamp(0, 0, 0, 30));
        sound->SetEnd(CTimeStamp(4, 0, 0, 30));
        soundTrack->AddChild(sound);
        document.MoveTo(CTimeStamp());
        std::ofstream(m_project, std::ios::binary) << Saved(document);
        // The document is a local object, so its media list's workers are stopped before it goes.
        bin->StopWorkers();
        SetTrackElementFactory(nullptr);
    }

    // The program as the command line starts it; the continuation opens the project.
    void Start() {
        CReelforgeApp::Services services;
        services.arguments = {L"reelforge", Utf8ToWide(m_project)};
        m_app = std::make_unique<CReelforgeApp>(std::move(services));
        // The load progress dialog runs by itself and ends when the project is read.
        test::AnswerNextDialog([](HWND) {});
        ASSERT_TRUE(m_app->InitInstance());
        frame = dynamic_cast<CReelforgeFrame*>(m_app->m_pMainWnd);
        ASSERT_NE(frame, nullptr);
        // What InitInstance has left in the queue, the opening of the project among it, has to run
        // before the document is looked at.
        test::PumpMessages();
        ASSERT_NE(frame->GetEditWnd(), nullptr);
        viewer = frame->GetEditWnd()->GetTrackViewer();
        ASSERT_NE(viewer, nullptr);
        ASSERT_NE(Document(), nullptr);
        ASSERT_EQ(Document()->GetFilePath(), Wide(m_project)) << "the project opened";
    }

    // The frame made large and the library widened through its splitter, so that its grids
    // have two columns.
    void WidenLibrary() {
        frame->MoveWindow(0, 0, 1600, 1000, TRUE);
        // The splitter message carries a change in pixels, not a width, so the present width is
        // taken from the wanted one. If the library has that width already, the change is 0 and a
        // second call does no harm.
        const CWndLayoutManager* sizes = CWndLayoutManager::GetInstance();
        frame->SendMessage(WM_RF_LIBRARY_SPLITTER, 0,
                           sizes->m_tabTitleWidth + 296 - sizes->m_libraryWidth);
        test::PumpMessages();
    }

    // The library widened, on the page of the tab with that id.
    template <class Page>
    Page* OpenLibraryPage(int tabId) {
        // Tab ids begin at 1 and the page commands at 0, so tab 4 is asked for with the first
        // command plus 3. The result is null when the library or the tab is missing or its page is
        // of another type than Page; callers check it before use.
        CLibraryWnd* library = frame->GetLibraryWnd();
        if (!library)
            return nullptr;
        WidenLibrary();
        // The tab's page command (its Alt key's), which also opens the library.
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(kFirstLibraryTabCommand + tabId - 1, 0), 0);
        test::PumpMessages();
        CTabPageItem* tab = library->FindItem(tabId);
        return tab ? dynamic_cast<Page*>(tab->m_page.get()) : nullptr;
    }

    static CTDocument* Document() { return GetCurrentDocument(); }
    // Looks the clip up anew at each call, because a split, a delete or an undo can change which
    // element comes first. Null means the track is empty, which the tests use to see that the clip
    // is gone.
    static std::shared_ptr<CTElement> Clip(int track = 1) {
        const auto container =
            std::dynamic_pointer_cast<CTContainer>(Document()->GetChildAt(track));
        return container && container->GetChildCount() > 0 ? container->GetChildAt(0) : nullptr;
    }
    static std::shared_ptr<CTElement> SoundClip() { return Clip(2); }
    // The viewer's pixels inside the clip's box that pass the test.
    // Every second pixel each way is looked at.
    int CountPixels(const CTElement& clip, const std::function<bool(DWORD)>& passes) const {
        // Looking at every second pixel both ways counts about a quarter of those that pass, so 5
        // counted stands for some 20 on screen.
        const CRect rect = clip.GetClientRect();
        int count = 0;
        for (int y = rect.top; y < rect.bottom; y += 2)
            for (int x = rect.left; x < rect.right; x += 2)
                count += passes(test::WindowPixel(viewer->GetSafeHwnd(), x, y)) ? 1 : 0;
        return count;
    }
    CString Title() const {
        CString title;
        frame->GetWindowText(title);
        return title;
    }
    // A point of the clip in screen coordinates, x pixels from its left edge.
    CPoint OnClip(int x) const {
        // x may go past the clip's width: width + 120 is a point on the empty part of the same
        // track, used for drops beside the clip. There must be a clip on the first track.
        const CRect rect = Clip()->GetClientRect();
        CPoint point(rect.left + x, (rect.top + rect.bottom) / 2);
        viewer->ClientToScreen(&point);
        return point;
    }
    CPoint Centre(int titleBarItem) const {
        // A title bar button is not a window of its own. Its rectangle counts from the corner of
        // the frame's window rectangle, so that corner is added to get a screen point.
        CRect w;
        frame->GetWindowRect(&w);
        const CRect r = GetTitleBarManager()->FindButton(titleBarItem)->GetRect();
        return CPoint(w.left + r.CenterPoint().x, w.top + r.CenterPoint().y);
    }
    static CPoint Centre(const CWnd& wnd) {
        CRect r;
        wnd.GetWindowRect(&r);
        return r.CenterPoint();
    }
    // Clicks a second apart, as a person makes them: none pairs with the last into a double
    // click.
    void Click(CPoint screen, test::Button button = test::Button::Left) {
        m_time += 1000;
        test::MoveMouse(screen, m_time);
        test::PressMouse(button, screen, m_time);
        test::ReleaseMouse(button, screen, m_time + 50);
        test::PumpMessages();
    }
    // Presses the library tile (items' client rectangle) and moves over it with the button
    // held; the drag lands at drop, a screen point.
    void DragTile(CWnd* items, const CRect& tile, CPoint drop) {
        // The pointer goes 20 pixels across and 10 down with the button held, which makes the
        // press a drag. The answer has to be queued first, because the drag runs its own loop and
        // takes its target and drop point from there, not from the mouse.
        CPoint press(tile.left + 10, tile.top + 10), move(tile.left + 30, tile.top + 20);
        items->ClientToScreen(&press);
        items->ClientToScreen(&move);
        test::AnswerNextDrag(viewer->GetSafeHwnd(), drop);
        m_time += 1000;
        test::MoveMouse(press, m_time);
        test::PressMouse(test::Button::Left, press, m_time + 10);
        test::MoveMouse(move, m_time + 20);
        test::PumpMessages();
        // The drop has been made by now; this release keeps the button from staying down into the
        // next click.
        test::ReleaseMouse(test::Button::Left, move, m_time + 30);
        test::PumpMessages();
    }
    static void Keys(std::vector<UINT> held, UINT key) {
        for (UINT k : held)
            test::PressKey(k);
        test::PressKey(key);
        test::ReleaseKey(key);
        for (auto k = held.rbegin(); k != held.rend(); ++k)
            test::ReleaseKey(*k);
        test::PumpMessages();
    }
    // Serves the queue until the test holds, for what other threads finish (playback).
    static bool PumpUntil(const std::function<bool()>& done) {
        // Gives up after 2000 rounds of 5 ms, ten seconds or a little more. The queue is served
        // before each check, as other threads' results may arrive as messages, and a condition
        // that already holds returns without a wait.
        for (int i = 0; i < 2000; ++i) {
            test::PumpMessages();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Opens a title bar menu with the mouse; pick sees the menu as it shows (its items' states
    // set) and answers the item to choose, or 0.
    void OpenMenu(int titleBarItem, std::function<UINT(HMENU)> pick) {
        // The menu is modal, so its answer is queued before the click, and pick has run by the
        // time Click returns. The active button is then reset, so that the next call starts from a
        // title bar with no menu open.
        test::AnswerNextPopupMenu(std::move(pick));
        Click(Centre(titleBarItem));
        GetTitleBarManager()->SetActiveMenuButton(nullptr);
    }
    // The saved file read into a new document, written again.
    static std::string Reloaded(const std::string& path) {
        CTDocument opened;
        // EXPECT, because ASSERT returns without a value and this function has to return the text.
        EXPECT_EQ(LoadProjectText(ReadAll(path), opened, nullptr, nullptr, Wide(path)),
                  ProjectLoadResult::kLoaded);
        const std::string text = Saved(opened);
        opened.GetMediaInfoManager()->StopWorkers();
        return text;
    }

    // Declared before m_app and so destroyed after it: the program's files outlive the program.
    AppFolders m_folders;
    std::string m_media;
    std::string m_sound;
    std::string m_project;
    std::unique_ptr<CReelforgeApp> m_app;
    CReelforgeFrame* frame = nullptr;
    CTrackViewer* viewer = nullptr;
    // Milliseconds stamped on the simulated mouse input; it goes up by 1000 before each click or
    // drag that uses it.
    DWORD m_time = 0;
};

TEST_F(EndToEnd, TheFrameShowsTheProjectADraggedClipIsSavedWithCtrlSAndReloadsEqual) {
    Start();
    EXPECT_EQ(Title(), L"Kestra Reelforge 4 - trip.rfpjx");
    EXPECT_EQ(Document()->GetChildCount(), 3) << "the virtual track and the project's two";
    const std::shared_ptr<CTElement> clip = Clip();

    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->GetBegin(), CTimeStamp(1, 0, 0, 30));
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_TRUE(viewer->IsWindowVisible());
    EXPECT_GT(clip->GetClientRect().Width(), 10) << "the clip is laid out in the viewer";
    ASSERT_NE(CWnd::GetFocus(), nullptr);
    EXPECT_EQ(CWnd::GetFocus()->GetTopLevelParent(), frame) << "the frame has the keys";

    // Grab the clip and drag it 80 pixels later on its track.
    const CPoint grab = OnClip(10);
    test::MoveMouse(grab);
    test::PressMouse(test::Button::Left, grab);
    test::PumpMessages();
    // The small first step lets the drag begin and the later ones carry the clip, as a hand would;
    // the release comes at the last point, 80 pixels from the press.
    test::MoveMouse(grab + CPoint(5, 0));
    test::MoveMouse(grab + CPoint(40, 0));
    test::MoveMouse(grab + CPoint(80, 0));
    test::ReleaseMouse(test::Button::Left, grab + CPoint(80, 0));
    test::PumpMessages();
    // The new time depends on the viewer's scale, so the test asks for later than 1 s here and
    // keeps the exact value to compare with the file read back below.
    const CTimeStamp moved = Clip()->GetBegin();
    EXPECT_TRUE(moved.IsAfter(CTimeStamp(1, 0, 0, 30))) << "the clip moved to a later time";
    EXPECT_EQ(CCommandHistory::Instance().GetUndoCount(), 1u) << "one undoable move";
    EXPECT_TRUE(Document()->IsModified());

    const std::string before = ReadAll(m_project);
    Keys({VK_CONTROL}, 'S');
    EXPECT_FALSE(Document()->IsModified());
    EXPECT_EQ(Title(), L"Kestra Reelforge 4 - trip.rfpjx");
    const std::string saved = ReadAll(m_project);
    EXPECT_NE(saved, before) << "the file was written again";
    // Equal texts show that the round trip loses nothing that Saved writes. The clip's begin is
    // then checked by itself in a second read, since two equal texts could share a wrong time.
    EXPECT_EQ(Reloaded(m_project), Saved(*Document()));
    CTDocument opened;
    ASSERT_EQ(LoadProjectText(saved, opened, nullptr, nullptr, Wide(m_project)),
              ProjectLoadResult::kLoaded);
    const auto track = std::dynamic_pointer_cast<CTContainer>(opened.GetChildAt(1));
    ASSERT_TRUE(track && track->GetChildCount() == 1);
    EXPECT_EQ(track->GetChildAt(0)->GetBegin(), moved);
    opened.GetMediaInfoManager()->StopWorkers();
}

TEST_F(EndToEnd, TheVideoClipShowsItsFrameAndTheSoundClipItsWaveform) {
    Start();
    const std::shared_ptr<CTElement> video = Clip();
    const std::shared_ptr<CTElement> sound = SoundClip();
    ASSERT_TRUE(video && sound);
    // The frame's blocks are white; nothing else of a clip is.
    const auto white = [](DWORD p) {
        // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; white means all three
        // above 0xE0, or 224.
        return ((p >> 16) & 0xFF) > 0xE0 && ((p >> 8) & 0xFF) > 0xE0 && (p & 0xFF) > 0xE0;
    };
    // The waveform's fill, the theme's slot 106.
    const COLORREF fill = CUITheme::GetColor106();
    // A COLORREF has red in its lowest byte, a window pixel has it in bits 16 to 23. The two
    // cannot be compared as whole numbers, so the channels are compared one by one.
    const auto wave = [fill](DWORD p) {
        return ((p >> 16) & 0xFF) == GetRValue(fill) && ((p >> 8) & 0xFF) == GetGValue(fill) &&
               (p & 0xFF) == GetBValue(fill);
    };
    EXPECT_TRUE(PumpUntil([&] { return CountPixels(*video, white) > 5; }))
        << "the clip shows its first frame, not a black box";
    EXPECT_TRUE(PumpUntil([&] { return CountPixels(*sound, wave) > 25; }))
        << "the sound clip shows its waveform";
}

// The heap the process uses, as the allocator counts it (small blocks and mapped ones).
size_t HeapInUse() {
    // The fields of mallinfo2 are size_t, so heaps past 2 GiB are counted without wrapping.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

TEST_F(EndToEnd, MemoryLevelsOffOverPlaySeekAndEditCycles) {
    Start();
    CPlayerToolBarWnd* player = frame->GetEditWnd()->GetPlayerToolBarWnd();
    ASSERT_NE(player, nullptr);
    // i % 12 gives twelve places on the ruler, from x = 40 to 40 + 11 * 12 = 172. Every tenth
    // cycle also plays and pauses, and waits for the buttons to swap, so that playback has really
    // started and stopped before the next cycle.
    const auto cycle = [&](int i) {
        // Seek: a click on the ruler moves the playhead and the preview shows that frame.
        CPoint ruler(40 + (i % 12) * 12, CTrackViewer::RulerHeight() / 2);
        viewer->ClientToScreen(&ruler);
        Click(ruler);
        // Edit: the clip moved and the move undone.
        const CPoint grab = OnClip(10);
        test::MoveMouse(grab);
        test::PressMouse(test::Button::Left, grab);
        test::MoveMouse(grab + CPoint(8, 0));
        test::MoveMouse(grab + CPoint(16, 0));
        test::ReleaseMouse(test::Button::Left, grab + CPoint(16, 0));
        test::PumpMessages();
        // Undo puts the clip back where it was, so each cycle grabs it at the same place and the
        // project does not drift over the 200 rounds.
        Keys({VK_CONTROL}, 'Z');
        if (i % 10 == 0) {
            Click(Centre(player->PlayButton()));
            PumpUntil([&] { return player->PauseButton().IsWindowVisible() != 0; });
            Click(Centre(player->PauseButton()));
            PumpUntil([&] { return player->PlayButton().IsWindowVisible() != 0; });
        }
    };
    // Warmed up, the caches, pools and the undo history are as full as this use makes them;
    // from then on the heap only moves within what one cycle takes and gives back.
    for (int i = 0; i < 40; ++i)
        cycle(i);
    const size_t warm = HeapInUse();
    size_t highest = warm;
    for (int i = 40; i < 200; ++i) {
        cycle(i);
        highest = std::max(highest, HeapInUse());
    }
    RecordProperty("heap_warm_mib", int(warm >> 20));
    RecordProperty("heap_highest_mib", int(highest >> 20));
    // 24 shifted by 20 bits is 24 MiB. highest starts at warm and can only rise, so the unsigned
    // difference cannot wrap below zero.
    EXPECT_LT(highest - warm, size_t(24) << 20)
        << "the heap grew from " << (warm >> 20) << " MiB to " << (highest >> 20) << " MiB";
}

TEST_F(EndToEnd, AClipDeletedFromItsMenuComesBackWithCtrlZ) {
    Start();
    const std::string original = Saved(*Document());
    test::AnswerNextPopupMenu([&](HMENU menu) {
        const UINT remove = ItemWithText(menu, L"Delete");
        EXPECT_NE(remove, 0u) << "the clip's menu has Delete";
        // Asked only for an item that exists: for an unknown id GetMenuState returns all bits set,
        // which would read as grayed.
        if (remove) {
            EXPECT_FALSE(::GetMenuState(menu, remove, MF_BYCOMMAND) & MF_GRAYED);
        }
        return remove;
    });
    Click(OnClip(20), test::Button::Right);
    ASSERT_FALSE(Clip()) << "the clip is gone";
    EXPECT_TRUE(Document()->IsModified());

    Keys({VK_CONTROL}, 'Z');
    ASSERT_TRUE(Clip()) << "undone";
    EXPECT_EQ(Clip()->GetBegin(), CTimeStamp(1, 0, 0, 30));
    EXPECT_EQ(Saved(*Document()), original);
}

TEST_F(EndToEnd, AnAnimationDraggedFromTheAnimationsTabOntoAClipIsAddedAndUndone) {
    Start();
    CLibraryWnd* library = frame->GetLibraryWnd();
    ASSERT_NE(library, nullptr);
    WidenLibrary();
    // The page command of the Animations tab (Alt+A's), which also opens the library.
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(kFirstLibraryTabCommand + 5, 0), 0);
    test::PumpMessages();
    CTabPageItem* tab = library->FindItem(6);
    ASSERT_NE(tab, nullptr);
    auto* page = dynamic_cast<CAnimationLibraryWnd*>(tab->m_page.get());
    ASSERT_NE(page, nullptr);
    CString title;
    page->GetWindowText(title);
    EXPECT_EQ(title, L"Animations");
    CAnimationLibrarySubWnd* items = page->GetItemsWnd();
    ASSERT_TRUE(items && items->IsWindowVisible());
    // A clip without a property controller and one with an empty list of ranges both count as 0,
    // so the test does not depend on when the controller is made.
    const auto count = [] {
        const CPropertyController* controller = Clip()->GetPropertyController();
        return controller && controller->GetAnimationController()
                   ? controller->GetAnimationController()->GetRanges().size()
                   : size_t(0);
    };
    ASSERT_EQ(count(), 0u);

    // "No Opacity" is pressed and moved: the drag lands on the clip in the track viewer.
    const CRect tile = CAnimationLibraryStore::Instance()->GetItem(2)->GetItemRect();
    CRect client;
    items->GetClientRect(&client);
    // The tile's rectangle is in the window's client coordinates and may lie scrolled out of view.
    // The point tested, (30, 20) from its corner, is the far one of the two that DragTile uses, so
    // the whole gesture stays on the tile.
    ASSERT_TRUE(client.PtInRect(CPoint(tile.left + 30, tile.top + 20)))
        << "the tile shows in " << client.Width() << " x " << client.Height() << " lib "
        << CWndLayoutManager::GetInstance()->m_libraryWidth << " strip "
        << CWndLayoutManager::GetInstance()->m_tabTitleWidth;
    // Late in the clip: a new range ends at the drop's time and needs its length before it.
    DragTile(items, tile, OnClip(Clip()->GetClientRect().Width() * 3 / 4));
    ASSERT_EQ(count(), 1u) << "the drop added the animation";
    EXPECT_EQ(Clip()->GetPropertyController()->GetAnimationController()->GetRanges()[0]->GetKind(),
              2);
    EXPECT_TRUE(Document()->IsModified());

    Keys({VK_CONTROL}, 'Z');
    EXPECT_EQ(count(), 0u) << "undone";
}

// The lines of after that before lacks.
std::string NewLines(const std::string& before, const std::string& after) {
    // A line counts as known if it stands anywhere in the earlier text, so a further copy of it is
    // not reported. The result is used in a failure message alone, not for a verdict.
    std::istringstream old(before), now(after);
    std::vector<std::string> had;
    for (std::string line; std::getline(old, line);)
        had.push_back(line);
    std::string added;
    for (std::string line; std::getline(now, line);)
        if (std::find(had.begin(), had.end(), line) == had.end())
            added += line + "\n";
    return added;
}

TEST_F(EndToEnd, AFadeTileDroppedOnACutAddsThatTransitionAndUndoRemovesIt) {
    Start();
    // The clip split at 3.5 s makes a cut between two clips.
    Click(OnClip(20));
    // 3 s and 15 frames at 30 a second is 3.5 s, inside the clip's 1 s to 6 s. The click before it
    // selects the clip to split.
    Document()->SetPlayheadTime(CTimeStamp(3, 15, 0, 30));
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(FrameCmd::kEditSplit, 0), 0);
    test::PumpMessages();
    const auto track = std::dynamic_pointer_cast<CTContainer>(Document()->GetChildAt(1));
    ASSERT_EQ(track->GetChildCount(), 2) << "split";
    auto* page = OpenLibraryPage<CTransitionLibraryWnd>(4);
    ASSERT_NE(page, nullptr);
    // The category decides which items are visible, and their indexes count within it: visible
    // item 1 is the second of the three fades, not the second of the whole catalogue.
    ASSERT_TRUE(page->GetCategoryBar()->ChooseCategory(TRANSITION_CATEGORY_FADE));
    CTransitionLibraryStore* store = CTransitionLibraryStore::Instance();
    ASSERT_EQ(store->GetVisibleItems().size(), 3u);
    CLibraryItemsWnd* grid = page->GetGrid();
    // After the split Clip() is the left half, so the transition at its end is the one at the cut.
    // Null stands for a missing controller as well as for no transition.
    const auto ending = [] {
        const CPropertyController* controller = Clip()->GetPropertyController();
        const CTransitionPropertyController* transitions =
            controller ? controller->GetTransitionController() : nullptr;
        return transitions ? transitions->GetEnd() : nullptr;
    };
    ASSERT_EQ(ending(), nullptr);

    // "Fade to Black", the second tile of the fades, onto the end of the first clip.
    const CRect tile = store->GetVisibleItem(1)->GetItemRect();
    // Three pixels inside the clip's right edge, close enough to the cut for the drop to mean that
    // end.
    DragTile(grid, tile, OnClip(Clip()->GetClientRect().Width() - 3));
    ASSERT_NE(ending(), nullptr) << "the drop added a transition at the cut";
    EXPECT_EQ(ending()->GetTransitionType(), 13) << "the tile's type, not catalogue row 1";
    EXPECT_TRUE(Document()->IsModified());

    Keys({VK_CONTROL}, 'Z');
    EXPECT_EQ(ending(), nullptr) << "undone";
    // Undo takes back one step, the transition; the split before it stays.
    EXPECT_EQ(track->GetChildCount(), 2);
}

TEST_F(EndToEnd, AFilterDroppedWhileATransitionIsSelectedShowsTheFiltersPage) {
    Start();
    // The message toggles the pane, so it shows it only if the program starts with the pane
    // closed; the ASSERT below makes sure of that.
    frame->SendMessage(kMsgTogglePropertyPane, 0, 0);
    test::PumpMessages();
    auto* pane = dynamic_cast<CPropertyWnd*>(frame->m_propertiesPane);
    ASSERT_TRUE(pane && pane->IsWindowVisible());
    Click(OnClip(20));
    Document()->SetPlayheadTime(CTimeStamp(3, 15, 0, 30));
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(FrameCmd::kEditSplit, 0), 0);
    test::PumpMessages();
    auto* transitions = OpenLibraryPage<CTransitionLibraryWnd>(4);
    ASSERT_NE(transitions, nullptr);
    ASSERT_TRUE(transitions->GetCategoryBar()->ChooseCategory(TRANSITION_CATEGORY_FADE));
    // Measured after the split, so this is the width of the left half; both drops below are placed
    // by it.
    const int width = Clip()->GetClientRect().Width();
    DragTile(transitions->GetGrid(),
             CTransitionLibraryStore::Instance()->GetVisibleItem(1)->GetItemRect(),
             OnClip(width - 3));
    const CTransitionPropertyController* ends =
        Clip()->GetPropertyController()->GetTransitionController();
    ASSERT_TRUE(ends && ends->GetEnd());
    // A click on the transition's bar: its page is the pane's.
    CPoint bar = viewer->ContentToClientPoint(ends->GetEnd()->GetBarRect().CenterPoint());
    viewer->ClientToScreen(&bar);
    Click(bar);
    ASSERT_TRUE(ends->GetEnd()->IsSelected());
    ASSERT_FALSE(pane->GetShownProperties().empty());
    ASSERT_EQ(pane->GetShownProperties().front()->GetType(), kTransitionPropertyType);

    auto* filters = OpenLibraryPage<CImageFilterLibraryWnd>(8);
    ASSERT_NE(filters, nullptr);
    CImageFilterLibrarySubWnd* grid = filters->GetItemsWnd();
    // A third of the way in, the drop is well clear of the transition at the clip's end, so it
    // goes to the clip itself.
    DragTile(grid, grid->GetFilterList()->items[4].rect, OnClip(width / 3));
    std::vector<std::shared_ptr<CLayerProperty>> layers;
    Clip()->GetPropertyController()->CollectLayerProperties(layers);
    ASSERT_EQ(layers.size(), 1u) << "the blur landed";
    ASSERT_EQ(pane->GetShownProperties().size(), 1u);
    // This compares the pointers: the pane has to show the very property that the drop added to
    // the clip.
    EXPECT_EQ(pane->GetShownProperties().front(), layers.front())
        << "the dropped filter's page, not the transition's";
    if (const char* shots = std::getenv("RF_SHOT_DIR"))
        test::SaveWindowPicture(frame->GetSafeHwnd(),
                                (std::string(shots) + "/pane-after-filter-drop.png").c_str());
}

TEST_F(EndToEnd, ABlurTileDroppedOnAClipAddsItsFilterLayerAndUndoRemovesIt) {
    Start();
    auto* page = OpenLibraryPage<CImageFilterLibraryWnd>(8);
    ASSERT_NE(page, nullptr);
    CImageFilterLibrarySubWnd* grid = page->GetItemsWnd();
    ASSERT_TRUE(grid && grid->IsWindowVisible());
    // The position in the list, 4, and the filter's type, 6, are numbered apart. The check of the
    // type makes a reordered list fail here rather than drop another filter.
    const FILTER_ITEM& blur = grid->GetFilterList()->items[4];
    ASSERT_EQ(blur.type, 6);
    const auto layers = [] {
        const CPropertyController* controller = Clip()->GetPropertyController();
        return controller ? controller->GetLayerCount() : 0;
    };
    ASSERT_EQ(layers(), 0);

    DragTile(grid, blur.rect, OnClip(Clip()->GetClientRect().Width() / 2));
    ASSERT_EQ(layers(), 1) << "the drop added the blur";
    EXPECT_TRUE(Document()->IsModified());

    Keys({VK_CONTROL}, 'Z');
    EXPECT_EQ(layers(), 0) << "undone";
}

TEST_F(EndToEnd, AnInstalledOverlayDroppedOnATrackBecomesAClipAndUndoRemovesIt) {
    const ScopedEnv dataDirs("XDG_DATA_DIRS", InstallOneOverlay("spark", 5, 4, "Spark"));
    Start();
    auto* page = OpenLibraryPage<COverlayLibraryWnd>(9);
    ASSERT_NE(page, nullptr);
    COverlayLibraryStore* store = COverlayLibraryStore::Instance();
    // The variable is replaced, not extended, so overlays of the machine's usual data folders stay
    // out, and visible item 0 is the one installed above.
    ASSERT_EQ(store->GetVisibleItems().size(), 1u);
    const auto clips = FirstTrackClipCount;
    ASSERT_EQ(clips(), 1);

    CLibraryItemsWnd* grid = page->GetGrid();
    const CRect tile = store->GetVisibleItem(0)->GetItemRect();
    // After the clip on the first track, at 8 s or so.
    CPoint after = OnClip(Clip()->GetClientRect().Width() + 120);
    DragTile(grid, tile, after);
    ASSERT_EQ(clips(), 2) << "the drop made an overlay clip";
    const auto track = std::dynamic_pointer_cast<CTContainer>(Document()->GetChildAt(1));
    const auto overlay = std::dynamic_pointer_cast<CTOverlay>(track->GetChildAt(1));
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->GetOverlayItem(), store->GetItemById(5));
    EXPECT_EQ(overlay->GetDisplayName(), CString(L"Spark"));

    Keys({VK_CONTROL}, 'Z');
    EXPECT_EQ(clips(), 1) << "undone";
}

// A person's quick drag: pressed and moved at once, ten moves in half a second from the tile to
// the track, the release where the last move ended.
TEST_F(EndToEnd, AQuickDragOfAnOverlayTileLandsAsASlowOneDoes) {
    const ScopedEnv dataDirs("XDG_DATA_DIRS", InstallOneOverlay("snow", 3, 6, "Snowfall"));
    Start();
    auto* page = OpenLibraryPage<COverlayLibraryWnd>(9);
    ASSERT_NE(page, nullptr);
    COverlayLibraryStore* store = COverlayLibraryStore::Instance();
    ASSERT_EQ(store->GetVisibleItems().size(), 1u);
    const auto clips = FirstTrackClipCount;
    ASSERT_EQ(clips(), 1);
    CLibraryItemsWnd* grid = page->GetGrid();
    const CRect tile = store->GetVisibleItem(0)->GetItemRect();
    // Pressed near the tile's lower right corner: the first move already leaves the tile.
    CPoint press(tile.right - 6, tile.bottom - 6);
    grid->ClientToScreen(&press);
    const CPoint drop = OnClip(Clip()->GetClientRect().Width() + 120);
    constexpr int kMoves = 10;
    // Multiplying before dividing keeps rounding from adding up: over 255 pixels along(1) is 25
    // and along(10) is 255, exactly the drop point, while ten steps of 25 would end at 250.
    const auto along = [&](int i) {
        return CPoint(press.x + (drop.x - press.x) * i / kMoves,
                      press.y + (drop.y - press.y) * i / kMoves);
    };
    m_time += 1000;
    test::MoveMouse(press, m_time);
    test::PressMouse(test::Button::Left, press, m_time + 10);
    // This runs inside the drag's own loop, which the move to along(1) further down starts. So it
    // is handed over before that move, goes on from step 2, and has to end with the release, which
    // ends the drag.
    test::DuringNextDrag([&] {
        for (int i = 2; i <= kMoves; ++i) {
            test::AdvanceClock(50);
            // The stamps carry on from the first move's 10 + 50 * 1 = 60: step 2 comes at 110,
            // step 10 at 510, and the release at 540.
            test::MoveMouse(along(i), m_time + 10 + 50 * DWORD(i));
            test::PumpMessages();
        }
        test::AdvanceClock(20);
        test::ReleaseMouse(test::Button::Left, drop, m_time + 540);
    });
    // The first move leaves the press point: the drag starts there.
    test::MoveMouse(along(1), m_time + 60);
    test::PumpMessages();
    ASSERT_EQ(clips(), 2) << "the quick drag made an overlay clip";
    const auto track = std::dynamic_pointer_cast<CTContainer>(Document()->GetChildAt(1));
    const auto overlay = std::dynamic_pointer_cast<CTOverlay>(track->GetChildAt(1));
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->GetDisplayName(), CString(L"Snowfall"));
}

TEST_F(EndToEnd, EffectsBehavioursAndFadesDraggedFromTheLibraryLandOnClipsAndAreUndone) {
    // The presets the build installs, read when the editor first asks for them.
    setenv("XDG_DATA_DIRS", RF_TEST_DATA_DIR, 1);
    // A manager left from an earlier test would keep the presets it has read. It is removed after
    // the variable is set, so the next use reads from the new folder.
    CBehaviorPresetManager::DestroyInstance();
    Start();

    // The drop changes the saved project by what names it; Ctrl+Z gives back the original.
    const auto landsAndUndoes = [&](const char* what, CWnd* items, const CRect& tile, CPoint drop,
                                    const char* savedKey) {
        SCOPED_TRACE(what);
        CRect client;
        items->GetClientRect(&client);
        ASSERT_TRUE(client.PtInRect(CPoint(tile.left + 30, tile.top + 20))) << "tile shown";
        const std::string before = Saved(*Document());
        DragTile(items, tile, drop);
        const std::string after = Saved(*Document());
        EXPECT_NE(after, before) << "the drop landed";
        // The key must be missing before the drop, or finding it afterwards would prove nothing.
        EXPECT_EQ(before.find(savedKey), std::string::npos);
        EXPECT_NE(after.find(savedKey), std::string::npos) << NewLines(before, after);
        Keys({VK_CONTROL}, 'Z');
        EXPECT_EQ(Saved(*Document()), before) << "undone";
    };
    const auto onSound = [&](int x) {
        const CRect rect = SoundClip()->GetClientRect();
        CPoint point(rect.left + x, (rect.top + rect.bottom) / 2);
        viewer->ClientToScreen(&point);
        return point;
    };

    auto* advance = OpenLibraryPage<CAdvanceLibraryWnd>(10);
    ASSERT_NE(advance, nullptr);
    ASSERT_TRUE(advance->GetItemsWnd()->IsWindowVisible());
    const CAdvanceLibraryStore* store = CAdvanceLibraryStore::Instance();
    const int middle = Clip()->GetClientRect().Width() / 2;
    landsAndUndoes("Remove Color", advance->GetItemsWnd(), store->FindItem(1)->GetItemRect(),
                   OnClip(middle), "\"tolerance\"");
    landsAndUndoes("Clip Speed", advance->GetItemsWnd(), store->FindItem(2)->GetItemRect(),
                   OnClip(middle), "\"speedscalar\"");
    landsAndUndoes("Mosaic", advance->GetItemsWnd(), store->FindItem(6)->GetItemRect(),
                   OnClip(middle), "annotationtype");

    auto* behaviors = OpenLibraryPage<CBehaviorLibraryWnd>(7);
    ASSERT_NE(behaviors, nullptr);
    CBehaviorPresetManager& presets = CBehaviorPresetManager::Instance();
    // Indexed by phase, so the order here has to follow the values from kBehaviorIn to
    // kBehaviorOut, which must be 0, 1 and 2.
    const char* phaseKeys[] = {"attributesInBehavior", "attributesDuringBehavior",
                               "attributesOutBehavior"};
    for (int phase = kBehaviorIn; phase <= kBehaviorOut; ++phase) {
        // Choosing a phase changes the presets the manager lists, so item 0 is looked up anew in
        // each round.
        behaviors->SendMessage(kMsgSelectBehaviorPhase, phase, 0);
        ASSERT_FALSE(presets.GetItems().empty()) << "installed presets of phase " << phase;
        landsAndUndoes(phaseKeys[phase], behaviors->GetItemsWnd(),
                       presets.GetItem(0)->GetItemRect(), OnClip(middle), phaseKeys[phase]);
    }

    auto* fades = OpenLibraryPage<CAudioEffectLibraryWnd>(5);
    ASSERT_NE(fades, nullptr);
    const auto& fadeItems = fades->GetItemsWnd()->GetItems();
    ASSERT_EQ(fadeItems.size(), 2u);
    // Both fades are recognised by a point at 0 percent, which the project does not contain before
    // either drop.
    landsAndUndoes("Fade In", fades->GetItemsWnd(), fadeItems[0]->GetItemRect(), onSound(40),
                   "\"percent\" : 0");
    landsAndUndoes("Fade Out", fades->GetItemsWnd(), fadeItems[1]->GetItemRect(), onSound(40),
                   "\"percent\" : 0");
}

TEST_F(EndToEnd, AClipWithABehaviourShowsItsPageWhoseMovementMenuIsOneUndoStep) {
    setenv("XDG_DATA_DIRS", RF_TEST_DATA_DIR, 1);
    CBehaviorPresetManager::DestroyInstance();
    Start();
    auto* behaviors = OpenLibraryPage<CBehaviorLibraryWnd>(7);
    ASSERT_NE(behaviors, nullptr);
    CBehaviorPresetManager& presets = CBehaviorPresetManager::Instance();
    ASSERT_FALSE(presets.GetItems().empty()) << "installed In presets";
    const int middle = Clip()->GetClientRect().Width() / 2;
    DragTile(behaviors->GetItemsWnd(), presets.GetItem(0)->GetItemRect(), OnClip(middle));
    // The test chooses no phase: the library page opens on the In presets, so the dropped one
    // fills that phase.
    const auto behavior = Clip()->GetPropertyController()->GetBehaviorProperty();
    ASSERT_TRUE(behavior && behavior->GetPhase(kBehaviorIn)) << "the preset landed";

    frame->SendMessage(kMsgTogglePropertyPane, 0, 0);
    test::PumpMessages();
    auto* pane = dynamic_cast<CPropertyWnd*>(frame->m_propertiesPane);
    ASSERT_TRUE(pane && pane->IsWindowVisible());
    Click(OnClip(middle));
    auto* page = dynamic_cast<CPropertyBehaviorWnd*>(pane->FindPage(CPropertyBehaviorWnd::kType));
    ASSERT_NE(page, nullptr);
    // Having found the page does not prove that it is on show, so the list of shown pages is
    // searched as well.
    const auto& shown = pane->GetShownPages();
    ASSERT_NE(std::find(shown.begin(), shown.end(), page), shown.end()) << "the clip's pages";
    CPropertyBehaviorInWnd& in = page->GetInPage();
    EXPECT_TRUE(in.IsWindowVisible()) << "the In tab of the In phase";
    EXPECT_EQ(in.GetStyleBox().GetCurSel(), 1) << "the dropped preset, after (None)";

    // Ease In - Back from the Movement button's menu, through a real click.
    const std::string before = Saved(*Document());
    test::AnswerNextPopupMenu([](HMENU) { return UINT(34100); });
    Click(Centre(in.GetMovementButton()));
    // Menu commands and stored values are numbered apart: the chosen command 34100 sets the easing
    // 23.
    EXPECT_EQ(behavior->GetPhase(kBehaviorIn)->easingId, 23);
    EXPECT_EQ(in.GetMovementButton().m_strText, CString(L"Ease In - Back"));
    EXPECT_NE(Saved(*Document()), before);
    Keys({VK_CONTROL}, 'Z');
    // One Ctrl+Z has to restore the whole text, so the menu choice made a single step; the
    // button's label has to follow too.
    EXPECT_EQ(Saved(*Document()), before) << "undone";
    EXPECT_NE(in.GetMovementButton().m_strText, CString(L"Ease In - Back"));
}

TEST_F(EndToEnd, ShiftCAddsCaptionsTheCaptionsTabListsAndAClickOnARowEditsIt) {
    Start();
    auto* page = OpenLibraryPage<CCaptionLibraryWnd>(2);
    ASSERT_NE(page, nullptr);
    CCaptionLibrarySubWnd& list = *page->GetList();
    EXPECT_TRUE(list.GetRows().empty());
    const std::string original = Saved(*Document());
    const int tracks = Document()->GetChildCount();

    // Shift+C: a caption at the playhead, on a track of its own beside the video, opened in the
    // caption editor (which then takes the keys). The add button puts the next behind it, with
    // the playhead following.
    Keys({VK_SHIFT}, 'C');
    ASSERT_EQ(list.GetRows().size(), 1u);
    EXPECT_EQ(Document()->GetChildCount(), tracks + 1);
    EXPECT_EQ(frame->GetCaptionWnd()->GetEditor().GetCaption(), list.GetRows()[0]);
    Click(Centre(page->GetAddButton()));
    ASSERT_EQ(list.GetRows().size(), 2u);
    const std::shared_ptr<CTCaption> first = list.GetRows()[0];
    const std::shared_ptr<CTCaption> second = list.GetRows()[1];
    EXPECT_EQ(second->GetBegin(), first->GetEnd());
    EXPECT_EQ(Document()->GetPlayhead()->GetTime(), first->GetEnd());
    EXPECT_EQ(frame->GetCaptionWnd()->GetEditor().GetCaption(), second);

    // A click on the first row's text selects it and opens it in the caption editor.
    CPoint row = first->GetListTextRect().CenterPoint();
    list.ClientToScreen(&row);
    Click(row);
    EXPECT_TRUE(first->IsSelected());
    EXPECT_FALSE(second->IsSelected());
    EXPECT_EQ(Document()->GetPlayhead()->GetTime(), first->GetListTime());
    EXPECT_TRUE(frame->GetCaptionWnd()->IsWindowVisible());
    EXPECT_EQ(frame->GetCaptionWnd()->GetEditor().GetCaption(), first);

    // The remove button takes the selected one; the editor holds the keys, so the frame's Undo
    // command brings it back, and two more give the project as it was.
    Click(Centre(page->GetRemoveButton()));
    ASSERT_EQ(list.GetRows().size(), 1u);
    EXPECT_EQ(list.GetRows()[0], second);
    // The steps come back in reverse: the removal, the second caption, the first caption with its
    // track. If a click on a row or the opening of the editor made a step of its own, three would
    // not be enough and the last comparison would fail.
    for (int i = 0; i < 3; ++i) {
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(FrameCmd::kEditUndo, 0), 0);
        test::PumpMessages();
        if (i == 0) {
            EXPECT_EQ(list.GetRows().size(), 2u) << "the removed caption is back";
        }
    }
    EXPECT_TRUE(list.GetRows().empty());
    EXPECT_EQ(Saved(*Document()), original);
}

TEST_F(EndToEnd, TwoItemsDraggedFromTheMediaTabBecomeTwoClipsAndDroppedFilesAreImportedOnce) {
    Start();
    CLibraryWnd* library = frame->GetLibraryWnd();
    ASSERT_NE(library, nullptr);
    WidenLibrary();
    // The Media tab's page command (M), which also opens the library.
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(kFirstLibraryTabCommand, 0), 0);
    test::PumpMessages();
    CTabPageItem* tab = library->FindItem(1);
    ASSERT_NE(tab, nullptr);
    auto* page = dynamic_cast<CMediaBinWnd*>(tab->m_page.get());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->IsWindowVisible());
    CMediaBinSubWnd* view = page->GetCurrentView();
    ASSERT_TRUE(view && view->IsWindowVisible());
    CMediaInfoManager* bin = Document()->GetMediaInfoManager();
    EXPECT_EQ(bin->GetBinWindow(), page->GetSafeHwnd()) << "the loaded project's list posts here";
    ASSERT_EQ(bin->GetCount(), 2);
    // The items of an opened project load in the background, so the drag waits until both are
    // ready.
    ASSERT_TRUE(PumpUntil([&] {
        return bin->GetAt(0)->GetLoadState() == MediaLoadState::Loaded &&
               bin->GetAt(1)->GetLoadState() == MediaLoadState::Loaded;
    }));
    // Counts over all tracks, unlike FirstTrackClipCount, so it does not matter on which tracks
    // the two items land.
    const auto clips = [] {
        int n = 0;
        for (int i = 0; i < Document()->GetChildCount(); ++i)
            if (const auto track =
                    std::dynamic_pointer_cast<CTContainer>(Document()->GetChildAt(i)))
                n += track->GetChildCount();
        return n;
    };
    const int before = clips();

    // A click on the first item, Ctrl+A, then a press on it and a move: the drag to the track
    // viewer, well after the clips.
    const auto cell = [&](int index) {
        // The cell's rectangle counts from the top of the list's content, so the scroll position
        // is taken off y; the 30 pixels lead from the corner into the cell.
        const CRect rect = bin->GetAt(index)->m_cellRect;
        CPoint point(rect.left + 30, rect.top + 30 - view->GetScrollPosition());
        view->ClientToScreen(&point);
        return point;
    };
    Click(cell(0));
    ASSERT_EQ(bin->GetSelectedCount(), 1) << "the click selected the first item";
    // The click has also given the view the keyboard focus, without which Ctrl+A would not reach
    // it.
    Keys({VK_CONTROL}, 'A');
    ASSERT_EQ(bin->GetSelectedCount(), 2);
    const CRect clipRect = Clip()->GetClientRect();
    CPoint target(clipRect.right + 300, (clipRect.top + clipRect.bottom) / 2);
    viewer->ClientToScreen(&target);
    test::AnswerNextDrag(viewer->GetSafeHwnd(), target);
    m_time += 1000;
    const CPoint press = cell(0);
    test::MoveMouse(press, m_time);
    // A press on an item that is already selected must not narrow the selection to it, or one clip
    // would arrive instead of two.
    test::PressMouse(test::Button::Left, press, m_time + 10);
    test::MoveMouse(press + CPoint(10, 10), m_time + 20);
    test::PumpMessages();
    test::ReleaseMouse(test::Button::Left, press + CPoint(10, 10), m_time + 30);
    test::PumpMessages();
    EXPECT_EQ(clips(), before + 2) << "both items became clips";
    EXPECT_EQ(bin->GetSelectedCount(), 2) << "the drag kept the selection";

    // A file dropped from the desktop onto the view is imported; the second drop adds nothing.
    rf::testmedia::MediaSpec spec;
    spec.frameCount = 30;
    std::string reason;
    const std::string extra = m_folders.File("extra.mp4");
    ASSERT_TRUE(rf::testmedia::WriteMedia(extra, spec, &reason)) << reason;
    CPoint inside(40, 40);
    view->ClientToScreen(&inside);
    EXPECT_NE(test::DropFilesOn(view->GetSafeHwnd(), inside, {Utf8ToWide(extra)}), DROPEFFECT_NONE);
    test::PumpMessages();
    EXPECT_EQ(bin->GetCount(), 3);
    // The effect of the second drop is left open; the count alone decides that a file already in
    // the list is not added again.
    test::DropFilesOn(view->GetSafeHwnd(), inside, {Utf8ToWide(extra)});
    test::PumpMessages();
    EXPECT_EQ(bin->GetCount(), 3) << "imported once";
}

TEST_F(EndToEnd, TheEditMenuEnablesWhatTheSelectionAndTheHistoryAllow) {
    Start();
    using namespace FrameCmd;
    const std::vector<UINT> ids = {kEditUndo,  kEditRedo,   kEditCopy,  kEditCut,    kEditPaste,
                                   kEditSplit, kEditDelete, kSelectAll, kDeselectAll};
    // The states are set as the menu opens, so each call opens it anew and reads them then.
    // Answering 0 closes it without running a command, which leaves the selection and the history
    // as they were.
    const auto states = [&] {
        std::map<UINT, bool> enabled;
        OpenMenu(CTitleBarManager::kMenuEdit, [&](HMENU menu) {
            for (UINT id : ids)
                enabled[id] = !(::GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED);
            return 0u;
        });
        return enabled;
    };
    // Nothing selected, nothing done: only selecting everything.
    Document()->SetSelected(0);
    std::map<UINT, bool> e = states();
    EXPECT_FALSE(e[kEditUndo]);
    EXPECT_FALSE(e[kEditRedo]);
    EXPECT_FALSE(e[kEditCopy]);
    EXPECT_FALSE(e[kEditCut]);
    EXPECT_FALSE(e[kEditPaste]);
    EXPECT_FALSE(e[kEditDelete]);
    EXPECT_TRUE(e[kSelectAll]);

    // The clip clicked: copy, cut and delete; after a copy, paste.
    Click(OnClip(20));
    ASSERT_TRUE(Clip()->IsSelected());
    e = states();
    EXPECT_TRUE(e[kEditCopy]);
    EXPECT_TRUE(e[kEditCut]);
    EXPECT_TRUE(e[kEditDelete]);
    EXPECT_TRUE(e[kDeselectAll]);
    EXPECT_FALSE(e[kEditUndo]);
    Keys({VK_CONTROL}, 'C');
    // The map comes back by value and is indexed at once. An id missing from ids would be added as
    // false, so a new id has to go into that list first.
    EXPECT_TRUE(states()[kEditPaste]);

    // Deleted with the key: undo; undone: redo.
    Keys({}, VK_DELETE);
    ASSERT_FALSE(Clip());
    e = states();
    EXPECT_TRUE(e[kEditUndo]);
    EXPECT_FALSE(e[kEditRedo]);
    Keys({VK_CONTROL}, 'Z');
    ASSERT_TRUE(Clip());
    EXPECT_TRUE(states()[kEditRedo]);
}

TEST_F(EndToEnd, PlayAndPauseOnThePlayerToolbarSwapTheirButtons) {
    Start();
    CPlayerToolBarWnd* player = frame->GetEditWnd()->GetPlayerToolBarWnd();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->PlayButton().IsWindowVisible());
    ASSERT_TRUE(player->PlayButton().IsWindowEnabled()) << "a project with a clip plays";
    Click(Centre(player->PlayButton()));
    // The buttons swap when playback has really started, which another thread brings about, so the
    // test waits instead of looking at once.
    ASSERT_TRUE(PumpUntil([&] { return player->PauseButton().IsWindowVisible() != 0; }))
        << "playing shows Pause";
    EXPECT_FALSE(player->PlayButton().IsWindowVisible());
    Click(Centre(player->PauseButton()));
    ASSERT_TRUE(PumpUntil([&] { return player->PlayButton().IsWindowVisible() != 0; }))
        << "paused shows Play";
    EXPECT_FALSE(player->PauseButton().IsWindowVisible());
}

TEST_F(EndToEnd, AltMTogglesTheMuteOfTheVolumeButton) {
    Start();
    CPlayerToolBarWnd* player = frame->GetEditWnd()->GetPlayerToolBarWnd();
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->VolumeButton().IsMuted(), 0);
    // Gives the keys to a window of the frame, so that Alt+M is taken as the frame's shortcut.
    viewer->SetFocus();
    Keys({VK_MENU}, 'M');
    EXPECT_EQ(player->VolumeButton().IsMuted(), 1);
    Keys({VK_MENU}, 'M');
    EXPECT_EQ(player->VolumeButton().IsMuted(), 0);
}

TEST_F(EndToEnd, SaveAsFromTheFileMenuWritesTheNewNameAndTitlesTheFrame) {
    Start();
    const std::string before = ReadAll(m_project);
    const std::string renamed = m_folders.File("renamed.rfpjx");
    // Queued before the menu is opened, since choosing the item runs the file dialog before
    // OpenMenu returns. The name has no extension, so the check below can see it added.
    test::AnswerNextFileDialog({Utf8ToWide(m_folders.File("renamed"))});
    OpenMenu(CTitleBarManager::kMenuFile,
             [](HMENU menu) { return ItemWithText(menu, L"Save Project as..."); });
    ASSERT_TRUE(std::filesystem::exists(renamed)) << "the extension is added";
    EXPECT_EQ(Title(), L"Kestra Reelforge 4 - renamed.rfpjx");
    EXPECT_EQ(Document()->GetFilePath(), Wide(renamed));
    EXPECT_EQ(Reloaded(renamed), Saved(*Document()));
    EXPECT_EQ(ReadAll(m_project), before) << "the old file is left alone";
}

// For photographs under a real X server (tools/shot): RF_E2E_HOLD_PAGE=<page> keeps the
// wizard on that page for RF_E2E_HOLD_SECONDS.
void HoldOnPage(int page) {
    // Without both variables, or on another page, this returns at once, so an ordinary run is not
    // slowed. atoi gives 0 for text that is no number, which means page 0 or no time at all.
    const char* held = std::getenv("RF_E2E_HOLD_PAGE");
    const char* seconds = std::getenv("RF_E2E_HOLD_SECONDS");
    if (!held || !seconds || std::atoi(held) != page)
        return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(seconds));
    while (std::chrono::steady_clock::now() < until) {
        test::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Each character typed as its key, into the focus window.
void TypeText(const std::wstring& text) {
    // For letters the key code is the capital's: a is sent as key A, 0x41, with the small letter
    // passed beside it as the typed text. Other characters use their own code as the key, which
    // fits digits and the space.
    for (const wchar_t c : text) {
        const wchar_t typed[2] = {c, 0};
        const UINT key = c >= L'a' && c <= L'z' ? c - L'a' + 'A' : c;
        test::PressKey(key, typed);
        test::ReleaseKey(key);
    }
    test::PumpMessages();
}

TEST_F(EndToEnd, CtrlPRunsTheWizardByKeysAndTheProgressWindowProducesAnMp4) {
    Start();
    const std::string folder = m_folders.File("movies");
    // The wizard takes its folder from the options, so they are changed before Ctrl+P opens it.
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions,
                                      [&](CGenericOptions& g) { g.outputFolder = Wide(folder); });
    // An earlier movie of that name stays until the new one is complete.
    std::filesystem::create_directories(folder);
    const std::string movie = folder + "/trip.mp4";
    std::ofstream(movie) << "an earlier movie";
    bool wizardSeen = false;
    // This runs inside the wizard's modal loop, while the Ctrl+P below is still being handled. An
    // ASSERT in it ends the callback alone, so wizardSeen tells the test whether the wizard really
    // came up.
    test::AnswerNextDialog([&](HWND hwnd) {
        auto* wizard = dynamic_cast<CProduceWizard*>(CWnd::FromHandle(hwnd));
        ASSERT_NE(wizard, nullptr) << "Produce and Share opens the production wizard";
        wizardSeen = true;
        test::PumpMessages();
        HoldOnPage(0);
        Keys({}, VK_RETURN);
        ASSERT_EQ(wizard->GetPageIndex(), 1);
        HoldOnPage(1);
        TypeText(L"trip");
        // trip.mp4 is already there, so the Enter that follows makes the wizard ask about
        // replacing it; the Yes has to be queued before.
        test::AnswerNextMessageBox(IDYES);
        Keys({}, VK_RETURN);
        EXPECT_EQ(ReadAll(movie), "an earlier movie");
    });
    Keys({VK_CONTROL}, 'P');
    ASSERT_TRUE(wizardSeen);
    auto* progress = dynamic_cast<CDlgProduceProcess*>(frame->m_produceProcess.get());
    ASSERT_NE(progress, nullptr) << "the installed produce windows made the real window";
    EXPECT_FALSE(frame->IsWindowVisible());
    EXPECT_TRUE(progress->IsWindowVisible());
    while (progress->IsTaskRunning())
        test::PumpMessages();
    // Takes in what the task posted as it ended, so that the state and the status text read below
    // are the final ones.
    test::PumpMessages();
    EXPECT_EQ(progress->GetState(), ProduceProcessState::Complete);
    EXPECT_EQ(progress->StatusText().GetText(), L"Complete");
    QorVE::ComPtr<QorVE::QorVEMediaInfo> info(QorVE::GetQorVedioEngine(QorVE::kEngineModelMain)
                                                  ->OpenMediaInfo(Utf8ToWide(movie).c_str(), 0),
                                              QorVE::kAdopt);
    ASSERT_TRUE(info) << "the MP4 probes back";
    ASSERT_NE(info->GetVideoStreamInfo(), nullptr);
    EXPECT_EQ(info->GetVideoStreamInfo()->GetWidth(), Document()->GetCanvasSettings().width);
    EXPECT_NE(info->GetAudioStreamInfo(), nullptr);
    progress->SendMessage(WM_COMMAND, MAKEWPARAM(CDlgProduceProcess::kActionId, BN_CLICKED), 0);
    test::PumpMessages();
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_FALSE(progress->IsWindowVisible());
}

TEST_F(EndToEnd, TheWizardLeadsAShareTargetThroughTheSignInToTheUploadPage) {
    Start();
    {
        // The service set up as an installation does; no keyring, so the secret stays here.
        ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_folders.File("no-bus"));
        // The variable is changed for this call alone and put back at the closing brace, before
        // the wizard runs.
        rf::test::ConfigureServices();
    }
    test::AnswerNextDialog([&](HWND hwnd) {
        auto* wizard = dynamic_cast<CProduceWizard*>(CWnd::FromHandle(hwnd));
        ASSERT_NE(wizard, nullptr);
        test::PumpMessages();
        CRFComboBox& types = wizard->WelcomePage().TypeList();
        // SetCurSel changes the list without telling its parent, so the notification a user's
        // choice would cause is sent by hand after it.
        types.SetCurSel(1);
        wizard->WelcomePage().SendMessage(
            WM_COMMAND, MAKEWPARAM(CProduceWelcomePage::kTypeListId, CBN_SELCHANGE),
            reinterpret_cast<LPARAM>(types.GetSafeHwnd()));
        Keys({}, VK_RETURN);
        ASSERT_EQ(wizard->GetPageIndex(), 1);
        // The sign-in, closed at once: the test has no service to sign in to.
        test::AnswerNextDialog([](HWND signIn) {
            test::PumpMessages();
            EXPECT_NE(dynamic_cast<COAuth2LoginDlg*>(CWnd::FromHandle(signIn)), nullptr);
            // Closing with IDOK stands for a completed sign-in, and the wizard then goes on to
            // page 2.
            EndDialog(signIn, IDOK);
        });
        // This Enter opens the sign-in on top of the wizard and returns once it is closed, so the
        // page index can be read right after.
        Keys({}, VK_RETURN);
        ASSERT_EQ(wizard->GetPageIndex(), 2);
        EXPECT_TRUE(wizard->UploadPage().IsWindowVisible());
        HoldOnPage(2);
        Keys({}, VK_ESCAPE);
    });
    Keys({VK_CONTROL}, 'P');
    EXPECT_TRUE(frame->IsWindowVisible()) << "a cancelled wizard produces nothing";
    // No progress window was made, so the Escape ended the wizard before production began.
    EXPECT_EQ(frame->m_produceProcess, nullptr);
}

} // namespace
