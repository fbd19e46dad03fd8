/*
 * Checks reading numbers and strings from an archive over a file, and which paths a file object
 * agrees to open. Each archive test writes exact bytes to a file in a temporary folder, opens it
 * and loads from it, so the stored format is spelled out in the test itself. Several cases claim
 * more data than the file holds and must throw CArchiveException.
 */
#include "platform/mfc/Archive.h"

#include "platform/win/TextConversion.h"
#include "tests/platform/win/TempFolder.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

class ArchiveTest : public ::testing::Test {
protected:
    std::wstring Write(const std::string& bytes) {
        const std::string path = folder.File("archive.bin");
        // The stream is a temporary, so it is closed and its bytes are written out before the path
        // is returned for opening.
        std::ofstream(path, std::ios::binary) << bytes;
        return Utf8ToWide(path);
    }
    void Open(const std::string& bytes) {
        ASSERT_TRUE(file.Open(Write(bytes).c_str(), CFile::modeRead | CFile::shareDenyWrite));
    }

    TempFolder folder;
    CFile file;
};

std::string ByteString(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

TEST_F(ArchiveTest, NumbersAreLittleEndian) {
    double d = -2.5;
    float f = 0.75f;
    // Three integers, lowest byte first: FE FF FF FF is -2, and the last eight bytes set only the
    // lowest and the highest bit.
    std::string bytes =
        ByteString({0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0x80});
    bytes.append(reinterpret_cast<const char*>(&f), 4);
    bytes.append(reinterpret_cast<const char*>(&d), 8);
    Open(bytes);
    CArchive ar(&file, CArchive::load, 4096);
    std::int32_t a = 0, b = 0;
    std::int64_t c = 0;
    float ff = 0;
    double dd = 0;
    ar >> a >> b >> c >> ff >> dd;
    EXPECT_EQ(a, 0x12345678);
    EXPECT_EQ(b, -2);
    EXPECT_EQ(c, static_cast<std::int64_t>(0x8000000000000001ull));
    EXPECT_EQ(ff, 0.75f);
    EXPECT_EQ(dd, -2.5);
    EXPECT_EQ(ar.GetBytesLeft(), 0u);
    EXPECT_THROW(ar >> a, CArchiveException);
}

TEST_F(ArchiveTest, StringPrefixForms) {
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring text;
    };
    const std::string latin(300, 'x');
    std::string unicode300;
    for (int i = 0; i < 300; ++i)
        unicode300 += ByteString({0xE9, 0x00});
    // A length below 255 takes one byte. FF passes to a two-byte length, where 2C 01 is 0x012C =
    // 300, and FF FF after that to a four-byte one. FF FE FF marks UTF-16 text, whose length then
    // follows the same steps and counts 16-bit units: the emoji has length 2 but becomes one wide
    // character.
    const std::vector<Case> cases = {
        {"byte length", ByteString({3}) + "2.0", L"2.0"},
        {"empty", ByteString({0}), L""},
        {"Windows-1252", ByteString({4, 'C', 'a', 'f', 0xE9 - 256}), L"Caf\u00e9"},
        {"word length", ByteString({0xFF, 0x2C, 0x01}) + latin, std::wstring(300, L'x')},
        {"dword length", ByteString({0xFF, 0xFF, 0xFF, 3, 0, 0, 0}) + "abc", L"abc"},
        {"UTF-16", ByteString({0xFF, 0xFE, 0xFF, 2, 0x3D, 0xD8, 0x00, 0xDE}), L"\U0001F600"},
        {"UTF-16 word length", ByteString({0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01}) + unicode300,
         std::wstring(300, L'\u00e9')},
        {"lone surrogate", ByteString({0xFF, 0xFE, 0xFF, 1, 0x00, 0xD8}), L"\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The extra byte must be the next one read, which proves that the string took exactly its
        // own bytes.
        Open(c.bytes + "!");
        // A 16-byte buffer is much smaller than the 300-character strings, so these cannot be read
        // from a single filling.
        CArchive ar(&file, CArchive::load, 16);
        CString text;
        ar >> text;
        EXPECT_EQ(text.str(), c.text);
        BYTE rest = 0;
        ar >> rest;
        EXPECT_EQ(rest, '!');
    }
}

TEST_F(ArchiveTest, AStringLongerThanTheFileThrowsBeforeReserving) {
    for (const std::string& bytes : {ByteString({10}) + "abc",
                                     ByteString({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}),
                                     ByteString({0xFF, 0xFE, 0xFF, 3, 'a', 0})}) {
        Open(bytes);
        CArchive ar(&file, CArchive::load);
        // A failed read must leave the old text in place.
        CString text = L"kept";
        EXPECT_THROW(ar >> text, CArchiveException);
        EXPECT_EQ(text, CString(L"kept"));
    }
}

TEST_F(ArchiveTest, CountsAreBoundedByTheBytesLeft) {
    Open(std::string(40, '\0'));
    CArchive ar(&file, CArchive::load);
    ar.Skip(8);
    EXPECT_NO_THROW(ar.CheckCount(8, 4)); // 8 x 4 = 32 bytes left
    EXPECT_THROW(ar.CheckCount(9, 4), CArchiveException);
    EXPECT_THROW(ar.CheckCount(-1, 4), CArchiveException);
    // As a signed 32-bit product this would wrap to -8 and seem to fit, so the check must hold for
    // products beyond that range.
    EXPECT_THROW(ar.CheckCount(0x7FFFFFFF, 8), CArchiveException);
    EXPECT_THROW(ar.Skip(33), CArchiveException);
}

TEST_F(ArchiveTest, OnlyRegularFilesOpen) {
    CFileException error;
    EXPECT_FALSE(file.Open(Utf8ToWide(folder.File("none")).c_str(), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_FALSE(file.Open(Utf8ToWide(folder.Path()).c_str(), CFile::modeRead, &error));
    const std::string fifo = folder.File("pipe");
    // An ordinary open of a pipe for reading waits for a writer, and none comes here. The refusal
    // must therefore come without such a wait.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(file.Open(Utf8ToWide(fifo).c_str(), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::accessDenied);
    EXPECT_FALSE(file.Open(Write("x").c_str(), CFile::modeWrite, &error));
    EXPECT_FALSE(file.IsOpen());
}

} // namespace
