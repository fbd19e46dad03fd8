/*
 * Tests bringing media files into the current document's Media Bin, both by a direct import call
 * and by drag and drop. The fixture installs an options object and a document as the globals the
 * import works on, and gives the application object a drive list built from a private mount table.
 * A test creates files on the mounted disk or stick, queues an answer for the message box it
 * expects, and imports. The outcome is then read from the bin's count, the texts of the boxes
 * shown and the folder stored in the advanced options.
 */
#include "app/MediaImport.h"

#include "app/ReelforgeApp.h"
#include "document/CurrentDocument.h"
#include "document/MediaInfoManager.h"
#include "document/TDocument.h"
#include "platform/mfc/DragDrop.h"
#include "platform/mfc/WindowClass.h"
#include "platform/mfc/Wnd.h"
#include "settings/AdvancedOptions.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"
#include "tests/app/AnsweredBoxes.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/shell/MountFixture.h"

#include <gtest/gtest.h>

namespace {

class MediaImport : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        rf::mfc::test::ClearAnswers();
        folders = std::make_unique<AppFolders>();
        options = std::make_unique<COptions>(kProgramKey);
        SetOptions(options.get());
        app = std::make_unique<CReelforgeApp>();
        app->m_driveList = std::make_unique<CDriveList>();
        // The list is filled from the fixture's mount table, so which paths count as external does
        // not depend on the drives of the machine running the test.
        RefreshDriveList(*app->m_driveList, mounts.table, mounts.SysRoot());
        document = std::make_unique<CTDocument>();
        SetCurrentDocument(document.get());
    }
    void TearDown() override {
        rf::mfc::test::ClearAnswers();
        // Teardown runs opposite to SetUp. The global pointer is cleared first so that it does not
        // outlive the document.
        SetCurrentDocument(nullptr);
        // The manager is reached through the document, so its workers have to be stopped before
        // the document is reset.
        document->GetMediaInfoManager()->StopWorkers();
        document.reset();
        app.reset();
        SetOptions(nullptr);
        options.reset();
        folders.reset();
        WindowTest::TearDown();
    }
    // Takes a COptions getter as a member pointer and holds the group's lock for the length of the
    // callback. If the group cannot be locked, the callback is skipped. The group pointer must not
    // be kept after the callback returns.
    template <typename Group, typename Use>
    void With(LockedHolderHandle (COptions::*holder)(), Use&& use) {
        LockedHolderGuard<Group> guard((options.get()->*holder)());
        if (Group* group = guard.LockOptionsGroup())
            use(*group);
    }
    void SetCapacity(int capacity) {
        With<CGenericOptions>(&COptions::GetGenericOptions,
                              [&](CGenericOptions& g) { g.mediaBinCapacity = capacity; });
    }
    CString ImportFolder() {
        CString folder;
        With<CAdvancedOptions>(&COptions::GetAdvancedOptions,
                               [&](CAdvancedOptions& a) { folder = a.importMediaFolder; });
        return folder;
    }
    int Count() const { return document->GetMediaInfoManager()->GetCount(); }
    // Creates the file as well as naming it. Tests that need a missing path or a directory build
    // the path from mounts.Disk() instead.
    CString OnDisk(const std::string& name) {
        return Wide(MountFixture::Touch(mounts.Disk() + "/" + name));
    }
    CString OnStick(const std::string& name) {
        return Wide(MountFixture::Touch(mounts.Stick() + "/" + name));
    }

    MountFixture mounts;
    std::unique_ptr<AppFolders> folders;
    std::unique_ptr<COptions> options;
    std::unique_ptr<CReelforgeApp> app;
    std::unique_ptr<CTDocument> document;
    AnsweredBoxes boxes;
};

TEST_F(MediaImport, MoreFilesThanTheBinHoldsAreRefusedWholeWithTheCapacityInTheMessage) {
    SetCapacity(3);
    ASSERT_TRUE(ImportMediaFiles({OnDisk("a.mp4"), OnDisk("b.mp4")}, 0, 0, 1));
    boxes.Answer(IDOK);
    // 2 in the bin + 2 new = 4 > 3.
    EXPECT_FALSE(ImportMediaFiles({OnDisk("c.mp4"), OnDisk("d.mp4")}, 0, 0, 1));
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(boxes.shown, std::vector<std::string>{
                               "Dragging more than 3 files into the Media Bin is not supported."});
    // 2 + 1 = 3 equals the capacity, so the limit is inclusive. The file was also part of the
    // refused batch, which does not stop it from being added now.
    EXPECT_TRUE(ImportMediaFiles({OnDisk("c.mp4")}, 0, 0, 1)) << "exactly full is allowed";
    EXPECT_EQ(Count(), 3);
}

TEST_F(MediaImport, OneQuestionForFilesOnAStickWhoseYesCancelsAndWhoseNoImportsAll) {
    // Stick files stand on both sides of a local one, so a question per file would show up as more
    // than one box.
    const std::vector<CString> files = {OnStick("s.mp4"), OnDisk("d.mp4"), OnStick("t.mp4")};
    const CString folderBefore = ImportFolder();
    boxes.Answer(IDYES);
    // The third argument asks for the folder to be remembered, the fourth for the external drive
    // check. Yes to the question means cancel here, hence the false result.
    EXPECT_FALSE(ImportMediaFiles(files, 0, 1, 1));
    EXPECT_EQ(Count(), 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].find("network or USB drive.\r\n\r\nFirst, download"),
              std::string::npos);
    EXPECT_EQ(ImportFolder(), folderBefore) << "nothing imported, nothing remembered";

    boxes.Answer(IDNO);
    EXPECT_TRUE(ImportMediaFiles(files, 0, 1, 1));
    EXPECT_EQ(Count(), 3);
    // The list of shown boxes adds up over both calls: one question each.
    EXPECT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(ImportFolder(), Wide(mounts.Stick()));
}

TEST_F(MediaImport, NoQuestionForLocalFilesOrWhenTheCallerSkipsTheCheck) {
    EXPECT_TRUE(ImportMediaFiles({OnDisk("d.mp4")}, 0, 0, 1));
    // A stick file passes without a question because the last argument is 0.
    EXPECT_TRUE(ImportMediaFiles({OnStick("s.mp4")}, 0, 0, 0));
    // This call only decides whether to go on. It adds nothing, so the count below stays at 2.
    EXPECT_TRUE(ConfirmExternalDriveImport({OnDisk("e.mp4")}));
    EXPECT_EQ(Count(), 2);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(MediaImport, AnUnusableFileIsReportedOnceAndTheOthersAreAdded) {
    const CString broken = Wide(mounts.Disk() + "/broken.mp4");
    std::filesystem::create_directory(WideToUtf8(broken.str())); // no regular file
    boxes.Answer(IDOK);
    // One rejected file out of three does not fail the call: the result is true as long as
    // something was added.
    EXPECT_TRUE(ImportMediaFiles({OnDisk("a.mp4"), broken, OnDisk("c.png")}, 0, 0, 1));
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"Cannot load one or more media files because "
                                                    "of unsupported file type or missing codec."
                                                    "\r\n\r\nbroken.mp4: not a readable file"});
}

TEST_F(MediaImport, OneMessageNamesEveryFileLeftOutWithItsReason) {
    const CString folder = Wide(mounts.Disk() + "/folder.mov");
    std::filesystem::create_directory(WideToUtf8(folder.str()));
    boxes.Answer(IDOK);
    // Each rejected file has a different reason, and the message lists them in input order.
    // gone.flac is never created.
    EXPECT_TRUE(ImportMediaFiles({OnDisk("notes.txt"), OnDisk("a.webm"), folder,
                                  Wide(mounts.Disk() + "/gone.flac"), OnDisk("b.tiff")},
                                 0, 0, 1));
    EXPECT_EQ(Count(), 2) << "the WebM and the TIFF";
    EXPECT_EQ(boxes.shown,
              std::vector<std::string>{"Cannot load one or more media files because of "
                                       "unsupported file type or missing codec.\r\n"
                                       "\r\nnotes.txt: not a video, audio or image format"
                                       "\r\nfolder.mov: not a readable file"
                                       "\r\ngone.flac: the file does not exist"});
}

TEST_F(MediaImport, TheFirstFilesFolderIsRememberedOnlyWhenSomethingWasUsable) {
    const CString missing = Wide(mounts.Disk() + "/sub/gone.mp4");
    const struct Case {
        const char* what;
        std::vector<CString> files;
        int remember;
        CString expected;
    } cases[] = {
        {"not asked", {OnDisk("a.mp4")}, 0, L""},
        {"all rejected", {missing}, 1, L""},
        {"first rejected", {missing, OnDisk("b.mp4")}, 1, Wide(mounts.Disk() + "/sub")},
        {"asked", {OnDisk("c.mp4")}, 1, Wide(mounts.Disk())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the two cases that start with the missing file raise a box, so only they get an
        // answer.
        if (c.files.front() == missing)
            boxes.Answer(IDOK); // the unsupported message
        // Cleared for each case, so a folder remembered by an earlier one cannot pass for this
        // one's result.
        With<CAdvancedOptions>(&COptions::GetAdvancedOptions,
                               [](CAdvancedOptions& a) { a.importMediaFolder = L""; });
        ImportMediaFiles(c.files, 0, c.remember, 0);
        EXPECT_EQ(ImportFolder(), c.expected);
    }
}

TEST_F(MediaImport, DroppingFilesTheBinHoldsImportsNothingAndShowsNothing) {
    const CString a = OnDisk("a.mp4");
    const CString b = OnDisk("b.wav");
    ASSERT_TRUE(ImportMediaFiles({a, b}, 0, 0, 0));
    EXPECT_FALSE(ImportDroppedFiles({a, b}, 0, CPoint(0, 0)));
    // Files already in the bin are dropped from the list: of a.mp4 and c.jpg only c.jpg is new,
    // which takes the count from 2 to 3.
    EXPECT_TRUE(ImportDroppedFiles({a, OnDisk("c.jpg")}, 0, CPoint(0, 0)));
    EXPECT_EQ(Count(), 3);
    EXPECT_TRUE(boxes.shown.empty());
    // The file is new to the bin, so the refusal comes from the second argument, which marks a
    // drop on the timeline.
    EXPECT_FALSE(ImportDroppedFiles({OnDisk("d.mp4")}, 1, CPoint(5, 5)));
    EXPECT_EQ(Count(), 3) << "a timeline drop is the timeline's";
}

// Hovering and dropping ask the same filter. While hovering the file list is thrown away and only
// the effect counts; the drop keeps it.
class DropCollector : public COleDropTarget {
public:
    DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint) override {
        return Effect(data);
    }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD, CPoint) override {
        return Effect(data);
    }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) override {
        // Emptied first so that the list holds the latest drop only.
        files.clear();
        return GetDroppedMediaFiles(data, files);
    }
    DROPEFFECT Effect(COleDataObject* data) {
        std::vector<CString> ignored;
        return GetDroppedMediaFiles(data, ignored) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    std::vector<CString> files;
};

TEST_F(MediaImport, ADesktopDropKeepsTheMediaFilesOfAnyPathLength) {
    CWnd target;
    ASSERT_TRUE(target.CreateEx(0, AfxRegisterWndClass(0), L"bin", WS_POPUP | WS_VISIBLE,
                                CRect(0, 0, 100, 100), nullptr, 0));
    DropCollector collector;
    ASSERT_TRUE(collector.Register(&target));
    // 1 + 300 + 9 = 310 characters. The upper-case extension also has to be accepted.
    const std::wstring deep = L"/" + std::wstring(300, L'd') + L"/clip.MP4"; // over 260
    const POINT at{50, 50};
    EXPECT_EQ(rf::mfc::test::DropFilesOn(target.GetSafeHwnd(), at,
                                         {L"/a/notes.txt", deep, L"/a/song.mp3"}),
              DROPEFFECT_COPY);
    EXPECT_EQ(collector.files, (std::vector<CString>{CString(deep.c_str()), L"/a/song.mp3"}));
    EXPECT_EQ(rf::mfc::test::DropFilesOn(target.GetSafeHwnd(), at, {L"/a/notes.txt"}),
              DROPEFFECT_NONE);
    EXPECT_FALSE(GetDroppedMediaFiles(nullptr, collector.files));
    // The registration is tied to the window, so it is revoked while the window still exists.
    collector.Revoke();
    target.DestroyWindow();
}

} // namespace
