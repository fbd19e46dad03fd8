/*
 * Writes small ini files and reads them back through the Windows profile calls, checking lookup,
 * trimming, truncation, encodings, integer parsing and when a changed file is read again. The
 * fixture turns a name and raw bytes into a file path, and its reader wraps the string call with a
 * guarded buffer, so most tests are tables of a key and the text expected for it. The calls hold
 * no handle: each names the file anew, which is why edits between two calls matter.
 */
#include "platform/win/ProfileIni.h"

#include "platform/win/TextConversion.h"
#include "tests/platform/win/TempFolder.h"

#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

class ProfileIniTest : public ::testing::Test {
protected:
    // Binary mode keeps line ends and byte order marks exactly as given. The stream is closed
    // before the path is returned, so a read that follows sees the whole file, and writing the
    // same name again replaces the contents.
    std::wstring Write(const std::string& name, const std::string& bytes) {
        const std::string path = m_folder.File(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return Utf8ToWide(path);
    }
    // Returns the text up to the first terminator and, if asked, the count the call reported.
    static std::wstring Get(const wchar_t* section, const wchar_t* key, const wchar_t* fallback,
                            const std::wstring& file, DWORD size = 512, DWORD* copied = nullptr) {
        // The buffer is one character longer than the size passed on and filled with '#', so a
        // terminator left out would show up as stray '#' characters in the result instead of
        // passing unnoticed.
        std::wstring buffer(size + 1, L'#');
        const DWORD count =
            GetPrivateProfileStringW(section, key, fallback, buffer.data(), size, file.c_str());
        if (copied != nullptr)
            *copied = count;
        return std::wstring(buffer.c_str());
    }

    // GoogleTest builds a new fixture object for each test, so no test sees another's files.
    TempFolder m_folder;
};

// The text mixes both kinds of line end on purpose. The last section repeats the first in another
// case, so its key must stay out of reach.
constexpr const char* kLanguageFile = "; comment line\r\n"
                                      "[Dialog]\r\n"
                                      "IDS_OK = OK\r\n"
                                      ";IDS_COMMENTED=hidden\r\n"
                                      "IDS_STATIC_MESSAGE_OK=\r\n"
                                      "IDS_QUOTED=\"  spaced  \"\r\n"
                                      "IDS_SINGLE='single'\r\n"
                                      "IDS_HALF=\"open only\r\n"
                                      "IDS_PERCENT=%d%% done\r\n"
                                      "  [ Menu ]  \n"
                                      "File=&File\n"
                                      "[dialog]\n"
                                      "IDS_LATER=from a repeated section\n";

TEST_F(ProfileIniTest, LooksUpValuesTheWayTheWindowsReaderDoes) {
    const std::wstring file = Write("reelforge.ini", kLanguageFile);
    struct Case {
        const char* what;
        const wchar_t* section;
        const wchar_t* key;
        std::wstring expected;
    };
    // The default is a word that no value in the file has, so a key that is present but empty can
    // be told from one that is missing.
    const Case cases[] = {
        {"blanks around the value are trimmed", L"Dialog", L"IDS_OK", L"OK"},
        {"section and key compare without case", L"DIALOG", L"ids_ok", L"OK"},
        {"an empty value is empty, not the default", L"Dialog", L"IDS_STATIC_MESSAGE_OK", L""},
        {"enclosing double quotes are removed", L"Dialog", L"IDS_QUOTED", L"  spaced  "},
        {"enclosing single quotes are removed", L"Dialog", L"IDS_SINGLE", L"single"},
        {"an unmatched quote stays", L"Dialog", L"IDS_HALF", L"\"open only"},
        {"percent signs are plain text", L"Dialog", L"IDS_PERCENT", L"%d%% done"},
        {"blanks around a section name are ignored", L"Menu", L"File", L"&File"},
        {"a missing key gives the default", L"Menu", L"Edit", L"default"},
        {"a missing section gives the default", L"Nowhere", L"IDS_OK", L"default"},
        {"only the first of repeated sections counts", L"Dialog", L"IDS_LATER", L"default"},
        {"a comment line is not a key", L"Dialog", L";IDS_COMMENTED", L"default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Get(c.section, c.key, L"default", file), c.expected);
    }
}

TEST_F(ProfileIniTest, AMissingFileGivesTheDefaultWithoutTrailingBlanks) {
    const std::wstring missing = Utf8ToWide(m_folder.File("absent.ini"));
    DWORD copied = 0;
    // The default loses its two trailing blanks, so 6 characters are copied out of 8. A null
    // default acts as an empty one.
    EXPECT_EQ(Get(L"Dialog", L"IDS_OK", L"Cancel  ", missing, 512, &copied), L"Cancel");
    EXPECT_EQ(copied, 6u);
    EXPECT_EQ(Get(L"Dialog", L"IDS_OK", nullptr, missing), L"");
}

TEST_F(ProfileIniTest, ALongValueIsCutToOneLessThanTheBuffer) {
    // 700 characters exceed both sizes tried: 512 leaves room for 511 and the terminator, 600 for
    // 599. The count reports what was copied, not the full length of the value.
    const std::string longValue(700, 'a');
    const std::wstring file = Write("long.ini", "[S]\nK=" + longValue + "\n");
    DWORD copied = 0;
    EXPECT_EQ(Get(L"S", L"K", L"", file, 512, &copied), std::wstring(511, L'a'));
    EXPECT_EQ(copied, 511u);
    EXPECT_EQ(Get(L"S", L"K", L"", file, 600, &copied), std::wstring(599, L'a'));
    EXPECT_EQ(copied, 599u);
    // The default is cut the same way.
    EXPECT_EQ(Get(L"S", L"Missing", L"abcdef", file, 4, &copied), L"abc");
    EXPECT_EQ(copied, 3u);
}

// The same text is stored in three encodings and must read back alike. It holds letters outside
// ASCII, which would come out garbled if the wrong encoding were chosen.
TEST_F(ProfileIniTest, ReadsUtf8WithAndWithoutBomAndUtf16WithBom) {
    const std::wstring text = L"[Caption]\r\nTitle=Gr\u00fc\u00dfe \u20ac\r\n";
    const std::string utf8 = WideToUtf8(text);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"UTF-8", utf8},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + utf8},
        {"UTF-16LE with BOM", "\xFF\xFE" + WideToUtf16LEBytes(text)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a file name of its own, so none can be answered from what was read for
        // another.
        const std::wstring file = Write("lang" + std::to_string(n++) + ".ini", c.bytes);
        EXPECT_EQ(Get(L"caption", L"TITLE", L"", file), L"Gr\u00fc\u00dfe \u20ac");
    }
}

TEST_F(ProfileIniTest, IntegersParseAsTheWindowsReaderParsesThem) {
    const std::wstring file =
        Write("Kestra.ini", "[LCE]\nMOGNumCurves=12\nNegative=-7\nTrailing=42px\nWord=abc\n"
                            "Empty=\n");
    struct Case {
        const char* what;
        const wchar_t* key;
        UINT expected;
    };
    // -7 comes back as 4294967289 in 32 bits, and 42px stops at the p and gives 42. The default of
    // 5 differs from zero, which separates a value without digits from a key that is absent.
    const Case cases[] = {
        {"decimal", L"MOGNumCurves", 12u},
        {"negative wraps to unsigned", L"Negative", static_cast<UINT>(-7)},
        {"digits up to the first other character", L"Trailing", 42u},
        {"no digits give zero", L"Word", 0u},
        {"an empty value gives zero", L"Empty", 0u},
        {"a missing key gives the default", L"MaxBrighteningFac", 5u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GetPrivateProfileIntW(L"lce", c.key, 5, file.c_str()), c.expected);
    }
    const std::wstring missing = Utf8ToWide(m_folder.File("none.ini"));
    EXPECT_EQ(GetPrivateProfileIntW(L"LCE", L"MOGNumCurves", 9, missing.c_str()), 9u);
}

// A file left alone is kept parsed; an edit is seen whether it changes the size or the time,
// and a file just written is read again even when it keeps both.
TEST_F(ProfileIniTest, EditsAreSeenWhetherTheFileWasKeptOrJustWritten) {
    // Sets the access and modification times to a moment in the past. The nanoseconds are given
    // apart so that two writes can differ in time by as little as that.
    const auto setAge = [](const std::wstring& file, std::time_t secondsAgo, long nanoseconds) {
        const timespec times[2] = {{std::time(nullptr) - secondsAgo, nanoseconds},
                                   {std::time(nullptr) - secondsAgo, nanoseconds}};
        ASSERT_EQ(utimensat(AT_FDCWD, WideToUtf8(file).c_str(), times, 0), 0);
    };
    const std::wstring file = Write("kept.ini", "[A]\nkey=one\n");
    // The file is made a minute old, so it counts as left alone rather than just written.
    setAge(file, 60, 0);
    EXPECT_EQ(Get(L"A", L"key", L"", file), L"one");
    EXPECT_EQ(Get(L"A", L"key", L"", file), L"one") << "served from the kept copy";

    Write("kept.ini", "[A]\nkey=two\n");
    // "one" and "two" are equally long, so the size cannot give the edit away. The single
    // nanosecond makes the time differ even if both calls fall in the same second.
    setAge(file, 60, 1);
    EXPECT_EQ(Get(L"A", L"key", L"", file), L"two") << "another time";
    Write("kept.ini", "[A]\nkey=three\n");
    // The nanoseconds stay at 1 here, and the two extra letters of "three" change the size.
    setAge(file, 60, 1);
    EXPECT_EQ(Get(L"A", L"key", L"", file), L"three") << "another size";

    // No age is set for this file, so its time is that of the write. Two quick writes of equal
    // length can leave size and time alike, and a copy kept on that evidence would be stale.
    const std::wstring fresh = Write("fresh.ini", "[A]\nkey=1\n");
    EXPECT_EQ(Get(L"A", L"key", L"", fresh), L"1");
    Write("fresh.ini", "[A]\nkey=2\n");
    EXPECT_EQ(Get(L"A", L"key", L"", fresh), L"2") << "just written, same size: read again";
    EXPECT_EQ(GetPrivateProfileIntW(L"A", L"key", 0, fresh.c_str()), 2u);
}

} // namespace
