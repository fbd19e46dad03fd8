/*
 * Checks that saving a project writes the whole document or leaves the old file as it was. The
 * fixture makes one document current, and WriteProjectFile saves it with two switches, zip copy
 * and auto-save. The tests compare the file with WriteProjectText, the document's new and modified
 * flags, and the change messages that reach the main window. Saves that need other rights, a file
 * size limit or a kill run in a helper process, so that the test process keeps its own rights and
 * limits.
 */
#include "app/ProjectWriter.h"

#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/ProjectFile.h"
#include "document/TDocument.h"
#include "editing/Command.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinApp.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace {

// The names in the folder: a failed or finished save leaves no file of its own behind.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted to compare with a literal
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

class ProjectWriter : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        InstallElementFactories();
        ASSERT_TRUE(main.CreatePopup({0, 0, 200, 100}));
        app.m_pMainWnd = &main;
        document.NewDocument();
        // A plain save must have a set flag to clear, and the other saves must have one to leave
        // alone.
        document.SetModified(1);
        SetCurrentDocument(&document);
        path = folders.File("project.rfpjx");
    }
    void TearDown() override {
        // The global pointers are dropped before the document and the window they refer to are
        // destroyed.
        SetCurrentDocument(nullptr);
        app.m_pMainWnd = nullptr;
        main.DestroyWindow();
        WindowTest::TearDown();
    }
    int Posts() {
        // Posted messages are counted only once they are delivered. Clearing the log afterwards
        // makes each call count from the previous one.
        rf::mfc::test::PumpMessages();
        const int posts = main.Count(kMsgDocumentChanged);
        main.log.clear();
        return posts;
    }

    // Declared first, so the folders exist before the other members and outlive them.
    AppFolders folders;
    CWinApp app{L"test_app"};
    RecordingWnd main;
    CTDocument document;
    std::string path;
};

TEST_F(ProjectWriter, ASaveWritesTheProjectTextAndOnlyThenClearsTheFlags) {
    ASSERT_TRUE(WriteProjectFile(CString(path.c_str()), 0, 0));
    EXPECT_EQ(ReadAll(path), WriteProjectText(document, 0, 0));
    EXPECT_EQ(document.IsNew(), 0);
    EXPECT_EQ(document.IsModified(), 0);
    EXPECT_EQ(Posts(), 1);
    Json::Value root;
    ASSERT_TRUE(ReadProjectJson(CString(path.c_str()), root));
    EXPECT_EQ(root, BuildProjectJson(document, 0, 0));
    EXPECT_EQ(Names(folders.File("")),
              (std::vector<std::string>{"cache", "data", "project.rfpjx", "run", "tmp"}));
}

TEST_F(ProjectWriter, AutoSavesAndZipCopiesLeaveTheFlagsAlone) {
    const struct {
        const char* what;
        int isZip;
        int isAutoSave;
    } cases[] = {{"auto-save", 0, 1}, {"zip copy", 1, 0}};
    // Both cases share one document and path: the second replaces the first's file and still finds
    // both flags at 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteProjectFile(CString(path.c_str()), c.isZip, c.isAutoSave));
        Json::Value root;
        ASSERT_TRUE(ReadProjectJson(CString(path.c_str()), root));
        EXPECT_EQ(root["projectsetting"]["iszip"], c.isZip);
        EXPECT_EQ(root["projectsetting"]["isautosave"], c.isAutoSave);
        EXPECT_EQ(document.IsNew(), 1);
        EXPECT_EQ(document.IsModified(), 1);
        EXPECT_EQ(Posts(), 0);
    }
}

TEST_F(ProjectWriter, ReplacingAFileKeepsItsMode) {
    std::ofstream(path) << "old";
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(WriteProjectFile(CString(path.c_str()), 0, 0));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits: a regular file's 0100640 becomes 0640.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadAll(path), WriteProjectText(document, 0, 0));
}

TEST_F(ProjectWriter, AFailedSaveLeavesTheOldFileAndTheFlags) {
    const std::string old = "the last good save";
    std::filesystem::create_directory(folders.File("folder"));
    std::filesystem::create_directory(folders.File("locked"));
    // The text goes in before the mode is set, since 0444 would refuse an ordinary user's write.
    const auto oldFile = [&](const std::string& name, mode_t mode) {
        const std::string file = folders.File(name);
        std::ofstream(file) << old;
        chmod(file.c_str(), mode);
        return file;
    };
    const struct {
        const char* what;
        std::string path;
        bool oldFileStays;
        std::vector<std::string> child; // the save runs in the helper when not empty
    } cases[] = {
        {"a missing folder", folders.File("missing/project.rfpjx"), false, {}},
        {"a read-only file", oldFile("readonly.rfpjx", 0444), true, {}},
        {"a folder in its place", folders.File("folder"), false, {}},
        {"a read-only folder", oldFile("locked/project.rfpjx", 0644), true, {"unprivileged"}},
        {"a write that fails", oldFile("limited.rfpjx", 0644), true, {"file-limit", "4096"}},
    };
    // The helper's user may pass the folders on the way but not write the locked one.
    chmod(folders.File("").c_str(), 0755);
    // Locked only after the table has put its old file there.
    chmod(folders.File("locked").c_str(), 0555);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.child.empty()) {
            EXPECT_FALSE(WriteProjectFile(CString(c.path.c_str()), 0, 0));
            EXPECT_EQ(document.IsNew(), 1);
            EXPECT_EQ(document.IsModified(), 1);
            EXPECT_EQ(Posts(), 0);
        } else {
            // The helper expects role, path, then the rest, for example "file-limit", the path,
            // "4096". It returns 1 if the save succeeded and 2 if a flag changed.
            std::vector<std::string> arguments = {RF_TEST_SAVE_CHILD, c.child[0], c.path};
            arguments.insert(arguments.end(), c.child.begin() + 1, c.child.end());
            EXPECT_EQ(RunChildServing(arguments), 0) << "the helper saw the save succeed";
        }
        if (c.oldFileStays) {
            EXPECT_EQ(ReadAll(c.path), old);
        }
        // The missing folder has nothing to list, and iterating over it would throw.
        const std::string folder = std::filesystem::path(c.path).parent_path();
        if (!std::filesystem::is_directory(folder))
            continue;
        for (const std::string& name : Names(folder)) {
            EXPECT_NE(name[0], '.') << "a temporary file stayed: " << name;
        }
    }
    // An ordinary user can't delete the file inside while the folder is 0555. The loop uses
    // EXPECT, not ASSERT, so a failed check still gets here.
    chmod(folders.File("locked").c_str(), 0755);
}

// Each kill leaves a whole project: the old save or the new one.
TEST(ProjectWriterKill, AKillDuringASaveLeavesTheLastGoodFile) {
    AppFolders folders;
    const std::string path = folders.File("project.rfpjx");
    // The helper saves 1000 and 1001 tracks in turn, so the count in the surviving file tells
    // which save wrote it.
    const int tracks = 1000;
    KillPlan plan;
    plan.rounds = 20;
    // From the first of the saves: several of them, each killed at a random point.
    plan.minMs = 0;
    plan.maxMs = 600;
    KillSavesAtRandomMoments("save", path, path, tracks, plan);
}

} // namespace
