/*
 * Runs drags of media bin items through OLE and checks what reaches the drop side. The fixture
 * fills the current document's bin with four files and registers a popup window as the drop
 * target, in place of the track view. A test marks items through m_selected, queues the answer to
 * the modal drag, then calls StartDrag and reads the results after it returns. They come from
 * three recorders: the dropped words, the feedback calls and the notification kinds of the
 * document.
 */
#include "MediaTestSupport.h"
#include "document/CurrentDocument.h"
#include "document/MediaDragFeedback.h"
#include "document/MediaInfoManager.h"
#include "platform/mfc/DragDrop.h"
#include "settings/DragDropWnd.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

#include <string>

namespace {

// The tests aim at x = 300 + 20 = 320 and y = 250, which lies inside this rectangle, so the drag
// ends over the registered window.
constexpr RECT kTrackViewRect{300, 200, 500, 400};

// A drop target that writes down the "RF_DRAGDROP" words of each drop, as the track view reads
// them.
class PayloadTarget : public COleDropTarget {
public:
    DROPEFFECT OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint) override {
        return DROPEFFECT_COPY;
    }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) override {
        return DROPEFFECT_COPY;
    }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) override {
        const auto format = static_cast<CLIPFORMAT>(RegisterClipboardFormat(L"RF_DRAGDROP"));
        // The returned block belongs to this method from here on, so it is freed once its words
        // are copied.
        HGLOBAL block = data->GetGlobalData(format);
        if (!block)
            return FALSE;
        const auto* words = static_cast<const std::int32_t*>(GlobalLock(block));
        // The division counts whole words only, 20 / 4 = 5; droppedBytes keeps the raw size, so
        // stray extra bytes would still show.
        dropped.assign(words, words + GlobalSize(block) / sizeof(std::int32_t));
        droppedBytes = GlobalSize(block);
        GlobalUnlock(block);
        GlobalFree(block);
        return TRUE;
    }
    std::vector<std::int32_t> dropped;
    SIZE_T droppedBytes = 0;
};

// Stores the calls as text in one list, so a single comparison checks their order, number and
// arguments.
class RecordingFeedback : public IMediaDragFeedback {
public:
    void BeginDrag(int kind, int index) override {
        calls.push_back("begin " + std::to_string(kind) + " " + std::to_string(index));
    }
    void EndDrag() override { calls.push_back("end"); }
    std::vector<std::string> calls;
};

class KindRecorder : public CObserver {
public:
    int Notify(CObservable*, CObserverNotificationData* data) override {
        kinds.push_back(data->kind);
        return 0;
    }
    std::vector<int> kinds;
};

class MediaBinDragTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        rf::mfc::test::EnsureApplication();
        // The sort order is static and outlives a document. With names ascending, the list index
        // of the four files equals their id.
        CMediaInfoManager::ResetSortOrder(kMediaSortByName, 0);
        ASSERT_TRUE(trackView.CreatePopup(kTrackViewRect));
        ASSERT_TRUE(target.Register(&trackView));
        document = std::make_unique<CTDocument>();
        SetCurrentDocument(document.get());
        // Registered before the items are added, so the exact lists of kinds in the tests also
        // rely on AddItems sending this observer nothing.
        document->Register(&observer);
        bin = document->GetMediaInfoManager();
        bin->SetDragFeedback(feedback);
        std::vector<CString> paths;
        for (const char* name : {"a.mp4", "b.mp4", "c.png", "d.wav"})
            paths.push_back(folder.File(name));
        CMediaInfoManager::ItemList items;
        std::vector<CString> rejected;
        bin->CreateItemsForFiles(paths, 0, items, rejected);
        bin->AddItems(items);
    }
    void TearDown() override {
        // The current document is a plain pointer, so it is withdrawn before the document it
        // points to is destroyed.
        SetCurrentDocument(nullptr);
        document.reset();
        // The registration is tied to the window's handle and has to go while the window still
        // exists.
        target.Revoke();
        trackView.DestroyWindow();
        // Handles messages still queued for the destroyed window here, rather than during the next
        // test.
        rf::mfc::test::PumpMessages();
        MediaTest::TearDown();
    }
    RecordingWnd trackView;
    PayloadTarget target;
    KindRecorder observer;
    // Shared with the bin, so the test can still read the calls after handing the object over.
    std::shared_ptr<RecordingFeedback> feedback = std::make_shared<RecordingFeedback>();
    std::unique_ptr<CTDocument> document;
    CMediaInfoManager* bin = nullptr;
};

TEST_F(MediaBinDragTest, DragsTheSelectedItemsToTheDropTargetAndClearsTheDropPreview) {
    // Items in name order: a (id 0), b (1), c (2), d (3); b, c and d are selected.
    for (int i = 1; i <= 3; ++i)
        bin->GetAt(i)->m_selected = 1;
    rf::mfc::test::AnswerNextDrag(trackView.m_hWnd, POINT{kTrackViewRect.left + 20, 250});
    EXPECT_TRUE(bin->StartDrag(1));
    // From the list view: kind 2, count 3, the three ids; 4 x 3 + 8 = 20 bytes.
    EXPECT_EQ(target.dropped, (std::vector<std::int32_t>{2, 3, 1, 2, 3}));
    EXPECT_EQ(target.droppedBytes, 20u);
    // One begin with kind 2 and index -1, then one end: the feedback is closed again when the drag
    // is over.
    EXPECT_EQ(feedback->calls, (std::vector<std::string>{"begin 2 -1", "end"}));
    EXPECT_EQ(observer.kinds, std::vector<int>{49});
}

// StartDrag takes the view, 0 for thumbnails and 1 for the list, and the payload carries that plus
// one. The three words are kind 1, count 1 and id 0.
TEST_F(MediaBinDragTest, ADragFromTheThumbnailViewCarriesKindOne) {
    bin->GetAt(0)->m_selected = 1;
    rf::mfc::test::AnswerNextDrag(trackView.m_hWnd, POINT{kTrackViewRect.left + 20, 250});
    EXPECT_TRUE(bin->StartDrag(0));
    EXPECT_EQ(target.dropped, (std::vector<std::int32_t>{1, 1, 0}));
    EXPECT_EQ(feedback->calls.front(), "begin 1 -1");
}

// No drag answer is queued, because StartDrag has to give up before the modal loop, and before any
// feedback or notification that would need undoing.
TEST_F(MediaBinDragTest, WithoutASelectionNoDragStarts) {
    EXPECT_FALSE(bin->StartDrag(1));
    EXPECT_TRUE(feedback->calls.empty());
    EXPECT_TRUE(observer.kinds.empty());
    EXPECT_TRUE(target.dropped.empty());
}

TEST_F(MediaBinDragTest, TheSharedFeedbackKnowsTheRunningDragAndEscapeCancelsIt) {
    bin->GetAt(0)->m_selected = 1;
    bin->SetDragFeedback(std::make_shared<CMediaDragFeedback>());
    CDragDropWndManager* manager = CDragDropWndManager::GetInstance();
    struct State {
        int dragging, kind, item;
    };
    std::vector<State> seen;
    const POINT over{kTrackViewRect.left + 20, 250};
    // An OLE drag lasts while the button that began it is held, so the button goes down before
    // StartDrag and up only after it returns.
    rf::mfc::test::PressMouse(rf::mfc::test::Button::Left, over);
    trackView.SetFocus();
    rf::mfc::test::DuringNextDrag([&] {
        rf::mfc::test::MoveMouse(over);
        // The state is copied inside the drag, since EndDrag has put it back to 0, 0 and -1 by the
        // time StartDrag returns.
        seen.push_back({manager->m_bDragging, manager->m_nKind, manager->m_nItemId});
        rf::mfc::test::PressKey(VK_ESCAPE);
    });
    // The result tells that a drag ran, not that something was dropped: it is true although Escape
    // cancels this one.
    EXPECT_TRUE(bin->StartDrag(1));
    rf::mfc::test::ReleaseMouse(rf::mfc::test::Button::Left, over);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].dragging, 1);
    EXPECT_EQ(seen[0].kind, 2);
    EXPECT_EQ(seen[0].item, -1);
    EXPECT_EQ(manager->m_bDragging, 0);
    EXPECT_EQ(manager->m_nKind, 0);
    EXPECT_EQ(manager->m_nItemId, -1);
    EXPECT_TRUE(target.dropped.empty());
    // The drop preview is cleared after a cancelled drag too.
    EXPECT_EQ(observer.kinds, std::vector<int>{49});
    // The manager is shared by the whole process, so its state must not reach the next test. This
    // stays last, because the pointer above is of no use afterwards.
    CDragDropWndManager::DestroyInstance();
}

} // namespace
