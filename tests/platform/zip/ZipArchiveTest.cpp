/*
 * Checks packing and unpacking of zip archives against real files in a temporary folder that each
 * fixture test gets anew. Ordinary archives come from PackFiles; those with entries it is not
 * asked to make are written directly with libzip. A test unpacks into the target folder, then
 * looks at the status, the list of written files and what is on disk. The recurring rule is all or
 * nothing: a refused or failed unpack leaves the list empty and the target's earlier content as it
 * was.
 */
#include "platform/zip/ZipArchive.h"

#include "tests/platform/win/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <zip.h>

using namespace rf::zip;

namespace {

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the caller goes on.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every file below the folder, as paths relative to it.
std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        files.push_back(std::filesystem::relative(entry.path(), folder).string());
    // Directory iteration has no fixed order, so the names are sorted to compare with a
    // written-out list. Folders are listed as well as files.
    std::sort(files.begin(), files.end());
    return files;
}

struct RawEntry {
    std::string name;
    std::string bytes;
    bool link = false; // stored as a Unix symbolic link whose target is the bytes
};

// An archive with exactly these entry names, as a hostile tool could write it.
void WriteRawArchive(const std::string& path, const std::vector<RawEntry>& entries) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    for (const RawEntry& entry : entries) {
        // The last argument 0 leaves the bytes with the caller: libzip reads them as late as
        // zip_close, so the entries have to outlive that call.
        zip_source_t* source =
            zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, 0);
        ASSERT_GE(index, 0) << entry.name;
        // For a Unix entry the file mode sits in the upper 16 bits of the external attributes,
        // hence the shift; S_IFLNK there marks the entry as a link.
        if (entry.link)
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                             ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
    }
    // Closing is what writes the archive, so a failure in any entry's data can first show here.
    ASSERT_EQ(zip_close(archive), 0);
}

// Gives a test two sibling folders, the target and one outside it. Being siblings, they let
// "../outside" from the target name a real place, so a file that escapes would be seen there. The
// temporary folder removes both when the test object is destroyed.
class ZipArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(Folder());
        std::filesystem::create_directory(Outside());
    }
    std::string Folder() const { return temp.File("target"); }
    std::string Outside() const { return temp.File("outside"); }
    TempFolder temp;
};

// Names are judged part by part, with the backslash also taken as a separator. Empty parts, "."
// and ".." are refused, as are a leading separator, a drive prefix and a line break. A single
// trailing slash is allowed, since it marks a folder entry.
TEST(ZipEntryNames, OnlyRelativeNamesThatStayBelowTheFolderAreSafe) {
    const struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"project.rfpjx", true},
        {"media/clip.mp4", true},
        {"folder/", true},
        {"..data", true}, // dots inside a name climb nowhere
        {"", false},
        {"/etc/passwd", false},
        {"\\windows\\x", false},
        {"C:evil", false},
        {"../x", false},
        {"a/../../x", false},
        {"a\\..\\x", false},
        {"./x", false},
        {"a//b", false},
        {"a/./b", false},
        {"line\nbreak", false},
        {"..", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSafeEntryName(c.name), c.safe) << '"' << c.name << '"';
}

TEST_F(ZipArchiveTest, PacksAndUnpacksStoredAndDeflatedFilesByteForByte) {
    const std::string big(300000, 'x');
    std::string noise;
    // Gives values from 0 to 250, zeros and line breaks among them, so a text-mode or
    // zero-terminated copy would show. The largest product, 199999 * 7919, still fits a 32-bit
    // int.
    for (int i = 0; i < 200000; ++i)
        noise += static_cast<char>((i * 7919) % 251);
    WriteFile(temp.File("p.rfpjx"), big);
    WriteFile(temp.File("clip.mp4"), noise);
    const std::string zip = temp.File("out.zip");
    ASSERT_EQ(PackFiles(zip, {{temp.File("p.rfpjx"), "p.rfpjx", true},
                              {temp.File("clip.mp4"), "clip.mp4", false}}),
              ZipStatus::kOk);
    // Stored whole, the two files would need 500000 bytes. Staying under 300000 with a 200000-byte
    // clip means that the project's repeated bytes were compressed.
    EXPECT_LT(std::filesystem::file_size(zip), big.size()) << "the project was deflated";
    std::vector<std::string> written;
    ASSERT_EQ(UnpackArchive(zip, Folder(), written), ZipStatus::kOk);
    // The list holds full paths, in the order in which the files were packed.
    EXPECT_EQ(written, (std::vector<std::string>{Folder() + "/p.rfpjx", Folder() + "/clip.mp4"}));
    EXPECT_EQ(ReadFile(Folder() + "/p.rfpjx"), big);
    EXPECT_EQ(ReadFile(Folder() + "/clip.mp4"), noise);
}

TEST_F(ZipArchiveTest, UnpackedFilesKeepTheirPackedModificationTime) {
    WriteFile(temp.File("clip.mp4"), "clip");
    // A whole hour: the archive keeps times in two-second steps.
    const auto stamp = std::chrono::floor<std::chrono::hours>(
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(50));
    // Set after the file is written, since writing changes the time. Fifty hours back cannot be
    // mistaken for the time of unpacking.
    std::filesystem::last_write_time(temp.File("clip.mp4"), stamp);
    const std::string zip = temp.File("t.zip");
    ASSERT_EQ(PackFiles(zip, {{temp.File("clip.mp4"), "clip.mp4", false}}), ZipStatus::kOk);
    std::vector<std::string> written;
    ASSERT_EQ(UnpackArchive(zip, Folder(), written), ZipStatus::kOk);
    EXPECT_EQ(std::filesystem::last_write_time(Folder() + "/clip.mp4"), stamp);
}

TEST_F(ZipArchiveTest, AFailedPackLeavesThePreviousArchiveAndNoTemporaryFile) {
    const std::string zip = temp.File("out.zip");
    WriteFile(zip, "previous");
    WriteFile(temp.File("a.mp4"), "a");
    std::string cause;
    // The first file can be read and the second does not exist, so the failure concerns a pack
    // that has good input too.
    EXPECT_NE(PackFiles(zip,
                        {{temp.File("a.mp4"), "a.mp4", false},
                         {temp.File("missing.mp4"), "missing.mp4", false}},
                        &cause),
              ZipStatus::kOk);
    EXPECT_FALSE(cause.empty());
    EXPECT_EQ(ReadFile(zip), "previous");
    // The two folders come from SetUp and the two files from this test, so any leftover of the
    // pack would be an extra name.
    EXPECT_EQ(FilesBelow(temp.Path()),
              (std::vector<std::string>{"a.mp4", "out.zip", "outside", "target"}));
}

TEST_F(ZipArchiveTest, HostileArchivesAreRefusedWholeAndWriteNothingAnywhere) {
    // Each archive starts with a harmless entry: a refusal must come before anything is written.
    const struct Case {
        const char* what;
        std::vector<RawEntry> entries;
    } cases[] = {
        {"climbs out", {{"ok.txt", "ok"}, {"../outside/evil.txt", "evil"}}},
        {"climbs out deeper", {{"ok.txt", "ok"}, {"a/b/../../../outside/evil.txt", "evil"}}},
        {"absolute", {{"ok.txt", "ok"}, {"/tmp/rf-zip-evil.txt", "evil"}}},
        {"backslash climb", {{"ok.txt", "ok"}, {"..\\outside\\evil.txt", "evil"}}},
        {"link entry", {{"ok.txt", "ok"}, {"link", "../outside", true}}},
        {"link then through it", {{"link", "../outside", true}, {"link/evil.txt", "evil"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string zip = temp.File("hostile.zip");
        WriteRawArchive(zip, c.entries);
        std::vector<std::string> written;
        EXPECT_EQ(UnpackArchive(zip, Folder(), written), ZipStatus::kUnsafeEntry);
        EXPECT_TRUE(written.empty());
        // An empty target shows that even ok.txt, which precedes the bad entry in most cases, was
        // not left behind.
        EXPECT_TRUE(FilesBelow(Folder()).empty());
        EXPECT_TRUE(FilesBelow(Outside()).empty());
        EXPECT_FALSE(std::filesystem::exists("/tmp/rf-zip-evil.txt"));
    }
}

TEST_F(ZipArchiveTest, ALinkAlreadyInTheFolderIsNeverWrittenThrough) {
    std::filesystem::create_directory_symlink(Outside(), Folder() + "/media");
    // The link's target does not exist, so writing through it would create victim.txt in the
    // outside folder, where the check below would find it.
    std::filesystem::create_symlink(Outside() + "/victim.txt", Folder() + "/note.txt");
    const struct Case { const char* name; } cases[] = {{"media/evil.txt"}, {"note.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string zip = temp.File("hostile.zip");
        WriteRawArchive(zip, {{"ok.txt", "ok"}, {c.name, "evil"}});
        std::vector<std::string> written;
        EXPECT_EQ(UnpackArchive(zip, Folder(), written), ZipStatus::kUnsafeEntry);
        EXPECT_TRUE(FilesBelow(Outside()).empty());
        // Asked by name, because the two links stay in the target and a listing would not be
        // empty.
        EXPECT_FALSE(std::filesystem::exists(Folder() + "/ok.txt"));
    }
}

TEST_F(ZipArchiveTest, FoldersAreMadeAndExistingFilesReplacedOnlyWhenTheQuestionSaysSo) {
    WriteFile(Folder() + "/clip.mp4", "old");
    const std::string zip = temp.File("ok.zip");
    WriteRawArchive(zip, {{"sub/", ""}, {"sub/deep/x.png", "png"}, {"clip.mp4", "new"}});
    std::vector<std::string> asked;
    // Builds a question that notes the paths it was asked about and gives a fixed answer. The list
    // is captured by reference, so it has to outlive the question; the answer is copied.
    const auto answer = [&](bool yes) {
        return [&asked, yes](const std::vector<std::string>& existing) {
            asked = existing;
            return yes;
        };
    };
    std::vector<std::string> written;
    // An empty question counts as a refusal, just like one that answers no.
    for (const ReplaceQuestion& question : {ReplaceQuestion(), ReplaceQuestion(answer(false))}) {
        asked.clear();
        EXPECT_EQ(UnpackArchive(zip, Folder(), written, nullptr, question),
                  ZipStatus::kNotReplaced);
        EXPECT_EQ(ReadFile(Folder() + "/clip.mp4"), "old");
        // The folder "sub" is missing too: the refusal comes before any folder of the archive is
        // left in the target.
        EXPECT_EQ(FilesBelow(Folder()), std::vector<std::string>{"clip.mp4"});
        EXPECT_TRUE(written.empty());
    }
    // Holds the list from the loop's second round, the one with a real question. It names just the
    // file that already existed.
    EXPECT_EQ(asked, std::vector<std::string>{Folder() + "/clip.mp4"});
    ASSERT_EQ(UnpackArchive(zip, Folder(), written, nullptr, answer(true)), ZipStatus::kOk);
    EXPECT_EQ(ReadFile(Folder() + "/sub/deep/x.png"), "png");
    EXPECT_EQ(ReadFile(Folder() + "/clip.mp4"), "new");
    // Two files were written; the "sub/" entry and the folder "sub/deep", which has no entry of
    // its own, are not counted.
    EXPECT_EQ(written.size(), 2u);
    EXPECT_EQ(FilesBelow(Folder()),
              (std::vector<std::string>{"clip.mp4", "sub", "sub/deep", "sub/deep/x.png"}))
        << "nothing of the unpack's own folder stays";
}

TEST_F(ZipArchiveTest, AnArchiveThatUnpacksToFarMoreThanItsSizeIsRefused) {
    const std::string zip = temp.File("bomb.zip");
    WriteRawArchive(zip, {{"a.txt", "small"}, {"zeros.bin", std::string(200000, '\0')}});
    std::vector<std::string> written;
    std::string cause;
    // The small limits refuse the archive. The cause gives the total of both entries: 5 bytes of
    // "small" plus 200000 zeros.
    EXPECT_EQ(UnpackArchive(zip, Folder(), written, &cause, {}, UnpackLimits{10, 1000}),
              ZipStatus::kTooLarge);
    EXPECT_NE(cause.find("200005 bytes"), std::string::npos) << cause;
    EXPECT_TRUE(FilesBelow(Folder()).empty());
    // The same archive within the default limits unpacks.
    EXPECT_EQ(UnpackArchive(zip, Folder(), written), ZipStatus::kOk);
    EXPECT_EQ(written.size(), 2u);
}

TEST_F(ZipArchiveTest, MissingFolderOrArchiveAndATruncatedArchiveFail) {
    std::vector<std::string> written;
    WriteFile(temp.File("a.txt"), std::string(5000, 'a'));
    const std::string zip = temp.File("a.zip");
    ASSERT_EQ(PackFiles(zip, {{temp.File("a.txt"), "a.txt", false}}), ZipStatus::kOk);
    // A missing target folder is reported and not created.
    EXPECT_EQ(UnpackArchive(zip, temp.File("absent"), written), ZipStatus::kFolderMissing);
    EXPECT_EQ(UnpackArchive(temp.File("absent.zip"), Folder(), written), ZipStatus::kCannotOpen);
    const std::string bytes = ReadFile(zip);
    // A zip keeps its directory at the end, so the first half of the file has lost the part needed
    // to open it.
    WriteFile(temp.File("cut.zip"), bytes.substr(0, bytes.size() / 2));
    EXPECT_EQ(UnpackArchive(temp.File("cut.zip"), Folder(), written), ZipStatus::kCannotOpen);
    EXPECT_TRUE(written.empty());
    EXPECT_TRUE(FilesBelow(Folder()).empty());
}

TEST_F(ZipArchiveTest, AnEntryThatFailsItsChecksumTakesBackWhatTheUnpackWrote) {
    WriteFile(temp.File("first.txt"), "first entry");
    WriteFile(temp.File("second.txt"), "SECOND-ENTRY-BYTES");
    const std::string zip = temp.File("a.zip");
    // Packed without compression, so the second file's text stands as it is in the archive and can
    // be found there.
    ASSERT_EQ(PackFiles(zip, {{temp.File("first.txt"), "first.txt", false},
                              {temp.File("second.txt"), "second.txt", false}}),
              ZipStatus::kOk);
    std::string bytes = ReadFile(zip);
    const size_t at = bytes.find("SECOND-ENTRY-BYTES");
    ASSERT_NE(at, std::string::npos);
    // One letter changes and the length does not, so sizes and offsets still match and the archive
    // opens; the mismatch shows when the entry's data is checked against its checksum.
    bytes[at] = 's';
    WriteFile(zip, bytes);
    // A file of the first entry's name, which the user agreed to replace, survives the failure.
    WriteFile(Folder() + "/first.txt", "mine");
    std::vector<std::string> written;
    std::string cause;
    EXPECT_EQ(UnpackArchive(zip, Folder(), written, &cause,
                            [](const std::vector<std::string>&) { return true; }),
              ZipStatus::kExtractFailed);
    EXPECT_FALSE(cause.empty());
    // The first entry is intact, yet it is not reported as written, because the failure of the
    // second undoes the whole unpack.
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(FilesBelow(Folder()), std::vector<std::string>{"first.txt"});
    EXPECT_EQ(ReadFile(Folder() + "/first.txt"), "mine");
}

} // namespace
