/*
 * Checks how the program sorts its arguments into one project path and a list of media paths, and
 * how the queries on that record answer. The fixture makes real files, because the parser drops
 * paths that do not exist, and Args puts a program path in front, since the parser is given a
 * whole argument vector. In the record, kinds adds 1 for a project and 2 for media. Later tests
 * try the extension check and the queries without files on disk.
 */
#include "app/CommandLine.h"

#include "tests/platform/win/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

class CommandLineTest : public ::testing::Test {
protected:
    // An empty file of that name in the test's folder; its path as the program would get it.
    std::wstring Make(const std::string& name) {
        // The temporary stream closes at the end of the statement, so the file exists when its
        // path is returned. A folder in the name must be there already, hence MakeFolder before
        // Make in the test of dotted folders.
        std::ofstream(m_folder.File(name)).put('x');
        return Path(name);
    }
    std::wstring MakeFolder(const std::string& name) {
        std::filesystem::create_directories(m_folder.File(name));
        return Path(name);
    }
    std::wstring Path(const std::string& name) const {
        return CString(m_folder.File(name).c_str()).str();
    }
    // Takes the list by value, so putting the program path in front leaves the caller's list
    // alone.
    static std::vector<std::wstring> Args(std::vector<std::wstring> rest) {
        rest.insert(rest.begin(), L"/opt/reelforge/reelforge");
        return rest;
    }

    TempFolder m_folder;
};

std::vector<std::wstring> Strings(const std::vector<CString>& paths) {
    std::vector<std::wstring> out;
    for (const CString& p : paths)
        out.push_back(p.str());
    return out;
}

} // namespace

TEST_F(CommandLineTest, NoArgumentsFindNothing) {
    CommandLineFiles files;
    // Leftovers are planted first: a record used before must come back cleared, even when nothing
    // is found.
    files.hasFiles = 1;
    files.fromRecovery = 1;
    files.mediaPaths.push_back(L"stale");
    EXPECT_FALSE(ParseAppCommandLine(files, Args({})));
    EXPECT_EQ(files.hasFiles, 0);
    EXPECT_EQ(files.fromRecovery, 0);
    EXPECT_TRUE(files.mediaPaths.empty());
    // An empty vector lacks even the program path, so the parser may not count on a first element.
    EXPECT_FALSE(ParseAppCommandLine(files, {}));
}

TEST_F(CommandLineTest, KindsOfTheArguments) {
    const std::wstring project = Make("a.rfpjx");
    const std::wstring legacy = Make("old.rfpj");
    const std::wstring clip = Make("clip.MP4");
    const std::wstring song = Make("song.m4a");
    const std::wstring photo = Make("photo.Heic");
    // With clip, project and photo, kinds is 1 + 2 = 3. The mixed case of MP4 and Heic shows that
    // extensions are matched without regard to case.
    const struct {
        const char* label;
        std::vector<std::wstring> args;
        bool result;
        int kinds;
        std::wstring project;
        std::vector<std::wstring> media;
    } cases[] = {
        {"project only", {project}, true, 1, project, {}},
        {"legacy project", {legacy}, true, 1, legacy, {}},
        {"media only", {clip, song}, true, 2, L"", {clip, song}},
        {"both", {clip, project, photo}, true, 3, project, {clip, photo}},
        // The first project wins, whatever its kind; later ones are ignored.
        {"two projects", {legacy, project, song}, true, 3, legacy, {song}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CommandLineFiles files;
        EXPECT_EQ(ParseAppCommandLine(files, Args(c.args)), c.result);
        EXPECT_EQ(files.hasFiles, 1);
        EXPECT_EQ(files.kinds, c.kinds);
        EXPECT_EQ(files.projectPath.str(), c.project);
        EXPECT_EQ(Strings(files.mediaPaths), c.media);
        EXPECT_EQ(files.fromRecovery, 0);
    }
}

TEST_F(CommandLineTest, FirstProjectOnlyWithCaseOfExtensions) {
    const std::wstring a = Make("A.RFPJX");
    const std::wstring b = Make("B.rfpj");
    CommandLineFiles files;
    ASSERT_TRUE(ParseAppCommandLine(files, Args({a, b})));
    EXPECT_EQ(files.projectPath.str(), a);
    // The second project does not slip in as media, and its legacy extension has no effect on the
    // queries, which look at the kept path.
    EXPECT_TRUE(files.mediaPaths.empty());
    EXPECT_TRUE(CommandLineHasProject(files));
    EXPECT_FALSE(CommandLineHasLegacyProject(files));
    EXPECT_TRUE(files.IsProjectOnly());
}

TEST_F(CommandLineTest, MissingPathsAndUnknownFilesAreIgnored) {
    const std::wstring notes = Make("notes.txt");
    const std::wstring bare = Make("README");
    const std::wstring clip = Make("clip.mp4");
    // Path names these two without creating them, so their fitting extensions do not help: a path
    // has to exist to be taken.
    const std::wstring missingProject = Path("missing.rfpjx");
    const std::wstring missingClip = Path("gone.mp4");
    CommandLineFiles files;
    ASSERT_TRUE(ParseAppCommandLine(files, Args({missingProject, notes, bare, clip, missingClip})));
    EXPECT_EQ(files.kinds, kCommandLineKindMedia);
    EXPECT_TRUE(files.projectPath.IsEmpty());
    EXPECT_EQ(Strings(files.mediaPaths), std::vector<std::wstring>{clip});
    EXPECT_FALSE(CommandLineHasProject(files));
    EXPECT_FALSE(files.IsProjectOnly());
}

TEST_F(CommandLineTest, NothingUsableLeavesTheRecordEmpty) {
    const std::wstring notes = Make("notes.txt");
    CommandLineFiles files;
    // Three ways to be unusable: an extension that is not supported, a project that does not
    // exist, and an empty argument.
    EXPECT_FALSE(ParseAppCommandLine(files, Args({notes, Path("gone.rfpjx"), L""})));
    EXPECT_EQ(files.hasFiles, 0);
    EXPECT_EQ(files.kinds, 0);
    EXPECT_TRUE(files.projectPath.IsEmpty());
    EXPECT_TRUE(files.mediaPaths.empty());
}

TEST_F(CommandLineTest, FoldersCountAsExistingAndDotsInFoldersAreNoExtension) {
    // An existing folder with a project extension is taken as the project, as a file would be.
    const std::wstring folderProject = MakeFolder("folder.rfpjx");
    MakeFolder("my.videos");
    // The last dot of this path is in the folder's name. A dot before the last separator starts no
    // extension, so the file is ignored, while take.mov in the same folder is media.
    const std::wstring noExtension = Make("my.videos/clip");
    const std::wstring inDotted = Make("my.videos/take.mov");
    CommandLineFiles files;
    ASSERT_TRUE(ParseAppCommandLine(files, Args({noExtension, folderProject, inDotted})));
    EXPECT_EQ(files.kinds, 3);
    EXPECT_EQ(files.projectPath.str(), folderProject);
    EXPECT_EQ(Strings(files.mediaPaths), std::vector<std::wstring>{inDotted});
}

TEST_F(CommandLineTest, MediaKeepCommandLineOrder) {
    const std::wstring one = Make("1.wav");
    const std::wstring two = Make("2.JPG");
    const std::wstring three = Make("3.m2ts");
    const std::wstring project = Make("p.rfpjx");
    CommandLineFiles files;
    // The file given twice stays in the list twice; the project is taken out without disturbing
    // the order of the rest.
    ASSERT_TRUE(ParseAppCommandLine(files, Args({three, one, project, two, one})));
    EXPECT_EQ(Strings(files.mediaPaths), (std::vector<std::wstring>{three, one, two, one}));
}

TEST(CommandLine, SupportedMediaExtensions) {
    // The extension comes without its dot and must match as a whole. Entries such as mp, JPG; and
    // a lone ; would pass a substring search in a semicolon-separated list, and must fail here.
    const struct {
        const wchar_t* extension;
        bool supported;
    } cases[] = {
        {L"JPG", true},  {L"jpeg", true},  {L"Png", true},  {L"bmp", true},  {L"gif", true},
        {L"HEIC", true}, {L"wma", true},   {L"mp3", true},  {L"WAV", true},  {L"aac", true},
        {L"ac3", true},  {L"ogg", true},   {L"M4A", true},  {L"avi", true},  {L"mp4", true},
        {L"mpg", true},  {L"MPEG", true},  {L"wmv", true},  {L"flv", true},  {L"mov", true},
        {L"ts", true},   {L"mts", true},   {L"m2ts", true}, {L"asf", true},  {L"m4v", true},
        {L"DNG", true},  {L"cr2", true},   {L"nef", true},  {L"ARW", true},  {L"x3f", true},
        {L"", false},    {L".mp4", false}, {L"mp", false},  {L"txt", false}, {L"JPG;", false},
        {L"mkv", true},  {L"WebM", true},  {L"flac", true}, {L"opus", true}, {L"oga", true},
        {L"tif", true},  {L"TIFF", true},  {L"webp", true}, {L"svg", false}, {L"rfpjx", false},
        {L";", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSupportedMediaExtension(c.extension), c.supported)
            << CString(c.extension).ToUtf8();
}

TEST(CommandLine, ProjectQueriesFollowTheRecord) {
    // IsProjectOnly needs hasFiles, kinds equal to 1 and a path, but does not look at the
    // extension, as a.json shows; the other two queries do. The paths need not exist.
    const struct {
        const char* label;
        int hasFiles, kinds;
        const wchar_t* project;
        bool hasProject, hasLegacy, projectOnly;
    } cases[] = {
        {"project", 1, 1, L"/p/a.rfpjx", true, false, true},
        {"legacy", 1, 1, L"/p/a.RFPJ", false, true, true},
        {"project and media", 1, 3, L"/p/a.rfpjx", true, false, false},
        {"not started from files", 0, 1, L"/p/a.rfpjx", false, false, false},
        {"media only", 1, 2, L"", false, false, false},
        {"no path", 1, 1, L"", false, false, false},
        {"other extension", 1, 1, L"/p/a.json", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CommandLineFiles files;
        files.hasFiles = c.hasFiles;
        files.kinds = c.kinds;
        files.projectPath = c.project;
        EXPECT_EQ(CommandLineHasProject(files), c.hasProject);
        EXPECT_EQ(CommandLineHasLegacyProject(files), c.hasLegacy);
        EXPECT_EQ(files.IsProjectOnly(), c.projectOnly);
    }
}

TEST(CommandLine, TheProgramsOwnArgumentsNameNoFiles) {
    // The test program is started with options only (or none), never with media files.
    CommandLineFiles files;
    // Without a vector the parser reads the process's own command line, so the result depends on
    // how the test program is started.
    EXPECT_FALSE(ParseAppCommandLine(files));
    EXPECT_EQ(files.hasFiles, 0);
}
