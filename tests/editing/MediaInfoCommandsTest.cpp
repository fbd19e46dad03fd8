/*
 * Tests adding files to a document's media bin and removing items from it as undoable steps. The
 * fixture builds a new document, makes it the current one and points its bin at a made-up window,
 * so a test can compare the bin's items, the command history, the document's modified flag and the
 * posted messages. The history and the sort order are reached through static calls and outlive a
 * document, so both are reset before and after each test.
 */
#include "editing/MediaInfoCommands.h"

#include "document/CurrentDocument.h"
#include "document/MediaInfoManager.h"
#include "editing/CommandHistory.h"
#include "platform/mfc/WinUser.h"
#include "tests/document/MediaTestSupport.h"

namespace {

// No window is created for this handle. It is handed to the bin and then compared, so that
// TakeBinMessages can pick out the bin's messages.
const HWND kBinWindow = reinterpret_cast<HWND>(0x20);

// Also notes the cursor shown when each message is posted.
class CursorNotingPoster : public RecordingPoster {
public:
    BOOL Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        {
            // A std::mutex must not be locked twice by one thread, so this block ends before the
            // base Post runs, which could need the same lock.
            std::lock_guard<std::mutex> hold(lock);
            cursors.push_back(::GetCursor());
        }
        return RecordingPoster::Post(window, message, wParam, lParam);
    }
    std::vector<HCURSOR> cursors;
};

class MediaInfoCommandsTest : public MediaTest {
protected:
    void SetUp() override {
        // Both pointers share one object: TakeBinMessages reads the messages through poster, the
        // cursor checks go through notingPoster. It is set first so that the base set-up already
        // finds it.
        poster = notingPoster;
        MediaTest::SetUp();
        CCommandHistory::Destroy();
        CMediaInfoManager::ResetSortOrder(kMediaSortByName, 0);
        document = std::make_unique<CTDocument>();
        document->NewDocument();
        SetCurrentDocument(document.get());
        bin = document->GetMediaInfoManager();
        bin->SetBinWindow(kBinWindow);
    }
    void TearDown() override {
        // The history goes while the document its commands worked on still exists, and the
        // current-document pointer is cleared before the document is destroyed, so it is not left
        // dangling.
        CCommandHistory::Destroy();
        SetCurrentDocument(nullptr);
        document.reset();
        CMediaInfoManager::ResetSortOrder(kMediaSortByName, 0);
        MediaTest::TearDown();
    }
    std::vector<CString> Files(std::initializer_list<const char*> names) {
        std::vector<CString> paths;
        for (const char* name : names)
            paths.push_back(folder.File(name));
        return paths;
    }
    // The messages posted to the bin window since the last call.
    std::vector<UINT> TakeBinMessages() {
        // The position moves to the end of the whole record, so messages for other windows are
        // passed over for good too. With seen at 2 and 3 messages recorded, only index 2 is looked
        // at.
        std::vector<UINT> out;
        const std::vector<PostedMessage> all = poster->Posted();
        for (size_t i = seen; i < all.size(); ++i)
            if (all[i].window == kBinWindow)
                out.push_back(all[i].message);
        seen = all.size();
        return out;
    }
    // A clip on the first ordinary track that uses the item.
    void UseOnTimeline(CMediaInfo* item) {
        auto clip = std::make_shared<TestMedia>(nullptr, document.get(), item, kElementVideo);
        clip->SetEnd(CTimeStamp(1, 0));
        std::static_pointer_cast<CTContainer>(document->GetChildAt(1))->AddChild(clip);
    }
    CCommandHistory& History() { return CCommandHistory::Instance(); }

    std::shared_ptr<CursorNotingPoster> notingPoster = std::make_shared<CursorNotingPoster>();
    std::unique_ptr<CTDocument> document;
    // Belongs to document, so a test that replaces the document must fetch this pointer again.
    CMediaInfoManager* bin = nullptr;
    size_t seen = 0;
};

TEST_F(MediaInfoCommandsTest, ImportAddsTheFilesAsOneStepThatUndoesAndRedoes) {
    std::vector<CString> paths = Files({"b.mp4", "a.png", "notes.txt"});
    paths.push_back(folder.Path("missing.mp4"));
    std::vector<CString> rejected;
    bin->ImportFiles(paths, rejected, 0);

    ASSERT_EQ(bin->GetCount(), 2);
    // A copy of the list of shared pointers, so the check after Redo demands the same objects in
    // the same order, not just items for the same files.
    const CMediaInfoManager::ItemList imported = bin->GetItems();
    // The file of no kind is named with the missing one.
    EXPECT_EQ(rejected,
              (std::vector<CString>{folder.Path("notes.txt"), folder.Path("missing.mp4")}));
    EXPECT_EQ(TakeBinMessages(), (std::vector<UINT>{kMsgMediaImportStarting, kMsgMediaItemsAdded}));
    // kMsgMediaImportStarting goes out while the wait cursor shows; the arrow is back afterwards.
    EXPECT_EQ(notingPoster->cursors.front(), ::LoadCursor(nullptr, IDC_WAIT));
    EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, IDC_ARROW));
    EXPECT_EQ(History().GetUndoCount(), 1u);
    EXPECT_EQ(History().GetUndoList().back()->GetName(), L"COMMAND:MEDIA_INFO_ADD");
    EXPECT_EQ(document->IsModified(), 1);

    // Cleared so that the check after Undo shows that undoing marks the document by itself.
    document->SetModified(0);
    History().Undo();
    EXPECT_EQ(bin->GetCount(), 0);
    EXPECT_EQ(TakeBinMessages(), std::vector<UINT>{kMsgMediaItemsRemoved});
    EXPECT_EQ(document->IsModified(), 1);

    History().Redo();
    EXPECT_EQ(bin->GetItems(), imported);
    EXPECT_EQ(TakeBinMessages(), std::vector<UINT>{kMsgMediaItemsAdded});
}

// An import that yields nothing must leave no trace: no undo step, no message, not even
// kMsgMediaImportStarting, and an unmodified document.
TEST_F(MediaInfoCommandsTest, AnImportThatMakesNoItemRecordsNoCommand) {
    std::vector<CString> paths = Files({"readme.txt"});
    paths.push_back(folder.Path("gone.mov"));
    std::vector<CString> rejected;
    bin->ImportFiles(paths, rejected, 0);
    EXPECT_EQ(bin->GetCount(), 0);
    EXPECT_EQ(rejected, (std::vector<CString>{folder.Path("readme.txt"), folder.Path("gone.mov")}));
    EXPECT_EQ(History().GetUndoCount(), 0u);
    EXPECT_TRUE(TakeBinMessages().empty());
    EXPECT_EQ(document->IsModified(), 0);
    EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, IDC_ARROW));
}

// Undo has to find the imported items themselves, not their old positions: sorting files of 4096
// and 1 bytes by size can move them around keep.mp4.
TEST_F(MediaInfoCommandsTest, UndoOfAnImportRemovesTheImportedItemsAfterTheBinWasResorted) {
    std::vector<CString> rejected;
    bin->ImportFiles(Files({"keep.mp4"}), rejected, 0);
    const CMediaInfoManager::ItemList before = bin->GetItems();
    folder.File("big.mp4", 4096);
    bin->ImportFiles({folder.Path("big.mp4"), folder.File("small.mp4", 1)}, rejected, 0);
    ASSERT_TRUE(bin->SetSortOrder(kMediaSortBySize, 1, 0));
    History().Undo();
    EXPECT_EQ(bin->GetItems(), before);
}

// An item goes only if it is both selected and unused. The first is selected but on the timeline,
// the second is selected and free, the third is free but not selected, so the second alone is
// removed and someKept becomes 1 for the first.
TEST_F(MediaInfoCommandsTest, RemovesOnlyTheSelectedItemsNoClipUsesAndSaysSomeWereKept) {
    std::vector<CString> rejected;
    bin->ImportFiles(Files({"a.mp4", "b.mp4", "c.mp4"}), rejected, 0);
    const CMediaInfoManager::ItemList start = bin->GetItems();
    UseOnTimeline(start[0].get());
    start[0]->m_selected = 1;
    start[1]->m_selected = 1;
    TakeBinMessages();

    int someKept = 0;
    bin->RemoveMediaItems(1, someKept);
    EXPECT_EQ(someKept, 1);
    EXPECT_EQ(bin->GetItems(), (CMediaInfoManager::ItemList{start[0], start[2]}));
    EXPECT_EQ(History().GetUndoList().back()->GetName(), L"COMMAND:MEDIA_INFO_REMOVE");
    EXPECT_EQ(TakeBinMessages(), std::vector<UINT>{kMsgMediaItemsRemoved});

    History().Undo();
    EXPECT_EQ(bin->GetItems(), start);
    // The item was selected when it was removed, but it comes back unselected.
    EXPECT_EQ(start[1]->m_selected, 0);
    History().Redo();
    EXPECT_EQ(bin->GetItems(), (CMediaInfoManager::ItemList{start[0], start[2]}));
    History().Undo();
    EXPECT_EQ(bin->GetItems(), start);
}

TEST_F(MediaInfoCommandsTest, RemovingWhenEveryCandidateIsUsedRecordsNothing) {
    std::vector<CString> rejected;
    bin->ImportFiles(Files({"a.mp4", "b.mp4"}), rejected, 0);
    for (const auto& item : bin->GetItems())
        UseOnTimeline(item.get());
    const size_t steps = History().GetUndoCount();
    int someKept = 0;
    // With 0 every item is a candidate, whereas 1 limits the call to the selected ones. Both items
    // are on the timeline, so none goes and someKept reports that.
    bin->RemoveMediaItems(0, someKept);
    EXPECT_EQ(someKept, 1);
    EXPECT_EQ(bin->GetCount(), 2);
    EXPECT_EQ(History().GetUndoCount(), steps);
    bin->RemoveUnusedMedia();
    EXPECT_EQ(History().GetUndoCount(), steps);
}

TEST_F(MediaInfoCommandsTest, RemoveAllAndRemoveUnusedTakeEveryUnusedItemWhateverIsSelected) {
    const struct { bool viaRemoveAll; } cases[] = {{true}, {false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.viaRemoveAll ? "remove all" : "remove unused");
        std::vector<CString> rejected;
        bin->ImportFiles(Files({"x.mp4", "y.mp4", "z.png"}), rejected, 0);
        const CMediaInfoManager::ItemList start = bin->GetItems();
        UseOnTimeline(start[2].get());
        int someKept = 0;
        if (c.viaRemoveAll)
            bin->RemoveMediaItems(0, someKept);
        else
            bin->RemoveUnusedMedia();
        // RemoveUnusedMedia has no way to report kept items, so in that row someKept keeps its
        // initial 0.
        EXPECT_EQ(someKept, c.viaRemoveAll ? 1 : 0);
        EXPECT_EQ(bin->GetItems(), CMediaInfoManager::ItemList{start[2]});
        History().Undo();
        EXPECT_EQ(bin->GetItems(), start);
        // Start the next row from an empty bin and timeline.
        document = std::make_unique<CTDocument>();
        document->NewDocument();
        SetCurrentDocument(document.get());
        // The old pointer belonged to the document just replaced, and the new bin does not know
        // its window yet.
        bin = document->GetMediaInfoManager();
        bin->SetBinWindow(kBinWindow);
        CCommandHistory::Destroy();
    }
}

} // namespace
