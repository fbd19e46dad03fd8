// The file image source: what it maps, what it refuses without opening, shortcuts, the byte
// order, the available count, views that shrink, and a file shortened while it is mapped.
#include "develop/ImageSource.h"

#include "platform/win/CrashGuard.h"
#include "platform/win/FileMapping.h"
#include "platform/win/TextConversion.h"
#include "tests/platform/win/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test writes its own small files into a temporary folder and drives a FileImageSource
// through Open, its queries and Close, checking what the mapping reports at each stage. Expected
// values come from the bytes just written. Google Test builds a new fixture object for each test,
// so names such as "pipe" can be used again in another test.
class ImageSourceTest : public ::testing::Test {
protected:
    // The unnamed stream is destroyed at the end of its statement, which flushes and closes the
    // file. The whole content is therefore on disk before a caller gets the path and maps it.
    std::wstring Write(const std::string& name, const std::string& bytes) {
        const std::string path = m_folder.File(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return Utf8ToWide(path);
    }

    TempFolder m_folder;
};

TEST_F(ImageSourceTest, MapsTheWholeFileAndNotesItsByteOrder) {
    struct Case {
        const char* bytes;
        bool intel;
    };
    for (const Case& c :
         {Case{"MM\0*tiff", false}, Case{"II*\0tiff", true}, Case{"\xFF\xD8\xFFjpeg", true}}) {
        // The length is given explicitly because two of the literals contain a zero byte, where a
        // plain conversion would stop. The JPEG literal has seven characters, so its eighth byte
        // is the terminating zero.
        const std::string bytes(c.bytes, 8);
        const std::wstring path = Write("picture", bytes);
        FileImageSource source(path.c_str(), 0, 0);
        // Constructing a source maps nothing; the size stays 0 until Open.
        EXPECT_EQ(source.GetSize(), 0u);
        ASSERT_TRUE(source.Open());
        // Only the "MM" mark gives false: the JPEG bytes carry neither mark and still count as
        // Intel order.
        EXPECT_EQ(source.IsIntelByteOrder(), c.intel) << bytes;
        ASSERT_EQ(source.GetSize(), 8u);
        EXPECT_EQ(source.GetAvailable(), 8u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(source.GetData()), 8), bytes);
        // Starting at 7 makes the 0 below proof that GetPath wrote the flag.
        int flag = 7;
        EXPECT_EQ(std::wstring(source.GetPath(&flag)), path);
        EXPECT_EQ(flag, 0);
        EXPECT_FALSE(source.PrefersExtensionLookup());
    }
}

TEST_F(ImageSourceTest, EnsureAvailableAnswersUpToTheSize) {
    // The wide string dies at the end of this statement, while Open is called later and once more
    // after Close, so the source has to hold its own copy of the path.
    FileImageSource source(Write("ten", "0123456789").c_str(), 0, 0);
    ASSERT_TRUE(source.Open());
    // The limit is inclusive: a request for all 10 bytes succeeds, and one for 11 fails.
    EXPECT_TRUE(source.EnsureAvailable(10));
    EXPECT_FALSE(source.EnsureAvailable(11));
    std::int32_t available = 0;
    // The callback gets the source as its first argument and answers 1 or 0 for the same question.
    // The count pointer may be null, as the refused call below shows.
    EXPECT_EQ(ImageSourceReadCallback(&source, 10, &available, nullptr), 1);
    EXPECT_EQ(available, 10);
    EXPECT_EQ(ImageSourceReadCallback(&source, 11, nullptr, nullptr), 0);
    source.Close();
    EXPECT_EQ(source.GetSize(), 0u);
    EXPECT_EQ(source.GetData(), nullptr);
    source.Close(); // a second close does nothing
    EXPECT_EQ(source.GetAvailable(), 0u);
    ASSERT_TRUE(source.Open()) << "a closed source opens again";
    EXPECT_EQ(source.GetSize(), 10u);
}

TEST_F(ImageSourceTest, RefusesWhatIsNoRegularFileWithoutOpeningIt) {
    const std::string fifo = m_folder.File("pipe");
    // If mkfifo failed, the path would be missing and refused for that reason, and the FIFO case
    // would pass without being tested. The assertion stops the test instead.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = m_folder.File("folder");
    std::filesystem::create_directory(folder);
    // An open of the FIFO would wait for a writer; the refusal comes before any open.
    for (const std::string& path :
         {fifo, folder, std::string("/dev/zero"), m_folder.File("missing")}) {
        FileImageSource source(Utf8ToWide(path).c_str(), 0, 0);
        EXPECT_FALSE(source.Open()) << path;
        EXPECT_EQ(source.GetData(), nullptr);
        EXPECT_EQ(source.GetSize(), 0u);
    }
    FileImageSource empty(Write("empty", "").c_str(), 0, 0);
    EXPECT_FALSE(empty.Open()) << "an empty file has no mapping";
}

TEST_F(ImageSourceTest, ShortcutsInAnyCaseOpenTheirTarget) {
    // The "MM" start matters: the byte order checked below can only be false if the bytes were
    // read through the link from this file.
    const std::wstring target = Write("target.tif", "MM target");
    const std::string link = m_folder.File("photo.LNK");
    std::filesystem::create_symlink(WideToUtf8(target), link);
    FileImageSource source(Utf8ToWide(link).c_str(), 0, 0);
    ASSERT_TRUE(source.Open());
    // After Open the path is the target's, not the link's, and the flag pointer may be null.
    EXPECT_EQ(std::wstring(source.GetPath(nullptr)), target);
    EXPECT_FALSE(source.IsIntelByteOrder());
    // A shortcut to a FIFO is refused like the FIFO.
    const std::string fifo = m_folder.File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string toFifo = m_folder.File("pipe.lnk");
    std::filesystem::create_symlink(fifo, toFifo);
    FileImageSource piped(Utf8ToWide(toFifo).c_str(), 0, 0);
    EXPECT_FALSE(piped.Open());
    // A ".lnk" that is no shortcut is opened as it is.
    FileImageSource plain(Write("plain.lnk", "II plain").c_str(), 0, 0);
    EXPECT_TRUE(plain.Open());
}

TEST_F(ImageSourceTest, AFileTooLargeForOneViewIsMappedInShrinkingViews) {
    const std::string path = m_folder.File("large");
    {
        std::ofstream out(path, std::ios::binary);
        out << "II";
    }
    // truncate extends the two-byte file to 200 MiB; the added range reads as zeros.
    constexpr off_t kSize = 200ll << 20; // sparse: costs no disk
    ASSERT_EQ(truncate(path.c_str(), kSize), 0);
    SetFileViewLimitForTesting(100u << 20);
    FileImageSource source(Utf8ToWide(path).c_str(), 0, 0);
    const bool opened = source.Open();
    // The limit is lifted before the assertion, since a failing ASSERT returns from the test at
    // once and would leave the limit set for the tests that follow.
    SetFileViewLimitForTesting(0);
    ASSERT_TRUE(opened);
    // 200 MiB and 136 MiB fail; 72 MiB is the first view that fits.
    EXPECT_EQ(source.GetSize(), static_cast<std::uint32_t>(kSize - 2 * 0x4000000));
    EXPECT_EQ(source.GetData()[0], 'I');
    SetFileViewLimitForTesting(60u << 20);
    FileImageSource none(Utf8ToWide(path).c_str(), 0, 0);
    // 200, 136 and 72 MiB all exceed the limit of 60. The next step down would be 8 MiB, which
    // would fit, but Open fails instead of settling for so small a view.
    EXPECT_FALSE(none.Open()) << "no view above 64 MiB fits";
    SetFileViewLimitForTesting(0);
}

TEST_F(ImageSourceTest, AFileShortenedWhileMappedReadsAsZerosAndIsNoticed) {
    const std::string bytes(3 * 65536, 'x');
    const std::wstring path = Write("shrinking", bytes);
    FileImageSource source(path.c_str(), 0, 0);
    ASSERT_TRUE(source.Open());
    EXPECT_FALSE(source.WasShortened());
    // 100 bytes leave only the first page backed by the file. Touching a mapped page beyond the
    // new end raises a bus error, which is why the reads below run inside the guard.
    ASSERT_EQ(truncate(WideToUtf8(path).c_str(), 100), 0);
    unsigned sum = 0;
    // Readers of views run inside the guard, as the plug-ins do.
    const CrashGuardOutcome outcome = RunUnderCrashGuard([&] {
        // One byte is read from each 4096-byte page. The first gives 'x', and the pages cut off
        // must give 0, so the sum is exactly one 'x'.
        for (std::uint32_t i = 0; i < source.GetSize(); i += 4096)
            sum += source.GetData()[i];
    });
    // Completed means the loop ran to its end: the lost pages were made readable, and the reader
    // was not broken off.
    EXPECT_EQ(outcome, CrashGuardOutcome::Completed);
    EXPECT_EQ(sum, static_cast<unsigned>('x')) << "only the first page is still there";
    EXPECT_TRUE(source.WasShortened());
    source.Close();
    ASSERT_TRUE(source.Open());
    EXPECT_FALSE(source.WasShortened()) << "a new view starts afresh";
    EXPECT_EQ(source.GetSize(), 100u);
}

} // namespace
