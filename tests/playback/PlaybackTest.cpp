/*
 * Drives a document's playhead, handles and play range, then the taking of a snapshot, and last
 * the lookup of a path in mount table text. The playback tests share a fixture that makes its own
 * document current and records notification kinds in order of arrival. The snapshot tests call
 * TakeSnapshotWith with function objects in place of the drive check, the message box and the
 * renderer, while settings and pictures go to temporary folders. Global pointers set up for a test
 * are cleared again before the objects behind them are destroyed.
 */
#include "app/AppShellServices.h"
#include "controls/DpiScale.h"
#include "document/AlignmentManager.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/Timeline.h"
#include "document/TimelineItems.h"
#include "platform/mfc/WinControls.h"
#include "platform/win/MountTable.h"
#include "platform/win/Registry.h"
#include "platform/win/TextConversion.h"
#include "playback/PlaybackRange.h"
#include "playback/Snapshot.h"
#include "settings/CustomMsgBox.h"
#include "settings/Options.h"
#include "settings/SnapshotOptions.h"
#include "tests/platform/win/TempFolder.h"
#include "tests/settings/LanguageFile.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using Kinds = std::vector<int>;

// Keeps the kinds in arrival order, so a test clears the list, makes one move and compares the
// whole sequence, order included.
class KindObserver : public CObserver {
public:
    int Notify(CObservable*, CObserverNotificationData* data) override {
        kinds.push_back(data->kind);
        return 0;
    }
    Kinds kinds;
};

// Fills the base class fields directly with whole seconds, so a timed element exists without a
// media file being opened.
class Clip : public CTElement {
public:
    Clip(CTDocument* document, int begin, int end) : CTElement(nullptr, document) {
        m_type = kElementImage;
        m_begin = CTimeStamp(begin, 0);
        m_end = CTimeStamp(end, 0);
    }
};

class PlaybackTest : public ::testing::Test {
protected:
    // The timeline is a singleton, so its zoom is set here and not inherited from an earlier test.
    // The observer is registered after NewDocument, which keeps the notifications of that call out
    // of its list.
    void SetUp() override {
        CDpiScale::SetScreenDpi(96, 96);
        CTimeline::GetInstance().SetZoomLevel(40);
        SetCurrentDocument(&document);
        document.NewDocument();
        document.Register(&observer);
    }
    // The document is a fixture member and dies after this call; the global pointer must not
    // outlive it.
    void TearDown() override { SetCurrentDocument(nullptr); }
    // Relies on NewDocument having put a track at child 1. The snap points are rebuilt last,
    // because the snap moves look for the edges of clips already laid out.
    void Place(int begin, int end) {
        auto track = std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(1));
        auto clip = std::make_shared<Clip>(&document, begin, end);
        track->AddChild(clip);
        clip->LayoutOnTrack(CRect(0, 0, 100000, 60));
        document.MoveTo(CTimeStamp());
        document.RebuildSnapPoints();
    }
    CTimeStamp Playhead() const { return document.GetPlayhead()->GetTime(); }

    CTDocument document;
    KindObserver observer;
};

// With handles at 2 and 4, a playhead exactly on 4 restarts at 2, one at 1 plays from 0 to 4, and
// one at 5 plays from 0 to the end at 10. Handles at 3 seconds in 30 and in 25 frames per second
// are the same instant, so they make no selection.
TEST_F(PlaybackTest, ThePlayRangeComparesInstants) {
    const CTimeStamp end(10, 0);
    const struct Case {
        CTimeStamp left, right, playhead;
        CTimeStamp restart, stop;
    } cases[] = {
        {{2, 0}, {4, 0}, {4, 0}, {2, 0}, {4, 0}},        // replays the selection
        {{2, 0}, {4, 0}, {1, 0}, {0, 0}, {4, 0}},        // plays up to the right handle
        {{2, 0}, {4, 0}, {5, 0}, {0, 0}, end},           // after it: to the end
        {{3, 0}, {3, 0}, {3, 0}, {0, 0}, end},           // no selection
        {{3, 0}, {3, 0, 0, 25}, {1, 0}, {0, 0}, end},    // one instant at two rates
        {{2, 0}, {4, 0}, {4, 0, 0, 25}, {2, 0}, {4, 0}}, // the playhead at 25 per second
    };
    for (const Case& c : cases) {
        // No row expects 9:9, so an output that the call leaves unwritten shows up as a mismatch.
        CTimeStamp restart(9, 9), stop(9, 9);
        PlaybackRangeOf(c.left, c.right, c.playhead, end, restart, stop);
        EXPECT_EQ(restart, c.restart);
        EXPECT_EQ(stop, c.stop);
    }
}

// The handles are uncoupled first, or moving the playhead to 12 would carry them along. The
// playhead then stands on the right handle, which is the replay case: restart at 2, stop at 12.
// The play length is the later of the clip's end and the right handle: 12 against 10, then 10
// against 4.
TEST_F(PlaybackTest, ThePublishedRangeAndThePlayLength) {
    Place(0, 10);
    document.SetPlayheadCoupling(0);
    document.GetLeftHandle()->SetTime(CTimeStamp(2, 0));
    document.GetRightHandle()->SetTime(CTimeStamp(12, 0));
    document.SetPlayheadTime(CTimeStamp(12, 0)); // publishes
    CTimeStamp restart, stop;
    document.GetPlaybackEnd(restart, stop);
    EXPECT_EQ(restart, CTimeStamp(2, 0));
    EXPECT_EQ(stop, CTimeStamp(12, 0));
    EXPECT_EQ(PlayLengthOf(document), CTimeStamp(12, 0)) << "a handle beyond the end";
    // The length follows the moved handle without another playhead move to publish a range.
    document.GetRightHandle()->SetTime(CTimeStamp(4, 0));
    EXPECT_EQ(PlayLengthOf(document), CTimeStamp(10, 0));
    EXPECT_EQ(document.IsEmpty(), 0);
}

// The rows are a chain: each starts where the one before left the playhead, so their order
// matters. From 10 the previous stop is 5 and not 7, and from 5 it is 0 and not 3, so going back
// passes over the clip ends. The kinds are sent even when the playhead cannot move, as at zero.
TEST_F(PlaybackTest, PlayheadMovesSendTheirKindsAndCarryStackedHandles) {
    Place(0, 3);
    Place(5, 7);
    Place(10, 12);
    document.SetPlayheadTime(CTimeStamp(7, 0));
    const struct Case {
        void (CTDocument::*move)();
        CTimeStamp expected;
        Kinds kinds;
    } cases[] = {
        {&CTDocument::PlayheadToNextSnapPoint, {10, 0}, {20, 43, 8}},
        {&CTDocument::PlayheadToPreviousSnapPoint, {5, 0}, {21, 44, 8}},
        {&CTDocument::PlayheadToPreviousSnapPoint, {0, 0}, {21, 44, 8}},
        {&CTDocument::PlayheadToPreviousSnapPoint, {0, 0}, {21, 44, 8}}, // stays at zero
        {&CTDocument::StepPlayheadForward, {0, 1}, {18, 41, 8}},
        {&CTDocument::StepPlayheadBack, {0, 0}, {19, 42, 8}},
        {&CTDocument::PlayheadToEnd, {12, 0}, {27, 46, 8}},
        {&CTDocument::PlayheadToNextSnapPoint, {12, 0}, {20, 43, 8}}, // none: the end
        {&CTDocument::PlayheadToStart, {0, 0}, {26, 45, 8}},
    };
    for (const Case& c : cases) {
        observer.kinds.clear();
        (document.*c.move)();
        EXPECT_EQ(Playhead(), c.expected);
        EXPECT_EQ(observer.kinds, c.kinds);
        EXPECT_EQ(document.GetLeftHandle()->GetTime(), c.expected) << "stacked handles follow";
        // The last alignment of the snap manager belongs to the playhead and has to move with it.
        EXPECT_EQ(document.GetSnapManager()->GetAlignments().back()->time, c.expected);
    }
    // After a selection the handles stay.
    document.SetPlayheadCoupling(0);
    document.StepPlayheadForward();
    EXPECT_EQ(document.GetLeftHandle()->GetTime(), CTimeStamp(0, 0));
    // The same time is set twice and the result differs with the coupling alone: 0 when uncoupled,
    // 1 with coupling 7.
    EXPECT_EQ(document.SetPlayheadTime(CTimeStamp(1, 0)), 0);
    document.SetPlayheadCoupling(7);
    EXPECT_EQ(document.SetPlayheadTime(CTimeStamp(1, 0)), 1);
}

// For a clip from 0 to 10 the within test leaves out 0 but takes in 10, while the before-end test
// does the opposite. A frame exists at both ends and is gone at 11.
TEST_F(PlaybackTest, TransportTestsAndThePlayerPosition) {
    const struct Case {
        int playhead;
        int beforeEnd, within, frame;
    } cases[] = {{0, 1, 0, 1}, {5, 1, 1, 1}, {10, 0, 1, 1}, {11, 0, 0, 0}};
    EXPECT_EQ(document.HasFrameAtPlayhead(), 0) << "no element";
    Place(0, 10);
    for (const Case& c : cases) {
        document.SetPlayheadTime(CTimeStamp(c.playhead, 0));
        EXPECT_EQ(document.IsPlayheadBeforeEnd(), c.beforeEnd) << c.playhead;
        EXPECT_EQ(document.IsPlayheadWithinTimeline(), c.within) << c.playhead;
        EXPECT_EQ(document.HasFrameAtPlayhead(), c.frame) << c.playhead;
    }
    observer.kinds.clear();
    // A position reported by the player sends 24 and then 8, none of the kinds sent by the
    // playhead moves above.
    document.OnPlayerPosition(CTimeStamp(2, 5), 0);
    EXPECT_EQ(observer.kinds, (Kinds{24, 8}));
}

// --- snapshot ---------------------------------------------------------------------------------

class RecordingShell : public IAppShellServices {
public:
    void ImportMediaFiles(const std::vector<CString>& paths, int itemFlag, int rememberFolder,
                          int checkDrives) override {
        imported = paths;
        // The three switches are merged, so a result of 0 proves that all of them were 0, and the
        // initial -1 means no import took place.
        flags = itemFlag | rememberFolder | checkDrives;
    }
    CString GetThemeSoundFolder() const override { return L"/nonexistent-theme/sounds"; }
    void RefreshCanvasDisplayArea() override {}
    std::vector<CString> imported;
    int flags = -1;
};

class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegistryCloseStore();
        env = std::make_unique<ScopedEnv>("QOR_REGISTRY_PATH", registry.File("registry.sqlite3"));
        settings = std::make_unique<COptions>(L"Software\\Qor Systems\\Kestra Reelforge\\40");
        SetOptions(settings.get());
        // The folder is named but not created, which leaves making it to the snapshot code.
        SetFolder(folder.File("shots"));
        SetAppShellServices(&shell);
        // The function objects capture the fixture and read its members when called, so a test may
        // change the answers after set-up.
        services.isExternal = [this](const CString&) { return external; };
        services.runMessageBox = [this](CCustomMsgBox& box) {
            caption = box.m_strCaption;
            text = box.m_strText;
            buttons = box.m_nButtonSet;
            size = box.m_nSizeClass;
            return answer;
        };
        // Really creates the file, because the search for the next free number looks at what
        // exists on disk.
        services.render = [this](const CString& path) {
            rendered.push_back(path);
            std::ofstream(path.ToUtf8()) << "png";
            return renders;
        };
    }
    // The global pointers go first, then the options, then the store they use; the temporary
    // folders are removed later with the members.
    void TearDown() override {
        SetAppShellServices(nullptr);
        SetOptions(nullptr);
        settings.reset();
        RegistryCloseStore();
    }
    void SetFolder(const std::string& path) {
        LockedHolderGuard<CSnapshotOptions> guard(settings->GetSnapshotOptions());
        guard.LockOptionsGroup()->snapshotFolder = CString(Utf8ToWide(path).c_str());
    }
    std::string Shot(int n) const {
        return folder.File("shots") + "/Snapshot_" + std::to_string(n) + ".png";
    }

    TempFolder registry;
    TempFolder folder;
    std::unique_ptr<ScopedEnv> env;
    std::unique_ptr<COptions> settings;
    RecordingShell shell;
    SnapshotServices services;
    bool external = false;
    int answer = IDNO;
    bool renders = true;
    std::vector<CString> rendered;
    CString caption, text;
    int buttons = -1, size = -1;
};

TEST_F(SnapshotTest, TheFirstFreeNumberIsTakenAndTheFileGoesToTheMediaBin) {
    CString path;
    ASSERT_TRUE(TakeSnapshotWith(services, path)) << "the folder is made";
    EXPECT_EQ(path.ToUtf8(), Shot(0));
    ASSERT_EQ(shell.imported.size(), 1u);
    EXPECT_EQ(shell.imported[0], path);
    EXPECT_EQ(shell.flags, 0) << "no drive question, no remembered folder";
    std::filesystem::remove(Shot(1)); // 0 exists; add 2
    // With 0 and 2 taken the next snapshot fills the gap at 1, and the one after it skips 2 and
    // gets 3.
    std::ofstream(Shot(2)) << "x";
    ASSERT_TRUE(TakeSnapshotWith(services, path));
    EXPECT_EQ(path.ToUtf8(), Shot(1));
    ASSERT_TRUE(TakeSnapshotWith(services, path));
    EXPECT_EQ(path.ToUtf8(), Shot(3));
    EXPECT_EQ(caption, CString()) << "no warning for a local folder";
}

TEST_F(SnapshotTest, AnExternalFolderAsksAndYesCancels) {
    external = true;
    answer = IDYES;
    CString path;
    // The text advises against such a drive, so Yes means following the advice: the call ends
    // before anything is rendered. No carries on with the snapshot.
    EXPECT_FALSE(TakeSnapshotWith(services, path));
    EXPECT_TRUE(rendered.empty());
    EXPECT_EQ(caption, CString(L"Kestra Reelforge 4"));
    EXPECT_EQ(buttons, CCustomMsgBox::kYesNo);
    EXPECT_EQ(size, 2);
    EXPECT_NE(text.str().find(L"avoid saving your Snapshots to a network or USB drive.\r\n\r\n"
                              L"To change your Snapshot Location"),
              std::wstring::npos);
    answer = IDNO;
    EXPECT_TRUE(TakeSnapshotWith(services, path)) << "No writes the file all the same";
}

TEST_F(SnapshotTest, FailuresWriteNothingAndAddNothing) {
    renders = false;
    CString path;
    EXPECT_FALSE(TakeSnapshotWith(services, path));
    EXPECT_TRUE(shell.imported.empty());
    renders = true;
    // Directories cannot be created under /proc, so the call fails before the renderer; the single
    // recorded path is from the failed render above.
    SetFolder("/proc/no-such-folder/shots");
    EXPECT_FALSE(TakeSnapshotWith(services, path));
    EXPECT_TRUE(rendered.size() == 1u) << "the folder cannot be made: nothing rendered";
}

// Separators have to go before the leading dots: "../../etc/pass" becomes "....etcpass" and then
// "etcpass". In the other order "/.." would end as "..", while here nothing is left and the
// default word is used.
TEST_F(SnapshotTest, TheFileWordLosesSeparatorsAndLeadingDots) {
    const struct Case {
        const char* file;
        const wchar_t* word;
    } cases[] = {
        {"[Menu]\nIDS_TOOLS_MENU_SNAPSHOT=Schnappschuss\n", L"Schnappschuss"},
        {"[Menu]\nIDS_TOOLS_MENU_SNAPSHOT=../../etc/pass\n", L"etcpass"},
        {"[Menu]\nIDS_TOOLS_MENU_SNAPSHOT=..\\\\x\n", L"x"},
        {"[Menu]\nIDS_TOOLS_MENU_SNAPSHOT=/..\n", L"Snapshot"},
    };
    for (const Case& c : cases) {
        const TestLanguageFile language(c.file);
        SetMultiLanguage(language.Module());
        EXPECT_EQ(SnapshotBaseName(), CString(c.word)) << c.file;
        // Detached inside the loop, since the language file is destroyed at the end of each pass.
        SetMultiLanguage(nullptr);
    }
    EXPECT_EQ(SnapshotBaseName(), CString(L"Snapshot"));
}

TEST(MountTableTest, EntriesMountsAndKinds) {
    const std::vector<MountEntry> mounts =
        ParseMountTable("/dev/sda1 / ext4 rw 0 0\n"
                        "server:/export /mnt/net nfs4 rw 0 0\n"
                        "/dev/sdb1 /media/u/My\\040Stick vfat rw 0 0\n"
                        "//host/share /mnt/share cifs rw 0 0\n");
    ASSERT_EQ(mounts.size(), 4u);
    // The table writes a space as the octal escape 040, which has to be decoded before paths are
    // compared.
    EXPECT_EQ(mounts[2].mountPoint, "/media/u/My Stick");
    const struct Case {
        const char* path;
        const char* mount;
        bool network;
    } cases[] = {{"/home/u/shots", "/", false},
                 {"/mnt/net/a/b", "/mnt/net", true},
                 {"/mnt/network", "/", false}, // a prefix of another name is not inside it
                 {"/media/u/My Stick/shots", "/media/u/My Stick", false},
                 {"/mnt/share", "/mnt/share", true}};
    // The longest mount point that ends on a path component wins: "/mnt/net/a/b" lies under both
    // "/" and "/mnt/net" and gets the second.
    for (const Case& c : cases) {
        const MountEntry* mount = FindMountOf(mounts, c.path);
        ASSERT_NE(mount, nullptr) << c.path;
        EXPECT_EQ(mount->mountPoint, c.mount);
        EXPECT_EQ(IsNetworkFileSystem(mount->type), c.network) << c.path;
    }
    EXPECT_FALSE(IsExternalDrivePath(CString()));
    EXPECT_FALSE(IsRemovableBlockDevice("/dev/null")) << "not a block device";
}

} // namespace
